// The fields' number formats and the text of a refused number.
#include "AttributeNumbers.h"

namespace kolmxml {

// Chooses how a table field's number is read, with kFixed taking one shared format whatever the
// field's width and sign, and words the refusal of a number from that same kind of format.
NumberFormat FieldFormat(const kolm::layout::Field& field) {
  if (field.kind == kolm::layout::Kind::kFixed) return kFixedNumber;
  return IntegerFormat(field.width, field.isSigned,
                       field.kind == kolm::layout::Kind::kHex ? NumberForm::kHex
                                                              : NumberForm::kDecimal);
}

// Pass the format the text was read with, or the message will describe the wrong range.
std::string RefusedNumberText(std::string_view element, std::string_view name,
                              std::string_view text, const NumberFormat& format) {
  return kolm::values::RefusedValue(element, name, text, kolm::values::DescribeNumber(format));
}

}  // namespace kolmxml
