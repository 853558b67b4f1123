// The numbers in a fuse's attributes, read by the suite's one reader of values (ValueText): the
// whole text (blanks around it aside) must be a number of the attribute's form and lie inside its
// field's range; anything else is refused, so that a hand-edited value is never stored cut,
// wrapped or half read. Both the tree fuses and the callback fuses read through it.
#ifndef KOLMXML_ATTRIBUTE_NUMBERS_H
#define KOLMXML_ATTRIBUTE_NUMBERS_H

#include <string>
#include <string_view>

#include "Tables/KolmTableLayouts.h"
#include "ValueText.h"

namespace kolmxml {

using kolm::values::IntegerFormat;
using kolm::values::NumberForm;
using kolm::values::NumberFormat;
using kolm::values::ReadNumber;
using kolm::values::Rounding;
using kolm::values::kEither16Number;
using kolm::values::kFixedNumber;
using kolm::values::kHex16Number;
using kolm::values::kHex32Number;
using kolm::values::kInt16Number;
using kolm::values::kInt32Number;
using kolm::values::kUInt16Number;
using kolm::values::kUInt32Number;
using kolm::values::kUInt8Number;

// The format of a table-description field: its width and sign; hexadecimal for kHex fields and
// 16.16 for kFixed ones.
NumberFormat FieldFormat(const kolm::layout::Field& field);

// The extra text of a refused number: the element (may be empty), name="text" (a long text cut
// short) and what the format takes.
std::string RefusedNumberText(std::string_view element, std::string_view name,
                              std::string_view text, const NumberFormat& format);

}  // namespace kolmxml

#endif
