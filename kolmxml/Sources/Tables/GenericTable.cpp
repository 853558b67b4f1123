// The generic form of any table: its bytes as lines of hexadecimal digits, sixteen a line, with
// a printable view of each line; the fuse stores the bytes as they are.
#include "GenericTable.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "DocumentCheck.h"
#include "KolmHex.h"
#include "KolmXmlErrors.h"
#include "KolmXmlInput.h"
#include "KolmXmlMemory.h"
#include "KolmXmlOutput.h"
#include "KolmXmlSettings.h"
#include "ValueText.h"

namespace {

constexpr char kSourceFile[] = "Sources/GenericTable";
constexpr uint32_t kBytesPerLine = 16;

constexpr size_t kMaxAttributeBytes = 1023;

using kolm::xml::SaxNode;
using kolm::xml::SaxNodeKind;
using kolm::xml::SaxParser;
using kolm::xml::StructureHandle;
using kolmxml::ToolCode;

// The character shown for a byte in the ascii and unicode columns.
char Printable(uint8_t byte) {
  bool plain = byte >= 32 && byte <= 126 && byte != '\'' && byte != '"' && byte != '<' &&
               byte != '>' && byte != '&';
  return plain ? static_cast<char>(byte) : '.';
}

std::string DataLine(const uint8_t* table, uint32_t size, uint32_t line) {
  uint32_t start = line * kBytesPerLine;
  uint32_t end = std::min(start + kBytesPerLine, size);
  std::string hex, ascii, unicode;
  kolm::hex::AppendBytes(table + start, end - start, hex);
  for (uint32_t i = start; i < end; ++i) ascii.push_back(Printable(table[i]));
  // Only 16-bit units wholly inside the table count; the unit's low byte is shown.
  for (uint32_t unit = start / 2; unit < end / 2; ++unit) unicode.push_back(Printable(table[2 * unit + 1]));
  std::string text = "\t<dataLine";
  kolm::xml::AppendAttribute(text, "lineNumber", line);
  kolm::xml::AppendAttribute(text, "offset", kolm::hex::Number(start, 8));
  kolm::xml::AppendAttribute(text, "hex", hex);
  kolm::xml::AppendAttribute(text, "ascii", ascii);
  kolm::xml::AppendAttribute(text, "unicode", unicode);
  text += " />\n";
  return text;
}

// ---- the document's form ----

namespace form = kolm::xml::form;

// A tag as the document may give it: four characters of printable ASCII, an apostrophe before
// them and one after them allowed ('cvt ').
bool ReadQuotedTag(std::string_view text, int64_t& value) {
  if (text.starts_with('\'')) {
    text.remove_prefix(1);
    if (text.ends_with('\'')) text.remove_suffix(1);
  }
  uint32_t tag = 0;
  if (!kolm::values::ReadTag(text, tag)) return false;
  value = tag;
  return true;
}

std::string DescribeQuotedTag() {
  return kolm::values::DescribeTag() + ", an apostrophe before and after them allowed";
}

// The bytes of the hex attributes in document order are the table; the rest is for the reader.
constexpr form::Attribute kLineAttributes[] = {
    {"lineNumber", form::Number(kolmxml::kUInt32Number)},
    {"offset", form::Number(kolmxml::kHex32Number, 8, false)},
    {"hex", form::Text()},
    {"ascii", form::Text(), form::Presence::kOptional},
    {"unicode", form::Text(), form::Presence::kOptional},
};
constexpr form::Element kLineForm{"dataLine", kLineAttributes};
// The lines are taken in document order: their numbers need not run on or differ.
constexpr form::Child kGenericChildren[] = {{&kLineForm, 0, form::kAnyNumber}};
constexpr form::Attribute kGenericAttributes[] = {
    {"tag", form::Custom(ReadQuotedTag, DescribeQuotedTag)},
    {"size", form::Number(kolmxml::kUInt32Number), form::Presence::kOptional},
};
constexpr form::Element kGenericForm{"genericSFNTTable", kGenericAttributes, kGenericChildren};

// The name a tree gives the node: "text" for text, none for a CDATA section.
std::string TreeNodeName(const SaxNode& node) {
  return node.kind == SaxNodeKind::kText ? "text" : node.name;
}

// The tag's bytes as they stand in the document.
std::string TagText(uint32_t tag) {
  std::string bytes;
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((tag >> shift) & 0xFF));
  return bytes;
}

// The generic document read as it streams: the hexadecimal lines go into the table as they
// come. What a walk of the document's tree would have found wrong is held until the whole
// document has parsed (a document that does not parse fails as such, whatever it holds) and then
// reported in the walk's order: the nodes at the top in document order, the root's name and tag,
// then the first failure among the root's children.
class GenericDocument : public kolm::xml::SaxHandler {
 public:
  // usn: the operand's block, whose settings a held failure keeps.
  GenericDocument(KmemHandle font, uint32_t tag, const USNBlock& usn)
      : font_(font), tag_(tag), held_(usn) {}

