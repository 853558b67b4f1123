// The base of the class-based dumpers.
#include "TableDumper.h"

#include <cstring>
#include <string>

#include "FontNames.h"
#include "KolmXmlErrors.h"
#include "KolmXmlException.h"
#include "KolmXmlMemory.h"
#include "KolmXmlOutput.h"
#include "KolmXmlSettings.h"

namespace {

// Loads one font table for a dumper object and writes the parts of the XML document that tables
// have in common. Dump writes the declaration, the subclass's DTD, the header comment and the
// subclass's body, in that order. Framework calls share the status record fUSN: a failure stays
// there, makes later name and axis lookups hold back, and is reported at the end of Dump. Failed
// writes are thrown instead, so they end the dump at once.
constexpr char kSourceFile[] = "Sources/TableDumper";
constexpr size_t kGlyphNameBytes = 256;

using kolmxml::ToolCode;

int32_t WriteProgressToStandardError(intptr_t, const unsigned char* text, uint32_t length) {
  // The text comes with a length, so it is written by count and not as a terminated string.
  std::fwrite(text, 1, length, stderr);
  std::fputc('\n', stderr);
  return 0;
}

// A framework code left in the record becomes the tool's before anyone reports it.
void MapFrameworkFailure(USNBlock* usn) {
  if (usn->code != 0) MapFrameworkStatus(usn);
}

void OutputNumberAttribute(const char* name, int64_t value) {
  std::string attribute;
  kolm::xml::AppendAttribute(attribute, name, value);
  OutputASCIIString(attribute.c_str());
}

}  // namespace

TTableDumper::TTableDumper(KmemHandle font, uint32_t tag) : fFont(font), fTag(tag) {
  SetUpUSN();
  LoadTable();
}

TTableDumper::TTableDumper(const TTableDumper& other) : fFont(other.fFont), fTag(other.fTag) {
  SetUpUSN();
  LoadTable();
}

TTableDumper& TTableDumper::operator=(const TTableDumper& other) {
  if (this != &other) {
    DisposeTable();
    // The names were read from the old font; dropping them makes the next GetGlyphName open those
    // of the new one.
    fNames.reset();
    fFont = other.fFont;
    fTag = other.fTag;
    LoadTable();
  }
  return *this;
}

TTableDumper::~TTableDumper() { DisposeTable(); }

void TTableDumper::SetUpUSN() {
  ClearUSN(&fUSN);
  if (gVerbose) fUSN.progressProc = WriteProgressToStandardError;
}

void TTableDumper::LoadTable() {
  fTableData = nullptr;
  fTableSize = 0;
  // Without a font the object simply has no table: null data, size 0 and no error.
  if (fFont == nullptr) return;
  uint32_t size = 0;
  KmemPtr table = KolmGetFontTablePtr(fFont, fTag, &size, &fUSN);
  if (fUSN.code != 0 || table == nullptr) {
    MapFrameworkFailure(&fUSN);
    // A block returned together with an error is freed here, because DisposeTable sees only what
    // was stored in fTableData.
    if (table != nullptr) kolm::PtrFree{}(table);
    return;
  }
  fTableData = table;
  fTableSize = size;
}

void TTableDumper::DisposeTable() {
  // A failure to free must not replace the error being reported: its own block.
  if (fTableData != nullptr) kolm::PtrFree{}(fTableData);
  fTableData = nullptr;
  fTableSize = 0;
}

void TTableDumper::Dump(FILE* stream) {
  USNBlock* usn = USN();
  if (OutputXMLDeclaration(gUTF16) != 0) KOLMXML_THROW(ToolCode::kFileIO, "OutputXMLDeclaration");
  OutputDTD(stream);
  // A failure from loading the table, or one the DTD left in the record, skips the comment and
  // body and goes straight to the report.
  if (usn->code == 0) {
    OutputHeaderComment(gOutputFile);
    OutputData(stream);
    if (usn->code == 0) return;
  }
  ReportError(usn);
}

uint32_t TTableDumper::GetGlyphCount() {
  uint32_t count = KolmCountFontGlyphs(fFont, &fUSN);
  if (fUSN.code != 0) {
    // Mapped before the throw, so that the exception carries the tool's code and not the
    // framework's.
    MapFrameworkStatus(&fUSN);
    throw TKolmXmlException(fUSN.code, kSourceFile, __LINE__, nullptr);
  }
  return count;
}

