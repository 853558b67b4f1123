// The 'OS/2' document's data: field elements, bit names (from the OS/2 table's published bit
// assignments as this tool names them), weight and width names, and the internal DTD, which is
// generated from them in its fixed, irregular order.
#include <cstdlib>
#include <iterator>
#include <vector>

#include "OS2Table.h"

#include <deque>
#include <map>

#include "AttributeNumbers.h"
#include "KolmHex.h"
#include "ValueText.h"

namespace kolmxml::os2 {
namespace {

const char* const kFsTypeNames[] = {
    "bit0_Reserved", "bit1_RestrictedLicense", "bit2_PreviewAndPrint",
    "bit3_Editable", "bit8_NoSubsetting",      "bit9_BitmapEmbedOnly",
};

const char* const kFsSelectionNames[] = {
    "bit0_Italic",    "bit1_Underscore", "bit2_Negative", "bit3_Outline",
    "bit4_Strikeout", "bit5_Bold",       "bit6_Regular",
};

const char* const kUnicodeRangeNames[] = {
    "bit0_BasicLatin", "bit1_Latin1", "bit2_LatinA", "bit3_LatinB", "bit4_IPAExtensions",
    "bit5_SpacingModifierLetters", "bit6_CombiningDiacriticMarks", "bit7_Greek", "bit9_Cyrillic",
    "bit10_Armenian", "bit11_Hebrew", "bit13_Arabic", "bit15_Devanagari", "bit16_Bengali",
    "bit17_Gurmukhi", "bit18_Gujarati", "bit19_Oriya", "bit20_Tamil", "bit21_Telugu",
    "bit22_Kannada", "bit23_Malayalam", "bit24_Thai", "bit25_Lao", "bit26_Georgian",
    "bit28_HangulJamo", "bit29_LatinExtendedAdditional", "bit30_GreekExtended",
    "bit31_GeneralPunctuation", "bit32_SuperscriptsAndSubscripts", "bit33_CurrencySymbols",
    "bit34_DiacriticsForSymbols", "bit35_LetterlikeSymbols", "bit36_NumberForms", "bit37_Arrows",
    "bit38_MathematicalOperators", "bit39_MiscellaneousTechnical", "bit40_ControlPictures",
    "bit41_OpticalCharRecognition", "bit42_EnclosedAlphanumerics", "bit43_BoxDrawing",
    "bit44_BlockElements", "bit45_GeometricShapes", "bit46_MiscellaneousSymbols", "bit47_Dingbats",
    "bit48_CJKSymbolsAndPunctuation", "bit49_Hiragana", "bit50_Katakana", "bit51_Bopomofo",
    "bit52_HangulCompatibilityJamo", "bit54_EnclosedCJK", "bit55_CJKCompatibility",
    "bit56_HangulSyllables", "bit57_NonPlane0", "bit59_CJKUnified", "bit60_PrivateUseArea",
    "bit61_CJKCompatibilityIdeographs", "bit62_AlphabeticPresentationForms",
    "bit63_ArabicPresentationA", "bit64_CombiningHalfMarks", "bit65_CJKCompatibilityForms",
    "bit66_SmallFormVariants", "bit67_ArabicPresentationB", "bit68_HalfwidthAndFullwidth",
    "bit69_Specials", "bit70_Tibetan", "bit71_Syriac", "bit72_Thaana", "bit73_Sinhala",
    "bit74_Myanmar", "bit75_Ethiopic", "bit76_Cherokee", "bit77_UnifiedCanadianAboriginalSyllabics",
    "bit78_Ogham", "bit79_Runic", "bit80_Khmer", "bit81_Mongolian", "bit82_BraillePatterns",
    "bit83_Yi", "bit84_Filippino", "bit85_OldItalic", "bit86_Gothic", "bit87_Deseret",
    "bit88_Musical", "bit89_MathAlphanumeric", "bit90_PrivateUseAreaPlane15_16",
};

const char* const kCodePageNames[] = {
    "bit0_1252", "bit1_1250", "bit2_1251", "bit3_1253", "bit4_1254", "bit5_1255", "bit6_1256",
    "bit7_1257", "bit8_1258", "bit16_874", "bit17_932", "bit18_936", "bit19_949", "bit20_950",
    "bit21_1361", "bit29_MacRoman", "bit30_OEMCharset", "bit31_SymbolCharset", "bit48_869",
    "bit49_866", "bit50_865", "bit51_864", "bit52_863", "bit53_862", "bit54_861", "bit55_860",
    "bit56_857", "bit57_855", "bit58_852", "bit59_775", "bit60_737", "bit61_708", "bit62_850",
    "bit63_437",
};

// A field element at its offset in the table's layout.
consteval Field Entry(const char* name, FieldForm form, FieldGroup group) {
  return {name, Offset(name), form, group};
}

}  // namespace

const Field kFields[] = {
    Entry("xAvgCharWidth", FieldForm::kSigned16, FieldGroup::kTop),
    Entry("usWeightClass", FieldForm::kWeight, FieldGroup::kTop),
    Entry("usWidthClass", FieldForm::kWidth, FieldGroup::kTop),
    Entry("ySubscriptXSize", FieldForm::kSigned16, FieldGroup::kSubscript),
    Entry("ySubscriptYSize", FieldForm::kSigned16, FieldGroup::kSubscript),
    Entry("ySubscriptXOffset", FieldForm::kSigned16, FieldGroup::kSubscript),
    Entry("ySubscriptYOffset", FieldForm::kSigned16, FieldGroup::kSubscript),
    Entry("ySuperscriptXSize", FieldForm::kSigned16, FieldGroup::kSuperscript),
    Entry("ySuperscriptYSize", FieldForm::kSigned16, FieldGroup::kSuperscript),
    Entry("ySuperscriptXOffset", FieldForm::kSigned16, FieldGroup::kSuperscript),
    Entry("ySuperscriptYOffset", FieldForm::kSigned16, FieldGroup::kSuperscript),
    Entry("yStrikeoutSize", FieldForm::kSigned16, FieldGroup::kStrikeout),
    Entry("yStrikeoutPosition", FieldForm::kSigned16, FieldGroup::kStrikeout),
    Entry("sFamilyClass", FieldForm::kSigned16, FieldGroup::kTop),
    Entry("familyType", FieldForm::kByte, FieldGroup::kPANOSE),
    Entry("serifStyle", FieldForm::kByte, FieldGroup::kPANOSE),
    Entry("weight", FieldForm::kByte, FieldGroup::kPANOSE),
    Entry("proportion", FieldForm::kByte, FieldGroup::kPANOSE),
    Entry("contrast", FieldForm::kByte, FieldGroup::kPANOSE),
    Entry("strokeVariation", FieldForm::kByte, FieldGroup::kPANOSE),
    Entry("armStyle", FieldForm::kByte, FieldGroup::kPANOSE),
    Entry("letterform", FieldForm::kByte, FieldGroup::kPANOSE),
    Entry("midline", FieldForm::kByte, FieldGroup::kPANOSE),
    Entry("xHeight", FieldForm::kByte, FieldGroup::kPANOSE),
    Entry("vendorID", FieldForm::kVendor, FieldGroup::kTop),
    Entry("usFirstCharIndex", FieldForm::kHex16, FieldGroup::kTop),
    Entry("usLastCharIndex", FieldForm::kHex16, FieldGroup::kTop),
    Entry("sTypoAscender", FieldForm::kSigned16, FieldGroup::kVersion1),
    Entry("sTypoDescender", FieldForm::kSigned16, FieldGroup::kVersion1),
    Entry("sTypoLineGap", FieldForm::kSigned16, FieldGroup::kVersion1),
    Entry("usWinAscent", FieldForm::kUnsigned16, FieldGroup::kVersion1),
    Entry("usWinDescent", FieldForm::kUnsigned16, FieldGroup::kVersion1),
    Entry("sxHeight", FieldForm::kSigned16, FieldGroup::kVersion2),
    Entry("sCapHeight", FieldForm::kSigned16, FieldGroup::kVersion2),
    Entry("usDefaultChar", FieldForm::kHex16, FieldGroup::kVersion2),
    Entry("usBreakChar", FieldForm::kHex16, FieldGroup::kVersion2),
    Entry("usMaxContext", FieldForm::kUnsigned16, FieldGroup::kVersion2),
    // Not in the DTD: the version-5 fields, written so that a version-5 table survives a fuse.
    Entry("usLowerOpticalPointSize", FieldForm::kUnsigned16, FieldGroup::kVersion5),
    Entry("usUpperOpticalPointSize", FieldForm::kUnsigned16, FieldGroup::kVersion5),
};
const size_t kFieldCount = std::size(kFields);

const BitGroup kBitGroups[4] = {
    {"fsType", Offset("fsType"), 16, 16, kFsTypeNames, std::size(kFsTypeNames), true},
    {"unicodeRange", Offset("unicodeRange1"), 32, 128, kUnicodeRangeNames, std::size(kUnicodeRangeNames), false},
    {"fsSelection", Offset("fsSelection"), 16, 16, kFsSelectionNames, std::size(kFsSelectionNames), true},
    {"codepage", Offset("codepage1"), 32, 64, kCodePageNames, std::size(kCodePageNames), false},
};

const char* const kWeightNames[9] = {"Thin",   "ExtraLight", "Light",     "Normal", "Medium",
                                     "SemiBold", "Bold",     "ExtraBold", "Black"};
const char* const kWidthNames[9] = {"UltraCondensed", "ExtraCondensed", "Condensed",
                                    "SemiCondensed",  "Medium",         "SemiExpanded",
                                    "Expanded",       "ExtraExpanded",  "UltraExpanded"};

int BitNumber(const char* name) { return std::atoi(name + 3); }

std::string ReservedBitName(int bit) { return "bit" + std::to_string(bit) + "_Reserved"; }

namespace {

// One item of a content model: a name, required or optional.
struct Item {
  std::string name;
  bool optional;
};

// "<!ELEMENT name (first, \n\t\tsecond, \n ... \t\tlast)>\n"; lines from the given index on end
// in "," alone, a quirk of the 'unicodeRange' model, whose last line also gets a blank.
std::string ContentModel(const char* element, const std::vector<Item>& items,
                         size_t bareCommaFrom = SIZE_MAX, size_t bareCommaTo = SIZE_MAX) {
  std::string text = std::string("<!ELEMENT ") + element + " (";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += "\t\t";
    text += items[i].optional ? "(" + items[i].name + "?)" : items[i].name;
    if (i + 1 < items.size()) {
      text += (i >= bareCommaFrom && i <= bareCommaTo) ? ",\n" : ", \n";
    } else {
      text += bareCommaFrom != SIZE_MAX ? " )>\n" : ")>\n";
    }
  }
  return text;
}

std::vector<Item> Required(std::initializer_list<const char*> names) {
  std::vector<Item> items;
  for (const char* name : names) items.push_back({name, false});
  return items;
}

const char* NamedBit(const BitGroup& group, int bit) {
  for (size_t i = 0; i < group.nameCount; ++i) {
    if (BitNumber(group.names[i]) == bit) return group.names[i];
  }
  return nullptr;
}

// Bits 0 to last: named bits required or optional as the model has them, others optional by
// their reserved names.
std::vector<Item> BitItems(const BitGroup& group, int last, bool namedOptional) {
  std::vector<Item> items;
  for (int bit = 0; bit <= last; ++bit) {
    const char* name = NamedBit(group, bit);
    items.push_back(name ? Item{name, namedOptional} : Item{ReservedBitName(bit), true});
  }
  return items;
}

std::string Leaf(const std::string& name) {
  return "<!ELEMENT " + name + " EMPTY>\n<!ATTLIST " + name + " value CDATA #REQUIRED >\n";
}

std::string Leaves(std::initializer_list<const char*> names) {
  std::string text;
  for (const char* name : names) text += Leaf(name);
  return text;
}

std::string FieldLeaves(FieldGroup group) {
  std::string text;
  for (const Field& field : kFields) {
    if (field.group == group) text += Leaf(field.name);
  }
  return text;
}

std::string BitLeaves(const BitGroup& group, int first, int last) {
  std::string text;
  for (int bit = first; bit <= last; ++bit) {
    const char* name = NamedBit(group, bit);
    if (name) text += Leaf(name);
  }
  return text;
}

std::string ReservedLeaves(int first, int last) {
  std::string text;
  for (int bit = first; bit <= last; ++bit) text += Leaf(ReservedBitName(bit));
  return text;
}

std::vector<Item> FieldItems(FieldGroup group) {
  std::vector<Item> items;
  for (const Field& field : kFields) {
    if (field.group == group) items.push_back({field.name, false});
  }
  return items;
}

std::string BuildDocumentTypeDefinition() {
  const BitGroup& fsType = kBitGroups[0];
  const BitGroup& unicodeRange = kBitGroups[1];
  const BitGroup& fsSelection = kBitGroups[2];
  const BitGroup& codepage = kBitGroups[3];

  std::string dtd = "<!DOCTYPE OS_2Table [\n";
  std::vector<Item> root = Required({"xAvgCharWidth", "usWeightClass", "usWidthClass", "fsType",
                                     "subscript", "superscript", "strikeout", "sFamilyClass",
                                     "PANOSE", "unicodeRange", "vendorID", "fsSelection",
                                     "usFirstCharIndex", "usLastCharIndex"});
  root.push_back({"OS2_Table_version_1", true});
  dtd += ContentModel("OS_2Table", root);
  dtd += "<!ATTLIST OS_2Table version CDATA #REQUIRED >\n";
  // The one declaration written without the blank before ">".
  dtd += "<!ELEMENT xAvgCharWidth EMPTY>\n<!ATTLIST xAvgCharWidth value CDATA #REQUIRED>\n";
  dtd += Leaves({"usWeightClass", "usWidthClass"});
  dtd += ContentModel("fsType", BitItems(fsType, 15, false));
  dtd += ContentModel("subscript", FieldItems(FieldGroup::kSubscript));
  dtd += ContentModel("superscript", FieldItems(FieldGroup::kSuperscript));
  dtd += ContentModel("strikeout", FieldItems(FieldGroup::kStrikeout));
  dtd += Leaf("sFamilyClass");
  dtd += ContentModel("PANOSE", FieldItems(FieldGroup::kPANOSE));
  dtd += ContentModel("unicodeRange", BitItems(unicodeRange, 90, true), 31, 89);
  dtd += Leaf("vendorID");
  dtd += ContentModel("fsSelection", BitItems(fsSelection, 15, false));
  dtd += Leaves({"usFirstCharIndex", "usLastCharIndex"});
  std::vector<Item> version1 = FieldItems(FieldGroup::kVersion1);
  version1.push_back({"codepage", false});
  version1.push_back({"OS2_Table_version_2", true});
  dtd += ContentModel("OS2_Table_version_1", version1);
  dtd += ContentModel("OS2_Table_version_2", FieldItems(FieldGroup::kVersion2));
  dtd += FieldLeaves(FieldGroup::kVersion1);
  dtd += FieldLeaves(FieldGroup::kSubscript);
  dtd += FieldLeaves(FieldGroup::kSuperscript);
  dtd += FieldLeaves(FieldGroup::kStrikeout);
  dtd += FieldLeaves(FieldGroup::kPANOSE);
  for (int bit = 0; bit <= 90; ++bit) {
    if (bit == 8 || bit == 12 || bit == 14) continue;  // declared with the reserved bits 5-13
    const char* name = NamedBit(unicodeRange, bit);
    dtd += Leaf(name ? std::string(name) : ReservedBitName(bit));
  }
  dtd += BitLeaves(fsSelection, 0, 15);
  dtd += ReservedLeaves(5, 13);
  dtd += Leaves({"bit0_Reserved", "bit1_RestrictedLicense", "bit2_PreviewAndPrint",
                 "bit3_Editable", "bit4_Reserved", "bit8_NoSubsetting", "bit9_BitmapEmbedOnly"});
  dtd += ContentModel("codepage", BitItems(codepage, 63, true));
  dtd += BitLeaves(codepage, 0, 31);
  dtd += ReservedLeaves(22, 26);
  dtd += ReservedLeaves(28, 28);
  dtd += ReservedLeaves(32, 47);
  dtd += BitLeaves(codepage, 48, 63);
  dtd += FieldLeaves(FieldGroup::kVersion2);
  dtd += ReservedLeaves(14, 15);
  dtd += "]>\n\n";
  return dtd;
}

}  // namespace