  StructureHandle CreateStructure(SaxParser&, const SaxNode& node) override {
    switch (depth_) {
      case 0:  // the document itself
        ++depth_;
        return std::make_unique<std::string>();
      case 1:
        return TopNode(node);
      case 2:
        RootChild(node);
        return nullptr;  // nothing inside a child of the root is read
    }
    return nullptr;
  }
  void AddChild(SaxParser&, const std::string&, const std::string&) override {}
  void EndStructure(SaxParser&, const std::string&) override { --depth_; }
  void ResolveExternalEntity(SaxParser&, const std::string&) override {}
  void HandleError(SaxParser&, const kolm::xml::SaxError&) override {}

  // The walk of the document once it has parsed: fails (reported) as the walk would have.
  void Finish(USNBlock* usn);

 private:
  // A node directly in the document: an instruction or the root element. Comments and the
  // document type are passed over, as the walk passes them.
  struct TopItem {
    bool root = false;
    std::string name;
  };

  StructureHandle TopNode(const SaxNode& node) {
    if (node.kind == SaxNodeKind::kProcessingInstruction) {
      top_.push_back({false, node.name});
    } else if (node.kind == SaxNodeKind::kElement) {
      top_.push_back({true, node.name});
      Root(node);
      ++depth_;
      return std::make_unique<std::string>(node.name);
    }
    return nullptr;
  }

  // The root's checks in the walk's order, the first failure held: its name, its tag.
  void Root(const SaxNode& node) {
    if (gVerbose) std::fprintf(stderr, "%s\n", node.name.c_str());
    if (strcasecmp(node.name.c_str(), "genericSFNTTable") != 0) {
      Hold(ToolCode::kXMLBadToken, __LINE__, node.name);
      return;
    }
    std::string text;
    if (!Get8BitAttribute(node, "tag", text)) return;
    size_t first = !text.empty() && text[0] == '\'' ? 1 : 0;
    uint32_t documentTag = 0;
    for (size_t i = first; i < first + 4; ++i) {
      documentTag = (documentTag << 8) | (i < text.size() ? static_cast<uint8_t>(text[i]) : 0u);
    }
    if (documentTag != tag_) Hold(ToolCode::kTableMismatch, __LINE__);
  }

  // A node inside the root: each must be a dataLine whose hex attribute holds pairs of
  // hexadecimal digits, blanks allowed between pairs; its bytes are added to the table.
  void RootChild(const SaxNode& node) {
    if (held_.code != 0 || node.kind == SaxNodeKind::kComment) return;
    const std::string name = TreeNodeName(node);
    if (gVerbose) std::fprintf(stderr, "\t%s\n", name.c_str());
    if (node.kind != SaxNodeKind::kElement || strcasecmp(name.c_str(), "dataLine") != 0) {
      Hold(ToolCode::kXMLParse, __LINE__, name);
      return;
    }
    std::string hex;
    if (!Get8BitAttribute(node, "hex", hex)) return;
    if (gVerbose) {
      const std::string* number = node.FindAttribute("lineNumber");
      std::fprintf(stderr, "\t\t%s\n\t\t%s\n", number ? number->c_str() : "", hex.c_str());
    }
    // Every digit counts: a line with an odd number of digits, or with anything but digit pairs
    // and blanks between them, is refused naming the line, never stored a nibble short.
    const kolm::values::HexRunFault fault = kolm::values::ReadHexRun(hex, table_);
    if (fault != kolm::values::HexRunFault::kNone) {
      const std::string* number = node.FindAttribute("lineNumber");
      const std::string where = "line " + std::to_string(node.line) + ": " + node.name +
                                (number ? " lineNumber=\"" + *number + "\"" : "");
      Hold(fault == kolm::values::HexRunFault::kNotADigit ? ToolCode::kNonHexDigit
                                                          : ToolCode::kXMLParse,
           __LINE__,
           kolm::values::RefusedValue(where, "hex", hex, kolm::values::DescribeHexRun()));
      return;
    }
    if (table_.size() > UINT32_MAX) Hold(ToolCode::kXMLParse, __LINE__);
  }

  // The attribute as 8-bit text of at most 1023 bytes; else -63 naming it, held.
  bool Get8BitAttribute(const SaxNode& node, const char* name, std::string& value) {
    const std::string* text = node.FindAttribute(name);
    if (text == nullptr || !kolmxml::ConvertToMacRoman(text->c_str(), kMaxAttributeBytes, value)) {
      Hold(ToolCode::kXMLParse, __LINE__, name);
      return false;
    }
    if (gVerbose) kolmxml::PrintDiagnostic(std::string(name) + "\n" + *text + "\n");
    return true;
  }