void TTableDumper::OutputASCIIString(const char* text) {
  // A failed write is not left for later: a truncated document must not pass as a dump.
  if (::OutputASCIIString(text) != 0) {
    KOLMXML_THROW(ToolCode::kFileIO, "OutputASCIIString( iString ) != noErr");
  }
}

bool TTableDumper::GetGlyphName(uint16_t glyph, char* name) {
  name[0] = '\0';
  // The table of names is opened once and kept. With an error already in the record it is neither
  // opened nor asked, so after one failure later glyphs get the placeholder too while that error
  // stands.
  if (fUSN.code == 0 && !fNames) {
    fNames = std::make_unique<kolmxml::GlyphNameTable>();
    fNames->Open(fFont, &fUSN);
  }
  if (fUSN.code == 0) fNames->Name(glyph, name, &fUSN);
  if (fUSN.code != 0) {
    MapFrameworkFailure(&fUSN);
    std::snprintf(name, kGlyphNameBytes, "### Bad name for glyph %d", glyph);
    return false;
  }
  return true;
}

void TTableDumper::OutputGlyphRef(uint16_t glyph) {
  OutputNumberAttribute("glyphRefID", glyph);
  if (!gIncludePSNames) return;
  char name[kGlyphNameBytes] = "";
  // The glyphRefID is already written by now, so a failed lookup costs only the glyphName
  // attribute, and the start tag stays well formed.
  if (!GetGlyphName(glyph, name)) return;
  OutputASCIIString(" glyphName=\"");
  if (OutputFilteredString(kolmxml::MacRomanToUTF8(name).c_str()) != 0) {
    KOLMXML_THROW(ToolCode::kFileIO, "OutputFilteredString( tGlyphName ) != noErr");
  }
  OutputASCIIString("\"");
}

void TTableDumper::OutputNameText(const char* attribute, int32_t nameID) {
  if (fUSN.code != 0) return;
  // Name code = name ID + 1; platform, script and language 0: the first record of that ID.
  std::string text =
      kolm::tools::FindFontNameUTF8(fFont, static_cast<uint32_t>(nameID + 1), 0, 0, 0, &fUSN);
  if (fUSN.code != 0) {
    MapFrameworkFailure(&fUSN);
    return;
  }
  // A name ID without text gets no attribute at all, not an empty one.
  if (text.empty()) return;
  OutputASCIIString((std::string(" ") + attribute + "=\"").c_str());
  if (OutputFilteredString(text.c_str()) != 0) {
    KOLMXML_THROW(ToolCode::kFileIO, "OutputFilteredString( tName ) != noErr");
  }
  OutputASCIIString("\"");
}

void TTableDumper::OutputNameRef(int32_t nameID) {
  OutputNumberAttribute("nameRefID", nameID);
  OutputNameText("name", nameID);
}

void TTableDumper::OutputAxisRef(uint32_t axisIndex) {
  OutputNumberAttribute("axisRefID", axisIndex);
  KolmFixed minimum = 0, defaultValue = 0, maximum = 0;
  int32_t nameID = 0;
  uint32_t axisTag = 0;
  if (fUSN.code == 0) {
    axisTag = KolmGetFontVariation(fFont, axisIndex, &minimum, &defaultValue, &maximum, &nameID,
                                   &fUSN);
  }
  bool found = fUSN.code == 0;
  if (!found) {
    MapFrameworkFailure(&fUSN);
    // A failed lookup must not leave a stray tag: zero makes the loop below stop at once, and
    // axisTag is written empty.
    axisTag = 0;
  }
  std::string tagText;
  // Takes the bytes from the highest down and stops at a zero byte: 0x77676874 gives "wght".
  for (int shift = 24; shift >= 0; shift -= 8) {
    char byte = static_cast<char>((axisTag >> shift) & 0xFF);
    if (byte == '\0') break;
    tagText.push_back(byte);
  }
  OutputASCIIString(" axisTag=\"");
  // Tag bytes are Macintosh Roman; the document is UTF-8.
  if (OutputFilteredString(kolmxml::MacRomanToUTF8(tagText).c_str()) != 0) {
    KOLMXML_THROW(ToolCode::kFileIO, "OutputFilteredString( tAxisTag ) != noErr");
  }
  OutputASCIIString("\"");
  if (gIncludeNameEntries && found) OutputNameText("axisName", nameID);
}
