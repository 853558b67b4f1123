// The 'post' table as a postTable element with the header fields as attributes and one
// PostScriptName child per glyph. The fuse rebuilds formats 1.0, 2.0 and 2.5 as 1.0 when the
// names are the 258 standard ones in order and as 2.0 otherwise; 3.0 and 4.0 stay as they are.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "DocumentCheck.h"
#include "KolmTags.h"
#include "KolmHex.h"
#include "KolmXmlOutput.h"
#include "GlyphNameTable.h"
#include "GlyphTables.h"
#include "HeaderTables.h"
#include "KolmReader.h"
#include "KolmXmlInput.h"
#include "KolmXmlMemory.h"
#include "KolmXmlSettings.h"
#include "TableRegistry.h"
#include "XmlWriter.h"
#include "ToolUtilities.h"
#include "WalkTableDocument.h"

namespace {

constexpr char kSourceFile[] = "Sources/POSTTable";
constexpr char kRootName[] = "postTable";
constexpr char kNameElement[] = "PostScriptName";
using kolm::layout::Field;
using kolm::layout::FieldOf;
using kolm::layout::Kind;
using kolm::layout::kPostHeader;
constexpr size_t kHeaderSize = kPostHeader.size;
constexpr size_t kStandardNameCount = 258;
constexpr size_t kMaxNameBytes = 255;  // the length byte of a format 2.0 string
constexpr size_t kWriteBlock = 65536;  // bytes of document text gathered before a write

constexpr uint32_t kFormat1 = 0x00010000, kFormat2 = 0x00020000, kFormat25 = 0x00028000,
                   kFormat3 = 0x00030000, kFormat4 = 0x00040000;

using kolmxml::ToolCode;

using kolmxml::FrameworkHandle;

void Fail(USNBlock* usn, ToolCode code, int line, std::string_view extra = {}) {
  kolmxml::FailAndReport(usn, code, kSourceFile, line, extra);
}

// ---- dump ----

// versionMajor and versionMinor of a format word; false for a format this tool does not know.
bool VersionPair(uint32_t format, int& major, int& minor) {
  switch (format) {
    case kFormat1:
      major = 1, minor = 0;
      return true;
    case kFormat2:
      major = 2, minor = 0;
      return true;
    case kFormat25:
      major = 2, minor = 5;
      return true;
    case kFormat3:
      major = 3, minor = 0;
      return true;
    case kFormat4:
      major = 4, minor = 0;
      return true;
    default:
      return false;
  }
}

// ---- the document's form ----

namespace form = kolmxml::form;

// The header's fields, each as its layout has it (underlineThickness signed, the memory sizes
// unsigned), after the version's two numbers.
consteval form::Attribute PostAttribute(const Field& field) {
  if (field.kind == Kind::kFixed) return {field.name, form::Number(kolmxml::kFixedNumber)};
  return {field.name, form::Number(kolmxml::IntegerFormat(field.width, field.isSigned))};
}
template <size_t... I>
consteval std::array<form::Attribute, sizeof...(I) + 2> PostAttributes(std::index_sequence<I...>) {
  // The version field is the first: it gives the two numbers, each other field one attribute.
  return {form::Attribute{"versionMajor", form::Number(kolmxml::kUInt16Number)},
          form::Attribute{"versionMinor", form::Number(kolmxml::kUInt16Number)},
          PostAttribute(kolm::layout::kPostHeaderFields[I + 1])...};
}
constexpr auto kPostAttributes =
    PostAttributes(std::make_index_sequence<std::size(kolm::layout::kPostHeaderFields) - 1>());
constexpr form::Attribute kNameAttributes[] = {
    {"glyphRefID", form::Number(kolmxml::kUInt16Number)},
    {"PostScriptIndex", form::Number(kolmxml::kUInt16Number), form::Presence::kOptional},
    {"NameString", form::Text(), form::Presence::kRequired, 0,
     static_cast<int32_t>(ToolCode::kNoNameString)},
};
constexpr form::Element kNameForm{kNameElement, kNameAttributes};
constexpr const char* kGlyphKey[] = {"glyphRefID"};
// Format 3.0 has no names: the count is the table's to check.
constexpr form::Child kPostChildren[] = {{&kNameForm, 0, form::kAnyNumber, kGlyphKey}};
constexpr form::Element kPostForm{kRootName, kPostAttributes, kPostChildren};

const form::Attribute& HeaderAttribute(const Field& field) { return form::AttributeOf(kPostForm, field.name); }

// The start tag from the version to the closing "\t>\n"; false when the header cannot be read.
bool PostStartTag(kolm::ByteView table, std::string& text) {
  int64_t format = 0;
  int major = 0, minor = 0;
  if (!kolm::layout::Read(table, FieldOf(kPostHeader, "version"), format) ||
      !VersionPair(static_cast<uint32_t>(format), major, minor)) {
    return false;
  }
  std::string start;
  kolm::xml::AppendAttribute(start, "versionMajor", major);
  text = start + "\n";
  text += kolmxml::AttributeLine("versionMinor", std::to_string(minor));
  for (const Field& field : kPostHeader.fields) {
    if (field.kind == Kind::kVersion) continue;
    int64_t value = 0;
    if (!kolm::layout::Read(table, field, value)) return false;
    text += kolmxml::AttributeLine(field.name, form::ValueText(HeaderAttribute(field).type, value));
  }
  text += "\t>\n";
  return true;
}

bool WriteGlyphNames(const kolmxml::GlyphNameTable& names, uint32_t glyphCount, USNBlock* usn) {
  std::string name, lines;
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);  // the place of any glyph's failure
  for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
    names.Name(static_cast<uint16_t>(glyph), name, usn);
    if (kolmxml::FrameworkCallFailed(usn)) return false;
    lines += "\t\t<PostScriptName";
    kolm::xml::AppendAttribute(lines, "glyphRefID", glyph);
    kolm::xml::AppendAttribute(lines, "NameString", kolmxml::MacRomanToUTF8(name));
    lines += " />\n";
    // Written in blocks: a line at a time costs more than the line.
    if (lines.size() >= kWriteBlock) {
      if (!kolmxml::WriteDocumentText(lines, usn)) return false;
      lines.clear();
    }
  }
  return kolmxml::WriteDocumentText(lines, usn);
}

