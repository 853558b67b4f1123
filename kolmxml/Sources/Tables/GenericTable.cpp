// The generic form of any table: its bytes as lines of hexadecimal digits, sixteen a line, with
// a printable view of each line; the fuse stores the bytes as they are.
#include "GenericTable.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KolmHex.h"
#include "KolmXmlErrors.h"
#include "KolmXmlInput.h"
#include "KolmXmlMemory.h"
#include "KolmXmlOutput.h"
#include "KolmXmlSettings.h"

namespace {

constexpr char kSourceFile[] = "Sources/GenericTable";
constexpr uint32_t kBytesPerLine = 16;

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

// The tag's bytes as they stand in the document.
std::string TagText(uint32_t tag) {
  std::string bytes;
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((tag >> shift) & 0xFF));
  return bytes;
}

void Indent(int depth) {
  for (int i = 0; i < depth; ++i) std::fputc('\t', stderr);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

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
  kolmxml::XMLTree tree;
  kolmxml::TemporaryInput input = LoadXMLTree(tree, usn);  // deleted on every path
  if (usn->code != 0) return;
  WalkGenericDocument(font, tag, reinterpret_cast<const xmlNode*>(tree.get()), 0, usn);
}

void WalkGenericDocument(KmemHandle font, uint32_t tag, const xmlNode* node, int depth,
                         USNBlock* usn) {
  if (usn->code != 0) return;
  for (const xmlNode* child = node->children; child != nullptr && usn->code == 0;
       child = child->next) {
    if (kolmxml::IsIgnorableNode(child)) continue;
    KOLMXML_STEP(usn);
    if (gVerbose) {
      Indent(depth);
      std::fprintf(stderr, "%s\n", kolmxml::NodeName(child));
    }
    if (child->type == XML_PI_NODE && strcasecmp(kolmxml::NodeName(child), "xml") == 0) continue;
    if (child->type != XML_ELEMENT_NODE || !kolmxml::NodeNameIs(child, "genericSFNTTable")) {
      KOLMXML_FAIL_EXTRA(usn, ToolCode::kXMLBadToken, kolmxml::NodeName(child));
      ReportError(usn);
      return;
    }
    std::string text;
    if (!kolmxml::Get8BitAttribute(child, "tag", text, usn)) return;
    size_t first = !text.empty() && text[0] == '\'' ? 1 : 0;
    uint32_t documentTag = 0;
    for (size_t i = first; i < first + 4; ++i) {
      documentTag = (documentTag << 8) | (i < text.size() ? static_cast<uint8_t>(text[i]) : 0u);
    }
    if (documentTag != tag) {
      KOLMXML_FAIL(usn, ToolCode::kTableMismatch);
      ReportError(usn);
      return;
    }
    FuseGenericTable(font, tag, child, depth + 1, usn);
  }
}

void FuseGenericTable(KmemHandle font, uint32_t tag, const xmlNode* element, int depth,
                      USNBlock* usn) {
  if (usn->code != 0) return;
  KOLMXML_STEP(usn);
  if (gVerbose) std::fputs("Calculating table size.\n", stderr);
  uint32_t size = ParseGenericDataLines(nullptr, 0, element, depth, usn);
  if (usn->code != 0) return;
  if (gVerbose) std::fprintf(stderr, "%u bytes will be needed for the table.\n", size);
  std::vector<uint8_t> table(size);
  if (gVerbose) std::fprintf(stderr, "Filling table with %u bytes worth of data.\n", size);
  ParseGenericDataLines(table.data(), size, element, depth, usn);
  if (usn->code != 0) return;
  if (gVerbose) std::fprintf(stderr, "Fusing data of size %u bytes into font.\n", size);
  // A table that comes back unchanged is not stored, so that the font is not rewritten.
  uint32_t currentSize = 0;
  kolmxml::FrameworkPtr current(KolmGetFontTablePtr(font, tag, &currentSize, usn));
  if (kolmxml::FrameworkCallFailed(usn)) return;
  bool present = current != nullptr || KolmFontHasTable(font, tag, usn) != 0;
  if (kolmxml::FrameworkCallFailed(usn)) return;
  if (present && currentSize == size &&
      (size == 0 || std::memcmp(current.get(), table.data(), size) == 0)) {
    if (gVerbose) std::fputs("Cleaning up.\n", stderr);
    return;
  }
  static const uint8_t kNoData = 0;
  KolmSetFontTable(font, 0, tag, size, size > 0 ? table.data() : &kNoData, nullptr, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return;
  if (gVerbose) std::fputs("Cleaning up.\n", stderr);
}

uint32_t ParseGenericDataLines(uint8_t* buffer, uint32_t capacity, const xmlNode* element,
                               int depth, USNBlock* usn) {
  if (usn->code != 0) return 0;
  uint64_t count = 0;
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    if (kolmxml::IsIgnorableNode(child)) continue;
    KOLMXML_STEP(usn);
    if (gVerbose) {
      Indent(depth);
      std::fprintf(stderr, "%s\n", kolmxml::NodeName(child));
    }
    std::string hex;
    if (child->type != XML_ELEMENT_NODE || !kolmxml::NodeNameIs(child, "dataLine")) {
      KOLMXML_FAIL_EXTRA(usn, ToolCode::kXMLParse, kolmxml::NodeName(child));
      ReportError(usn);
      break;
    }
    if (!kolmxml::Get8BitAttribute(child, "hex", hex, usn)) break;
    if (gVerbose) {
      xmlChar* number = xmlGetNoNsProp(child, reinterpret_cast<const xmlChar*>("lineNumber"));
      Indent(depth + 1);
      std::fprintf(stderr, "%s\n", number ? reinterpret_cast<const char*>(number) : "");
      Indent(depth + 1);
      std::fprintf(stderr, "%s\n", hex.c_str());
      xmlFree(number);
    }
    bool haveHigh = false;
    int high = 0;
    for (char c : hex) {
      if (std::isxdigit(static_cast<unsigned char>(c))) {
        int value = HexDigitValue(c, usn);
        if (!haveHigh) {
          high = value;
          haveHigh = true;
          continue;
        }
        haveHigh = false;
        if (buffer != nullptr && count < capacity) {
          buffer[count] = static_cast<uint8_t>((high << 4) | value);
        }
        ++count;
      } else if (IsBlank(c)) {
        if (haveHigh) {  // a blank may stand between pairs, never inside one
          KOLMXML_FAIL_EXTRA(usn, ToolCode::kXMLParse, kolmxml::NodeName(child));
          ReportError(usn);
          break;
        }
      } else {
        KOLMXML_FAIL_EXTRA(usn, ToolCode::kXMLBadToken, kolmxml::NodeName(child));
        ReportError(usn);
        break;
      }
    }
    if (usn->code != 0) break;
    if (count > UINT32_MAX) {
      KOLMXML_FAIL(usn, ToolCode::kXMLParse);
      ReportError(usn);
      break;
    }
  }
  return static_cast<uint32_t>(count);
}

int HexDigitValue(char character, USNBlock* usn) {
  int value = kolm::hex::DigitValue(character);
  if (value >= 0) return value;
  KOLMXML_FAIL_EXTRA(usn, ToolCode::kNonHexDigit, std::string(1, character));
  ReportError(usn);
  return 0;
}