  void Hold(ToolCode code, int line, std::string_view extra = {}) {
    if (held_.code == 0) kolmxml::SetToolError(&held_, code, kSourceFile, line, extra);
  }

  // Stores the table unless it comes back unchanged, so that the font is not rewritten.
  void Store(USNBlock* usn);

  KmemHandle font_;
  uint32_t tag_;
  int depth_ = 0;
  std::vector<TopItem> top_;
  std::vector<uint8_t> table_;
  USNBlock held_;  // the first failure met while reading; code 0 for none
};

void GenericDocument::Finish(USNBlock* usn) {
  for (const TopItem& item : top_) {
    KOLMXML_STEP(usn);
    if (!item.root) {
      if (gVerbose) std::fprintf(stderr, "%s\n", item.name.c_str());
      if (strcasecmp(item.name.c_str(), "xml") == 0) continue;
      KOLMXML_FAIL_EXTRA(usn, ToolCode::kXMLBadToken, item.name);
      ReportError(usn);
      return;
    }
    if (held_.code != 0) {
      *usn = held_;
      ReportError(usn);
      return;
    }
    Store(usn);
    if (usn->code != 0) return;
  }
}

void GenericDocument::Store(USNBlock* usn) {
  const uint32_t size = static_cast<uint32_t>(table_.size());
  // The data lines were read as they came; the trace keeps the steps of sizing and filling.
  if (gVerbose) {
    std::fputs("Calculating table size.\n", stderr);
    std::fprintf(stderr, "%u bytes will be needed for the table.\n", size);
    std::fprintf(stderr, "Filling table with %u bytes worth of data.\n", size);
    std::fprintf(stderr, "Fusing data of size %u bytes into font.\n", size);
  }
  uint32_t currentSize = 0;
  kolmxml::FrameworkPtr current(KolmGetFontTablePtr(font_, tag_, &currentSize, usn));
  if (kolmxml::FrameworkCallFailed(usn)) return;
  bool present = current != nullptr || KolmFontHasTable(font_, tag_, usn) != 0;
  if (kolmxml::FrameworkCallFailed(usn)) return;
  if (present && currentSize == size &&
      (size == 0 || std::memcmp(current.get(), table_.data(), size) == 0)) {
    if (gVerbose) std::fputs("Cleaning up.\n", stderr);
    return;
  }
  static const uint8_t kNoData = 0;
  KolmSetFontTable(font_, 0, tag_, size, size > 0 ? table_.data() : &kNoData, nullptr, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return;
  if (gVerbose) std::fputs("Cleaning up.\n", stderr);
}

}  // namespace

void ProcessGenericDump(KmemHandle font, uint32_t tag, USNBlock* usn) {
  if (usn->code != 0) return;
  KOLMXML_STEP(usn);
  if (OutputXMLDeclaration(gUTF16) != 0 || kolmxml::OutputLines(kolmxml::kGenericTableDTD) != 0) {
    KOLMXML_FAIL(usn, ToolCode::kFileIO);
    ReportError(usn);
    return;
  }
  OutputHeaderComment(gOutputFile);
  DumpGenericTableData(font, tag, usn);
}

void DumpGenericTableData(KmemHandle font, uint32_t tag, USNBlock* usn) {
  if (usn->code != 0) return;
  KOLMXML_STEP(usn);
  uint32_t size = 0;
  kolmxml::FrameworkPtr table(KolmGetFontTablePtr(font, tag, &size, usn));
  if (kolmxml::FrameworkCallFailed(usn)) return;
  if (!table) {
    KOLMXML_FAIL(usn, ToolCode::kTableMissing);
    ReportError(usn);
    return;
  }
  std::string start = "<genericSFNTTable";
  kolm::xml::AppendAttribute(start, "tag", TagText(tag));
  kolm::xml::AppendAttribute(start, "size", size);
  start += ">\n";
  int32_t written = OutputASCIIString(start.c_str());
  uint32_t lines = (size + kBytesPerLine - 1) / kBytesPerLine;
  for (uint32_t line = 0; line < lines && written == 0; ++line) {
    written = OutputASCIIString(DataLine(table.get(), size, line).c_str());
  }
  if (written == 0) written = OutputASCIIString("</genericSFNTTable>\n\n");
  if (written != 0) {
    KOLMXML_FAIL(usn, ToolCode::kFileIO);
    ReportError(usn);
  }
}

void ProcessGenericFuse(KmemHandle font, uint32_t tag, USNBlock* usn) {
  if (usn->code != 0) return;
  KOLMXML_STEP(usn);
  kolmxml::StreamedInput input(gInputFile);
  GenericDocument document(font, tag, *usn);
  kolm::xml::SaxParser parser(input.name(), document, kolm::xml::SaxReading::kAsTree, gVerbose);
  form::Check check(kGenericForm);
  parser.SetCheck(&check);
  if (!input.Parse(parser, usn)) return;
  document.Finish(usn);
}