// ---- fuse ----

// Reads and checks the header attributes into header; the format word, or 0 after a failure.
uint32_t ParsePOSTHeader(const xmlNode* element, uint8_t* header, USNBlock* usn) {
  int32_t major = 0, minor = 0;
  if (!kolmxml::GetVersionAttributes(element, kPostForm, major, minor, usn)) return 0;
  if (major < 1 || major > 4 || (minor != 0 && !(major == 2 && minor == 5))) {
    Fail(usn, ToolCode::kXMLParse, __LINE__, "versionMajor/versionMinor");
    return 0;
  }
  uint32_t format = minor == 5 ? kFormat25 : static_cast<uint32_t>(major) << 16;
  for (const Field& field : kPostHeader.fields) {
    int64_t value = format;
    if (field.kind != Kind::kVersion) value = kolmxml::GetFormValue(element, HeaderAttribute(field), usn);
    kolm::layout::Store(header, field, value);
  }
  return usn->code == 0 ? format : 0;
}

// The glyph a PostScriptName names, checked against the glyph count and the glyphs already
// named; -1 after a failure.
int32_t GetNamedGlyph(const xmlNode* child, std::vector<bool>& seen, USNBlock* usn) {
  int32_t glyph = static_cast<int32_t>(
      kolmxml::GetFormValue(child, form::AttributeOf(kNameForm, "glyphRefID"), usn));
  if (usn->code != 0) return -1;
  if (static_cast<size_t>(glyph) >= seen.size()) {
    Fail(usn, kolmxml::ToolCode::kGlyphTooLarge, __LINE__,
         kolmxml::GlyphPastCountText(child, static_cast<uint32_t>(glyph), static_cast<uint32_t>(seen.size())));
    return -1;
  }
  if (seen[glyph]) {
    Fail(usn, ToolCode::kXMLParse, __LINE__, "glyphRefID=\"" + std::to_string(glyph) + "\"");
    return -1;
  }
  seen[glyph] = true;
  return glyph;
}

// The NameString attribute as Macintosh Roman text; attribute names are matched with case.
bool GetNameString(const xmlNode* child, size_t maxBytes, std::string& name, USNBlock* usn) {
  if (xmlHasProp(child, reinterpret_cast<const xmlChar*>("NameString")) == nullptr) {
    Fail(usn, kolmxml::ToolCode::kNoNameString, __LINE__);
    return false;
  }
  if (!kolmxml::Get8BitAttribute(child, "NameString", name, usn)) return false;
  if (name.size() > maxBytes) {
    Fail(usn, ToolCode::kXMLParse, __LINE__, "NameString=\"" + name.substr(0, 64) + "...\"");
    return false;
  }
  return true;
}

void StoreTable(KmemHandle font, const std::vector<uint8_t>& table, USNBlock* usn) {
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  KolmSetFontTable(font, 0, kolm::tag::post, static_cast<uint32_t>(table.size()), table.data(),
                   nullptr, usn);
  kolmxml::FrameworkCallFailed(usn);
}