const std::string& DocumentTypeDefinition() {
  static const std::string dtd = BuildDocumentTypeDefinition();
  return dtd;
}

// ---- the form ----

namespace {

namespace form = kolm::xml::form;

constexpr int64_t kWeightValues[] = {100, 200, 300, 400, 500, 600, 700, 800, 900};
constexpr int64_t kWidthValues[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr kolmxml::NumberFormat kWidthNumber{kolmxml::NumberForm::kDecimal, 1, 9};

bool ReadVendor(std::string_view text, int64_t& vendor) {
  int64_t number = 0;
  if (text.size() == 2 + 2 * kVendorBytes && text.starts_with("0x") &&
      kolmxml::ReadNumber(text, kolmxml::kHex32Number, number)) {
    vendor = number;
    return true;
  }
  uint32_t tag = 0;
  if (!kolm::values::ReadTag(text, tag)) return false;
  vendor = tag;
  return true;
}

std::string DescribeVendor() {
  return kolm::values::DescribeTag() + ", or 0x and eight hexadecimal digits";
}

constexpr form::Type kVendorType = form::Custom(ReadVendor, DescribeVendor, VendorText);

struct ValueElements {
  std::deque<std::string> names;           // of the reserved bits
  std::deque<form::Attribute> values;      // one "value" attribute per element
  std::deque<form::Element> elements;
  std::deque<std::vector<form::Child>> children;
};

const form::Element& Leaf(ValueElements& made, const char* name, const form::Type& type) {
  made.values.push_back({"value", type});
  made.elements.push_back({name, std::span<const form::Attribute>(&made.values.back(), 1)});
  return made.elements.back();
}

const form::Element& Group(ValueElements& made, const char* name, std::vector<form::Child> children,
                           std::span<const form::Attribute> attributes = {}) {
  made.children.push_back(std::move(children));
  made.elements.push_back({name, attributes, made.children.back()});
  return made.elements.back();
}

std::vector<form::Child> FieldChildren(ValueElements& made, FieldGroup group) {
  std::vector<form::Child> children;
  for (const Field& field : kFields) {
    if (field.group != group) continue;
    // The version-5 fields, past the DTD, only a version-5 table has.
    const uint32_t least = group == FieldGroup::kVersion5 ? 0 : 1;
    children.push_back({&Leaf(made, field.name, FieldType(field.form)), least, 1});
  }
  return children;
}

// The group's bit elements: a named bit the dump always writes is required, every other bit
// (named or reserved, to the group's last bit) optional.
std::vector<form::Child> BitChildren(ValueElements& made, const BitGroup& group) {
  std::vector<form::Child> children;
  for (int bit = 0; bit < group.bitCount; ++bit) {
    const char* name = nullptr;
    for (size_t i = 0; i < group.nameCount; ++i) {
      if (BitNumber(group.names[i]) == bit) name = group.names[i];
    }
    const bool named = name != nullptr;
    if (!named) {
      made.names.push_back(ReservedBitName(bit));
      name = made.names.back().c_str();
    }
    children.push_back({&Leaf(made, name, form::kTrueFalse), named && group.writeAlways ? 1u : 0u, 1});
  }
  return children;
}

const form::Element& BuildForm(ValueElements& made) {
  static constexpr form::Attribute kRootAttributes[] = {
      {"version", form::Number({kolmxml::NumberForm::kDecimal, 0, 5})}};
  auto fieldNamed = [&](const char* name) -> form::Child {
    for (const Field& field : kFields) {
      if (std::string_view(field.name) == name) return {&Leaf(made, name, FieldType(field.form))};
    }
    return {};
  };
  std::vector<form::Child> version2 = FieldChildren(made, FieldGroup::kVersion2);
  for (const form::Child& child : FieldChildren(made, FieldGroup::kVersion5)) version2.push_back(child);
  std::vector<form::Child> version1 = FieldChildren(made, FieldGroup::kVersion1);
  version1.push_back({&Group(made, "codepage", BitChildren(made, kBitGroups[3]))});
  version1.push_back({&Group(made, "OS2_Table_version_2", version2), 0, 1});
  std::vector<form::Child> root = {
      fieldNamed("xAvgCharWidth"),
      fieldNamed("usWeightClass"),
      fieldNamed("usWidthClass"),
      {&Group(made, "fsType", BitChildren(made, kBitGroups[0]))},
      {&Group(made, "subscript", FieldChildren(made, FieldGroup::kSubscript))},
      {&Group(made, "superscript", FieldChildren(made, FieldGroup::kSuperscript))},
      {&Group(made, "strikeout", FieldChildren(made, FieldGroup::kStrikeout))},
      fieldNamed("sFamilyClass"),
      {&Group(made, "PANOSE", FieldChildren(made, FieldGroup::kPANOSE))},
      {&Group(made, "unicodeRange", BitChildren(made, kBitGroups[1]))},
      fieldNamed("vendorID"),
      {&Group(made, "fsSelection", BitChildren(made, kBitGroups[2]))},
      fieldNamed("usFirstCharIndex"),
      fieldNamed("usLastCharIndex"),
      {&Group(made, "OS2_Table_version_1", version1), 0, 1},
  };
  return Group(made, "OS_2Table", root, kRootAttributes);
}

}  // namespace

const form::Type& FieldType(FieldForm fieldForm) {
  static const form::Type kSigned16 = form::Number(kolmxml::kInt16Number);
  static const form::Type kUnsigned16 = form::Number(kolmxml::kUInt16Number);
  static const form::Type kByte = form::Number(kolmxml::kUInt8Number);
  static const form::Type kHex16 = form::Number(kolmxml::kHex16Number, 4, false);
  static const form::Type kWeight =
      form::WordOrNumber(kWeightNames, kWeightValues, kolmxml::kUInt16Number);
  static const form::Type kWidth = form::WordOrNumber(kWidthNames, kWidthValues, kWidthNumber);
  switch (fieldForm) {
    case FieldForm::kSigned16: return kSigned16;
    case FieldForm::kUnsigned16: return kUnsigned16;
    case FieldForm::kByte: return kByte;
    case FieldForm::kHex16: return kHex16;
    case FieldForm::kWeight: return kWeight;
    case FieldForm::kWidth: return kWidth;
    case FieldForm::kVendor: return kVendorType;
  }
  return kSigned16;
}

std::string VendorText(int64_t vendor) {
  const uint32_t bytes = static_cast<uint32_t>(vendor);
  if (kolm::values::IsPrintableTag(bytes)) return kolm::values::TagText(bytes);
  return "0x" + kolm::hex::Number(bytes, 8);
}

const kolm::xml::form::Element& DocumentForm() {
  static ValueElements made;
  static const form::Element& root = BuildForm(made);
  return root;
}

}  // namespace kolmxml::os2