void AppendU16(std::vector<uint8_t>& table, uint16_t value) {
  table.push_back(static_cast<uint8_t>(value >> 8));
  table.push_back(static_cast<uint8_t>(value));
}

// Format 1.0 when the names are the standard ones in standard order, else format 2.0 with one
// string for every glyph whose name is not standard.
std::vector<uint8_t> BuildNamesTable(const uint8_t* header, const std::vector<std::string>& names,
                                     USNBlock* usn) {
  std::unordered_map<std::string, uint16_t> standard;
  for (uint16_t i = 0; i < kStandardNameCount; ++i) {
    standard.emplace(KolmStandard258IndexToName(i, usn), i);
  }
  std::vector<int32_t> indices(names.size(), -1);
  bool isFormat1 = names.size() == kStandardNameCount;
  for (size_t g = 0; g < names.size(); ++g) {
    auto found = standard.find(names[g]);
    if (found != standard.end()) indices[g] = found->second;
    isFormat1 = isFormat1 && indices[g] == static_cast<int32_t>(g);
  }
  std::vector<uint8_t> table(header, header + kHeaderSize);
  kolm::StoreU32(table.data(), isFormat1 ? kFormat1 : kFormat2);
  if (isFormat1) return table;
  AppendU16(table, static_cast<uint16_t>(names.size()));
  uint32_t nextIndex = kStandardNameCount;
  std::vector<uint8_t> strings;
  for (size_t g = 0; g < names.size(); ++g) {
    if (indices[g] >= 0) {
      AppendU16(table, static_cast<uint16_t>(indices[g]));
      continue;
    }
    AppendU16(table, static_cast<uint16_t>(nextIndex++));
    strings.push_back(static_cast<uint8_t>(names[g].size()));
    strings.insert(strings.end(), names[g].begin(), names[g].end());
  }
  table.insert(table.end(), strings.begin(), strings.end());
  return table;
}

// The character code of a format 4.0 name: "post4_" (optional), blanks, "0x" (optional) and
// hexadecimal digits; no digits give 0. False when the code needs more than 16 bits.
bool ParsePost4Code(const std::string& name, uint16_t& code) {
  const char* p = name.c_str();
  if (std::strncmp(p, "post4_", 6) == 0) p += 6;
  while (*p == ' ' || *p == '\t') ++p;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  uint32_t value = 0;
  for (int digit; (digit = kolm::hex::DigitValue(*p)) >= 0; ++p) {
    value = (value << 4) | static_cast<uint32_t>(digit);
    if (value > 0xFFFF) return false;
  }
  code = static_cast<uint16_t>(value);
  return true;
}

// The 'post' fuse, one PostScriptName element at a time: format 4.0 codes straight into the
// table, other names into the list the table is built from.
class PostStream : public kolmxml::TableStream {
 public:
  void Child(KmemHandle font, const xmlNode* child, int depth, USNBlock* usn) override {
    if (child->type == XML_ELEMENT_NODE) ++elements_;
    if (!kolmxml::IsIgnorableNode(child)) hasContent_ = true;
    // Finish refuses a bad header or a wrong count before any failure of the elements.
    if (usn->code != 0 || !Prepare(font, child->parent) || elements_ > glyphCount_) return;
    if (format_ == kFormat4) return ReadPost4Code(child, depth, usn);
    if (child->type != XML_ELEMENT_NODE) return;
    kolmxml::TraceNodeName(child, depth);
    if (!kolmxml::NodeNameIs(child, kNameElement)) {
      return Fail(usn, ToolCode::kXMLBadToken, __LINE__, kolmxml::NodeName(child));
    }
    int32_t glyph = GetNamedGlyph(child, seen_, usn);
    if (glyph >= 0) GetNameString(child, kMaxNameBytes, names_[glyph], usn);
  }

  void Finish(KmemHandle font, const xmlNode* element, int, const kolmxml::StreamedFailure& children,
              USNBlock* usn) override {
    if (usn->code != 0) return;
    if (element == nullptr) return Fail(usn, ToolCode::kXMLParse, __LINE__);
    std::array<uint8_t, kHeaderSize> header{};
    uint32_t format = ParsePOSTHeader(element, header.data(), usn);
    if (format == 0) return;
    if (format == kFormat3) {
      if (hasContent_) return Fail(usn, kolmxml::ToolCode::kNamesInFormat3, __LINE__);
      return StoreTable(font, std::vector<uint8_t>(header.begin(), header.end()), usn);
    }
    kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
    uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
    if (kolmxml::FrameworkCallFailed(usn)) return;
    if (gVerbose) {
      std::fprintf(stderr, "%u glyphs in the font and %zu glyph names in the source file.\n",
                   glyphCount, elements_);
    }
    if (elements_ < glyphCount) return Fail(usn, kolmxml::ToolCode::kTooFewNames, __LINE__);
    if (elements_ > glyphCount) return Fail(usn, kolmxml::ToolCode::kTooManyNames, __LINE__);
    if (children.Report(usn)) return;
    if (format == kFormat4) {
      codes_.resize(kHeaderSize + 2 * size_t{glyphCount});  // no element was read: no glyphs
      std::copy(header.begin(), header.end(), codes_.begin());
      return StoreTable(font, codes_, usn);
    }
    names_.resize(glyphCount);
    StoreTable(font, BuildNamesTable(header.data(), names_, usn), usn);
  }

 private:
  // The format and the glyph count, read quietly at the first node: Finish reports their
  // failures where the walk of a tree would. False when the nodes are not to be read.
  bool Prepare(KmemHandle font, const xmlNode* root) {
    if (!prepared_) {
      prepared_ = true;
      USNBlock scratch;
      ClearUSN(&scratch);
      kolmxml::DeferredReports quiet;
      std::array<uint8_t, kHeaderSize> header{};
      format_ = ParsePOSTHeader(root, header.data(), &scratch);
      if (format_ != 0 && format_ != kFormat3) glyphCount_ = KolmCountFontGlyphs(font, &scratch);
      readable_ = scratch.code == 0 && format_ != 0 && format_ != kFormat3;
      if (readable_) {
        seen_.assign(glyphCount_, false);
        names_.assign(glyphCount_, std::string());
        if (format_ == kFormat4) codes_.assign(kHeaderSize + 2 * size_t{glyphCount_}, 0);
      }
    }
    return readable_;
  }

  void ReadPost4Code(const xmlNode* child, int depth, USNBlock* usn) {
    if (kolmxml::IsIgnorableNode(child)) return;
    kolmxml::TraceNodeName(child, depth);
    if (child->type != XML_ELEMENT_NODE || !kolmxml::NodeNameIs(child, kNameElement)) {
      return Fail(usn, ToolCode::kXMLParse, __LINE__, kolmxml::NodeName(child));
    }
    int32_t glyph = GetNamedGlyph(child, seen_, usn);
    std::string name;
    if (glyph < 0 || !GetNameString(child, SIZE_MAX, name, usn)) return;
    uint16_t code = 0;
    if (!ParsePost4Code(name, code)) {
      return Fail(usn, ToolCode::kXMLParse, __LINE__, "NameString=\"" + name + "\"");
    }
    kolm::StoreU16(codes_.data() + kHeaderSize + 2 * glyph, code);
  }

  bool prepared_ = false, readable_ = false, hasContent_ = false;
  uint32_t format_ = 0, glyphCount_ = 0;
  size_t elements_ = 0;
  std::vector<bool> seen_;
  std::vector<std::string> names_;
  std::vector<uint8_t> codes_;  // format 4.0: the table itself
};

const kolmxml::TableRegistration kPostRegistration(kolm::tag::post, ProcessPOSTDump,
                                                   ProcessPOSTFuse, &kPostForm);

}  // namespace

void ProcessPOSTDump(KmemHandle font, USNBlock* usn) {
  if (usn->code != 0) return;
  if (!kolmxml::BeginTableDocument({kolmxml::kPostDTD.begin(), kolmxml::kPostDTD.end()}, usn)) {
    return;
  }
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  kolmxml::GlyphNameTable names;
  names.Open(font, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return;
  KmemHandle post = names.Post();
  if (post == nullptr || *post == nullptr) {
    return Fail(usn, kolmxml::ToolCode::kNoPostTable, __LINE__);
  }
  uint32_t size = names.PostSize();
  uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return;
  if (!kolmxml::WriteDocumentText("<postTable ", usn)) return;
  std::string startTag;
  if (!PostStartTag(kolm::ByteView(*post, size), startTag))
    return Fail(usn, kolmxml::ToolCode::kPostBadFormat, __LINE__);
  if (!kolmxml::WriteDocumentText(startTag, usn)) return;
  uint32_t format = 0;
  if (!kolm::ByteView(*post, size).U32(0, format)) return Fail(usn, kolmxml::ToolCode::kPostBadFormat, __LINE__);
  if (format != kFormat3 && !WriteGlyphNames(names, glyphCount, usn)) return;
  kolmxml::WriteDocumentText("</postTable>\n\n", usn);
}

void ProcessPOSTFuse(KmemHandle font, USNBlock* usn) {
  PostStream stream;
  kolmxml::StreamGlyphDocument(font, kPostForm, stream, usn);
}
