// The 'cmap' table as a cmapTable document: one cmapSubtable element per encoding record, one map
// line per mapped character. The fuse builds every subtable afresh from the document, choosing the
// format by platform and by the widest code, and keeps the font's subtables of formats that no
// document can describe (variation sequences and the like), so that a dump and a fuse lose nothing.
#include <libxml/tree.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "DocumentCheck.h"
#include "FontAttributes.h"
#include "KolmHex.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "KolmUnicodeName.h"
#include "KolmXmlErrors.h"
#include "GlyphNameTable.h"
#include "GlyphTables.h"
#include "KolmXmlInput.h"
#include "KolmXmlMemory.h"
#include "KolmXmlOutput.h"
#include "KolmXmlSettings.h"
#include "TableRegistry.h"
#include "XmlWriter.h"
#include "WalkTableDocument.h"

void ProcessCMAPDump(KmemHandle font, USNBlock* usn);
void ProcessCMAPFuse(KmemHandle font, USNBlock* usn);

namespace {

constexpr char kSourceFile[] = "Sources/CMAPTable";
constexpr char kRootName[] = "cmapTable";
constexpr uint32_t kMaxScalar = 0x10FFFF;
constexpr int32_t kFrameworkMalformedCmap = kErrBadCmap;
constexpr size_t kFlushSize = 65536;

constexpr uint32_t kPlatformUnicode = 0, kPlatformMacintosh = 1, kPlatformMicrosoft = 3;

using kolmxml::ToolCode;

// The document's DTD, line by line.
constexpr const char* kCmapDTD[] = {
    "<!DOCTYPE cmapTable [\n",
    "<!ELEMENT cmapTable (cmapSubtable+)>\n",
    "<!ELEMENT cmapSubtable (map+)>\n",
    "<!ELEMENT map EMPTY>\n",
    "<!ATTLIST cmapSubtable encodingID CDATA #REQUIRED\n",
    "\tformat CDATA #REQUIRED\n",
    "\tplatformID CDATA #REQUIRED\n",
    "\tplatformName CDATA #IMPLIED\n",
    "\tscriptID CDATA #REQUIRED\n",
    "\tscriptName CDATA #IMPLIED\n",
    "\tlanguageID CDATA #REQUIRED\n",
    "\tlanguageName CDATA #IMPLIED\n",
    ">\n",
    "<!ATTLIST cmapTable versionMajor CDATA #IMPLIED\n",
    "\tversionMinor CDATA #IMPLIED\n",
    ">\n",
    "<!ATTLIST map charValue CDATA #REQUIRED\n",
    "\tcharName CDATA #IMPLIED\n",
    "\tglyphRefID CDATA #REQUIRED\n",
    "\tglyphName CDATA #IMPLIED\n",
    ">\n",
    "]>\n\n",
    nullptr,
};

// The document's form. The fuse chooses each subtable's format itself; the format a document
// gives must be one the fuse can take back (the formats a dump writes as map elements).
namespace form = kolmxml::form;
constexpr const char* kFormatWords[] = {"0", "2", "4", "6", "8", "10", "12"};
constexpr int64_t kFormatValues[] = {0, 2, 4, 6, 8, 10, 12};
constexpr kolmxml::NumberFormat kCodeFormat{kolmxml::NumberForm::kHex, 0, kMaxScalar};
// The dump writes the subtable's language field less one: -1 for a field of 0.
constexpr kolmxml::NumberFormat kLanguageFormat{kolmxml::NumberForm::kDecimal, -1, 0xFFFF};
constexpr form::Attribute kMapAttributes[] = {
    {"charValue", form::Number(kCodeFormat, 4)},
    {"charName", form::Text(), form::Presence::kOptional},
    {"glyphRefID", form::Number(kolmxml::kUInt16Number)},
    {"glyphName", form::Text(), form::Presence::kOptional},
};
constexpr form::Attribute kRangeMapAttributes[] = {
    {"startCharValue", form::Number(kCodeFormat, 4)},
    {"endCharValue", form::Number(kCodeFormat, 4)},
    {"glyphRefID", form::Number(kolmxml::kUInt16Number)},
    {"glyphName", form::Text(), form::Presence::kOptional},
};
constexpr form::Element kMapForm{"map", kMapAttributes};
constexpr form::Element kRangeMapForm{"rangeMap", kRangeMapAttributes};
constexpr const char* kMapKey[] = {"charValue"};
constexpr form::Child kSubtableChildren[] = {
    {&kMapForm, 0, form::kAnyNumber, kMapKey, static_cast<int32_t>(ToolCode::kDuplicateEntries)},
    {&kRangeMapForm, 0, form::kAnyNumber},
};
constexpr form::Attribute kSubtableAttributes[] = {
    {"encodingID", form::Number(kolmxml::kUInt16Number)},
    {"format", form::Word(kFormatWords, kFormatValues)},
    {"platformID", form::Number(kolmxml::kUInt16Number)},
    {"platformName", form::Text(), form::Presence::kOptional},
    {"scriptID", form::Number(kolmxml::kUInt16Number)},
    {"scriptName", form::Text(), form::Presence::kOptional},
    {"languageID", form::Number(kLanguageFormat)},
    {"languageName", form::Text(), form::Presence::kOptional},
};
constexpr form::Element kSubtableForm{"cmapSubtable", kSubtableAttributes, kSubtableChildren};
constexpr const char* kSubtableKey[] = {"platformID", "scriptID", "languageID"};
constexpr form::Child kCmapChildren[] = {{&kSubtableForm, 1, form::kAnyNumber, kSubtableKey}};
constexpr form::Attribute kCmapAttributes[] = {
    {"versionMajor", form::Number(kolmxml::kUInt16Number), form::Presence::kOptional},
    {"versionMinor", form::Number(kolmxml::kUInt16Number), form::Presence::kOptional},
};
constexpr form::Element kCmapForm{kRootName, kCmapAttributes, kCmapChildren};

void Fail(USNBlock* usn, ToolCode code, int line, std::string_view extra = {}) {
  kolmxml::FailAndReport(usn, code, kSourceFile, line, extra);
}

using kolmxml::FrameworkHandle;

std::string Hex4(uint32_t value) { return "0x" + kolm::hex::Number(value, 4); }

// ---- the encoding records, read directly where the framework's readers do not go ----

// The formats whose subtables the framework turns into char-glyph arrays.
bool IsDecodableFormat(uint16_t format) {
  switch (format) {
    case 0: case 2: case 4: case 6: case 8: case 10: case 12: return true;
    default: return false;
  }
}

struct EncodingRecord {
  uint16_t platform = 0;
  uint16_t encoding = 0;
  uint16_t format = 0;
  kolm::ByteView bytes;  // the whole subtable as its length field gives it; empty when unreadable
};

// The subtable's bytes: the length field sits at byte 2 (16 bits) below format 8, at byte 2 (32
// bits) in format 14, and at byte 4 (32 bits) in the other wide formats.
kolm::ByteView SubtableBytes(kolm::ByteView table, uint32_t offset, uint16_t format) {
  uint32_t length = 0;
  bool ok = false;
  if (format < 8) {
    uint16_t shortLength = 0;
    ok = table.U16(offset + size_t{2}, shortLength);
    length = shortLength;
  } else {
    ok = table.U32(offset + size_t{format == 14 ? 2u : 4u}, length);
  }
  kolm::ByteView bytes;
  if (!ok || !table.Sub(offset, length, bytes)) return {};
  return bytes;
}

// The table's encoding records; false when the header or a record lies outside the table.
bool ReadEncodingRecords(kolm::ByteView table, std::vector<EncodingRecord>& records) {
  kolm::Cursor in(table, 2);
  uint16_t count = in.U16();
  for (uint16_t i = 0; i < count && in.ok(); ++i) {
    EncodingRecord record;
    record.platform = in.U16();
    record.encoding = in.U16();
    uint32_t offset = in.U32();
    if (!in.ok() || !table.U16(offset, record.format)) return false;
    record.bytes = SubtableBytes(table, offset, record.format);
    records.push_back(record);
  }
  return in.ok();
}

// A copy of the font's 'cmap' and its records; false (reported) when the table cannot be read.
bool LoadEncodingRecords(KmemHandle font, kolmxml::FrameworkPtr& table,
                         std::vector<EncodingRecord>& records, USNBlock* usn) {
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  uint32_t length = 0;
  table.reset(KolmGetFontTablePtr(font, kolm::tag::cmap, &length, usn));
  if (kolmxml::FrameworkCallFailed(usn)) return false;
  if (!table) return true;  // no table, no records
  if (!ReadEncodingRecords(kolm::ByteView(table.get(), length), records)) {
    Fail(usn, kolmxml::ToolCode::kCmapIncorrect, __LINE__);
    return false;
  }
  return true;
}

void WarnLeftOut(uint32_t index, const EncodingRecord& record, const char* reason) {
  std::fprintf(stderr,
               "##### WARNING:  'cmap' subtable %u (platformID %u, scriptID %u, format %u) %s; it "
               "is left out of the document\n",
               index, record.platform, record.encoding, record.format, reason);
}

// ---- dump ----

// Writes text of the (always 8-bit) document; false, with -4 reported, when the write falls short.
bool Write(const std::string& text, USNBlock* usn) {
  if (OutputBuffer(static_cast<uint32_t>(text.size()), text.data()) == 0) return true;
  Fail(usn, ToolCode::kFileIO, __LINE__);
  return false;
}

bool WriteNameAttribute(int32_t result, USNBlock* usn) {
  if (result == 0) return true;
  Fail(usn, ToolCode::kFileIO, __LINE__);
  return false;
}

// The Unicode name of a code, its angle brackets made square as the document has always had them.
bool CharNameText(uint32_t code, std::string& text, USNBlock* usn) {
  char name[256] = "";
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  KolmGetUnicodeScalarName(code, name, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return false;
  std::string bracketed = name;
  std::replace(bracketed.begin(), bracketed.end(), '<', '[');
  std::replace(bracketed.begin(), bracketed.end(), '>', ']');
  text = bracketed;
  return true;
}

// A glyph's PostScript name (Macintosh Roman in the font) as UTF-8.
bool GlyphNameText(const kolmxml::GlyphNameTable& names, uint16_t glyph, std::string& text,
                   USNBlock* usn) {
  std::string name;
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  names.Name(glyph, name, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return false;
  text = kolmxml::MacRomanToUTF8(name);
  return true;
}

bool WriteSubtableStart(uint32_t position, uint16_t format, uint32_t platform, uint32_t script,
                        uint32_t language, USNBlock* usn) {
  char text[128];
  std::snprintf(text, sizeof(text),
                "\t<cmapSubtable encodingID=\"%u\"\n\t\tformat=\"%u\"\n\t\tplatformID = \"%u\"",
                position, format, platform - 1);
  if (!Write(text, usn)) return false;
  if (!WriteNameAttribute(OutputPlatformNameAttribute(static_cast<int32_t>(platform)), usn)) {
    return false;
  }
  std::string attribute;
  kolm::xml::AppendAttribute(attribute, "scriptID", script - 1);
  if (!Write(attribute, usn)) return false;
  if (!WriteNameAttribute(OutputScriptNameAttribute(static_cast<int32_t>(platform),
                                                    static_cast<int32_t>(script)),
                          usn)) {
    return false;
  }
  attribute.clear();
  kolm::xml::AppendAttribute(attribute, "languageID", int64_t{language} - 1);
  if (!Write(attribute, usn)) return false;
  if (!WriteNameAttribute(OutputLanguageNameAttribute(static_cast<int32_t>(platform),
                                                      static_cast<int32_t>(language)),
                          usn)) {
    return false;
  }
  return Write(" >\n", usn);
}

struct MapLineOptions {
  bool charNames = false;
  const kolmxml::GlyphNameTable* names = nullptr;  // glyph names from here when given
};

bool WriteMapLines(const KolmCGEntry* entries, uint32_t count, const MapLineOptions& options,
                   USNBlock* usn) {
  std::string text;
  for (uint32_t i = 0; i < count; ++i) {
    KolmCGEntry entry;
    std::memcpy(&entry, entries + i, sizeof(entry));
    if (entry.glyph == 0) continue;
    text += "\t\t<map";
    form::AppendValue(text, form::AttributeOf(kMapForm, "charValue"), entry.charCode);
    std::string name;
    if (options.charNames) {
      if (!CharNameText(entry.charCode, name, usn)) return false;
      kolm::xml::AppendAttribute(text, "charName", name);
    }
    form::AppendValue(text, form::AttributeOf(kMapForm, "glyphRefID"), entry.glyph);
    if (options.names != nullptr) {
      if (!GlyphNameText(*options.names, entry.glyph, name, usn)) return false;
      kolm::xml::AppendAttribute(text, "glyphName", name);
    }
    text += "/>\n";
    if (text.size() >= kFlushSize) {
      if (!Write(text, usn)) return false;
      text.clear();
    }
  }
  return Write(text, usn);
}

// The decoded entries of a subtable, in ascending code order with packed surrogate pairs made
// scalars; null without a failure when the framework finds nothing it can map.
kolmxml::FrameworkPtr DecodeSubtable(KmemHandle font, uint32_t index, uint32_t& count,
                                     uint16_t& format, USNBlock* usn) {
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  kolmxml::FrameworkPtr array(reinterpret_cast<unsigned char*>(
      KolmMakeCGArrayFromFont(font, index, &count, &format, usn)));
  if (usn->code == kFrameworkMalformedCmap) {
    ClearUSN(usn);
    return nullptr;
  }
  if (kolmxml::FrameworkCallFailed(usn)) return nullptr;
  auto* entries = reinterpret_cast<KolmCGEntry*>(array.get());
  if (KolmGetMaximumCharByteCount(count, entries, usn) == 4 &&
      KolmIsValidUTF16Data(count, entries, usn)) {
    KolmPairedSurrogatesToUnicodeScalars(count, entries, usn);
  }
  if (kolmxml::FrameworkCallFailed(usn)) return nullptr;
  // Most subtables decode in code order already, and the (merge) sort would leave them as they are.
  if (!std::is_sorted(entries, entries + count, [](const KolmCGEntry& a, const KolmCGEntry& b) {
        return uint32_t{a.charCode} < uint32_t{b.charCode};
      })) {
    std::qsort(entries, count, sizeof(KolmCGEntry), CharGlyphCompareFunction);
  }
  return array;
}

// 0 when the subtable was written or left out with a warning, 1 after a reported failure.
int DumpCMAPSubtable(KmemHandle font, uint32_t index, const EncodingRecord& record,
                     const kolmxml::GlyphNameTable* names, USNBlock* usn) {
  if (!IsDecodableFormat(record.format)) {
    WarnLeftOut(index, record, "is of a format that cannot be written as map elements");
    return 0;
  }
  uint32_t count = 0;
  uint16_t format = 0;
  kolmxml::FrameworkPtr entries = DecodeSubtable(font, index, count, format, usn);
  if (usn->code != 0) return 1;
  if (!entries) {
    WarnLeftOut(index, record, "maps nothing or cannot be read");
    return 0;
  }
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  uint32_t script = 0, language = 0;
  uint32_t platform = KolmGetFontEncoding(font, index, &script, &language, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return 1;
  if (!WriteSubtableStart(index - 1, format, platform, script, language, usn)) return 1;
  MapLineOptions options;
  options.charNames = gIncludeUnicodeNames &&
                      (platform - 1 == kPlatformUnicode ||
                       (platform - 1 == kPlatformMicrosoft && (script - 1 == 1 || script - 1 == 10)));
  options.names = names;
  if (!WriteMapLines(reinterpret_cast<const KolmCGEntry*>(entries.get()), count, options, usn)) {
    return 1;
  }
  return Write("\t</cmapSubtable>\n", usn) ? 0 : 1;
}

// The font's glyph names (-p); null when there is no 'post' or it holds no names.
bool LoadGlyphNames(KmemHandle font, kolmxml::GlyphNameTable& names, USNBlock* usn) {
  if (!gIncludePSNames) return true;
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  names.Open(font, usn);
  return !kolmxml::FrameworkCallFailed(usn);
}

const kolmxml::GlyphNameTable* NamingTable(const kolmxml::GlyphNameTable& names) {
  return names.HoldsNames() ? &names : nullptr;
}

}  // namespace

void ProcessCMAPDump(KmemHandle font, USNBlock* usn) {
  if (usn->code != 0) return;
  // The 'cmap' document is 8-bit text whatever -U says.
  if (OutputXMLDeclaration(false) != 0 || kolmxml::OutputLines(kCmapDTD) != 0) {
    return Fail(usn, ToolCode::kFileIO, __LINE__);
  }
  OutputHeaderComment(gOutputFile);
  kolmxml::FrameworkPtr table;
  std::vector<EncodingRecord> records;
  if (!LoadEncodingRecords(font, table, records, usn)) return;
  kolmxml::GlyphNameTable names;
  if (!LoadGlyphNames(font, names, usn)) return;
  if (!Write("<cmapTable versionMajor=\"1\" versionMinor=\"0\">\n", usn)) return;
  for (uint32_t index = 1; index <= records.size(); ++index) {
    if (DumpCMAPSubtable(font, index, records[index - 1], NamingTable(names), usn) != 0) return;
  }
  Write("</cmapTable>\n\n", usn);
}

// ---- fuse ----

namespace {

struct OpenSubtable {
  uint32_t platform = 0;  // sfnt value + 1
  uint32_t script = 0;    // sfnt value + 1
  uint32_t language = 0;  // raw
  std::vector<KolmCGEntry> entries;
};

// A font of nothing but the 'cmap' being built: the subtables are merged here as the document is
// read, and the fused font changes once, when the whole document has been read without failure.
class BuiltCmap {
 public:
  BuiltCmap() = default;
  BuiltCmap(const BuiltCmap&) = delete;
  BuiltCmap& operator=(const BuiltCmap&) = delete;
  ~BuiltCmap() {
    USNBlock scratch;
    ClearUSN(&scratch);
    if (font_ != nullptr) KolmDisposeFont(font_, 0, &scratch);
  }

  bool Open(USNBlock* usn) {
    KmemHandle data = nullptr;
    kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
    font_ = KolmNewEmptyFont(&data, usn);
    data_.reset(data);
    return !kolmxml::FrameworkCallFailed(usn);
  }
  KmemHandle font() const { return font_; }

 private:
  FrameworkHandle data_;  // the empty font's bytes, which the font does not own
  KmemHandle font_ = nullptr;
};

struct CMAPFuseState {
  explicit CMAPFuseState(KmemHandle fused) : glyphs(fused) {}
  uint32_t glyphCount = 0;
  BuiltCmap built;
  OpenSubtable subtable;
  kolmxml::GlyphReferenceReader glyphs;  // one name lookup for the whole fuse
};

void Trace(int depth, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Trace(int depth, const char* format, ...) {
  if (!gVerbose) return;
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof(text), format, arguments);
  va_end(arguments);
  kolmxml::PrintDiagnostic(std::string(static_cast<size_t>(depth), '\t') + text);
}

// A character code: hexadecimal, at most the last Unicode scalar; false (reported) otherwise.
bool GetCodeAttribute(const xmlNode* element, const form::Attribute& attribute, uint32_t& value,
                      USNBlock* usn) {
  value = static_cast<uint32_t>(kolmxml::GetFormValue(element, attribute, usn));
  return usn->code == 0;
}

// The glyph of a map or rangeMap element, which must lie below the font's glyph count.
bool GetMappedGlyph(const xmlNode* element, CMAPFuseState& state, uint16_t& glyph,
                    USNBlock* usn) {
  glyph = state.glyphs.Read(element, usn);
  if (usn->code != 0) return false;
  if (glyph >= state.glyphCount) {
    Fail(usn, kolmxml::ToolCode::kGlyphTooLarge, __LINE__,
         kolmxml::GlyphPastCountText(element, glyph, state.glyphCount));
    return false;
  }
  return true;
}

bool AppendEntry(OpenSubtable& subtable, uint32_t code, uint16_t glyph, USNBlock* usn) {
  try {
    subtable.entries.push_back(KolmCGEntry{code, glyph});
  } catch (const std::bad_alloc&) {
    Fail(usn, ToolCode::kNoMemory, __LINE__);
    return false;
  }
  return true;
}

void ParseMapElement(const xmlNode* element, CMAPFuseState& state, int depth, USNBlock* usn) {
  uint32_t code = 0;
  if (!GetCodeAttribute(element, form::AttributeOf(kMapForm, "charValue"), code, usn)) return;
  if (code == 0xFFFF) return;  // never a character
  uint16_t glyph = 0;
  if (!GetMappedGlyph(element, state, glyph, usn)) return;
  Trace(depth, "0x%04X => %d (glyph %zu of a maximum %zu)\n", code, glyph,
        state.subtable.entries.size(), state.subtable.entries.capacity());
  AppendEntry(state.subtable, code, glyph, usn);
}

void ParseRangeMapElement(const xmlNode* element, CMAPFuseState& state, int depth,
                          USNBlock* usn) {
  uint32_t start = 0, end = 0;
  if (!GetCodeAttribute(element, form::AttributeOf(kRangeMapForm, "startCharValue"), start, usn) ||
      !GetCodeAttribute(element, form::AttributeOf(kRangeMapForm, "endCharValue"), end, usn)) {
    return;
  }
  // (Both ends lie within Unicode, so that a stray end value cannot exhaust memory.)
  if (start > end) {
    return Fail(usn, ToolCode::kXMLParse, __LINE__, Hex4(start) + " - " + Hex4(end));
  }
  uint16_t glyph = 0;
  if (!GetMappedGlyph(element, state, glyph, usn)) return;
  Trace(depth, "0x%04X - 0x%04X => %d\n", start, end, glyph);
  for (uint64_t code = start; code <= end; ++code) {
    Trace(depth + 1, "0x%04X => %d (glyph %zu of a max %zu)\n", static_cast<uint32_t>(code), glyph,
          state.subtable.entries.size(), state.subtable.entries.capacity());
    if (!AppendEntry(state.subtable, static_cast<uint32_t>(code), glyph, usn)) return;
  }
}

// The first code that occurs twice in the sorted entries; false when every code is distinct.
bool FindDuplicate(const std::vector<KolmCGEntry>& entries, uint32_t& code) {
  for (size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].charCode == entries[i - 1].charCode) {
      code = entries[i].charCode;
      return true;
    }
  }
  return false;
}

// The width KolmMakeOptimalCMAP builds for a subtable that is not Microsoft's; -1 (reported) when
// the codes fit no format of the platform.
int32_t SubtableWidth(OpenSubtable& subtable, uint8_t maxBytes, USNBlock* usn) {
  uint32_t count = static_cast<uint32_t>(subtable.entries.size());
  KolmCGEntry* entries = subtable.entries.data();
  switch (subtable.platform - 1) {
    case kPlatformUnicode:
      if (maxBytes < 4) return 2;
      if (KolmIsValidUTF16Data(count, entries, usn)) {
        KolmPairedSurrogatesToUnicodeScalars(count, entries, usn);
      } else if (!KolmIsValidUTF32Data(count, entries, usn) && usn->code == 0) {
        Fail(usn, kolmxml::ToolCode::kCmapSubtable, __LINE__);
        return -1;
      }
      return kolmxml::FrameworkCallFailed(usn) ? -1 : 4;
    case kPlatformMacintosh: {
      uint32_t script = subtable.script - 1;
      if (script == 1 || script == 2 || script == 3 || script == 25) return 1;
      // Format 0 holds the codes up to 0xFF only; wider codes are kept in a wider format.
      if (maxBytes == 1) return 0;
      return maxBytes == 4 ? 3 : 2;
    }
    default:
      return maxBytes == 4 ? 3 : 2;
  }
}

FrameworkHandle BuildSubtable(OpenSubtable& subtable, USNBlock* usn) {
  uint32_t count = static_cast<uint32_t>(subtable.entries.size());
  KolmCGEntry* entries = subtable.entries.data();
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  uint8_t maxBytes = KolmGetMaximumCharByteCount(count, entries, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return nullptr;
  uint32_t language = subtable.language & 0xFFFF;
  FrameworkHandle built;
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  if (subtable.platform - 1 == kPlatformMicrosoft) {
    built.reset(maxBytes < 3 ? KolmMakeFormat4MappingTable(count, entries, language, usn)
                             : KolmMakeFormat12MappingTable(count, entries, language, usn));
  } else {
    int32_t width = SubtableWidth(subtable, maxBytes, usn);
    if (width < 0) return nullptr;
    kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
    built.reset(KolmMakeOptimalCMAP(count, entries, language, static_cast<uint32_t>(width), usn));
  }
  if (kolmxml::FrameworkCallFailed(usn)) return nullptr;
  return built;
}

// Puts a subtable into the table in place of any with the same platform, encoding and language.
// The placeholder keeps the deletion from matching every subtable, which the framework refuses.
bool MergeSubtable(KmemHandle font, KmemHandle built, uint32_t platform, uint32_t script,
                   uint32_t language, USNBlock* usn) {
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  KolmAddBogusMap(font, usn);
  uint32_t matches = 0;
  KolmDeleteMapping(font, platform, script, language, 0, &matches, usn);
  KolmMergeNewCMap(font, built, platform, script, usn);
  KolmDeleteBogusMap(font, usn);
  return !kolmxml::FrameworkCallFailed(usn);
}

void StoreCMAPSubtable(CMAPFuseState& state, USNBlock* usn) {
  OpenSubtable& subtable = state.subtable;
  std::stable_sort(subtable.entries.begin(), subtable.entries.end(),
                   [](const KolmCGEntry& a, const KolmCGEntry& b) {
                     return uint32_t{a.charCode} < uint32_t{b.charCode};
                   });
  uint32_t duplicate = 0;
  if (FindDuplicate(subtable.entries, duplicate)) {
    kolmxml::PrintDiagnostic("##### Duplicate 'cmap' entry for character " + Hex4(duplicate) +
                             "\n");
    return Fail(usn, kolmxml::ToolCode::kDuplicateEntries, __LINE__);
  }
  FrameworkHandle built = BuildSubtable(subtable, usn);
  if (!built) return;
  MergeSubtable(state.built.font(), built.get(), subtable.platform, subtable.script,
                subtable.language & 0xFFFF, usn);
  subtable.entries = {};
}

// An ID attribute of a cmapSubtable, as the framework codes take it (the value + 1).
uint32_t GetIDCode(const xmlNode* element, const char* name, USNBlock* usn) {
  return static_cast<uint32_t>(
             kolmxml::GetFormValue(element, form::AttributeOf(kSubtableForm, name), usn)) + 1;
}

void ParseSubtableChildren(const xmlNode* element, CMAPFuseState& state, int depth,
                           USNBlock* usn) {
  for (const xmlNode* child = element->children; child != nullptr && usn->code == 0;
       child = child->next) {
    if (kolmxml::IsIgnorableNode(child)) continue;
    kolmxml::TraceNodeName(child, depth);
    if (child->type == XML_ELEMENT_NODE && kolmxml::NodeNameIs(child, "map")) {
      ParseMapElement(child, state, depth, usn);
    } else if (child->type == XML_ELEMENT_NODE && kolmxml::NodeNameIs(child, "rangeMap")) {
      ParseRangeMapElement(child, state, depth, usn);
    } else {
      Fail(usn, ToolCode::kXMLBadToken, __LINE__, kolmxml::NodeName(child));
    }
  }
}

void ParseSubtableElement(const xmlNode* element, CMAPFuseState& state, int depth,
                          USNBlock* usn) {
  if (element->children == nullptr) return Fail(usn, ToolCode::kXMLParse, __LINE__, "cmapSubtable");
  OpenSubtable& subtable = state.subtable;
  subtable.platform = GetIDCode(element, "platformID", usn);
  subtable.script = GetIDCode(element, "scriptID", usn);
  int32_t language = static_cast<int32_t>(
      kolmxml::GetFormValue(element, form::AttributeOf(kSubtableForm, "languageID"), usn));
  if (usn->code != 0) return;
  subtable.language = static_cast<uint32_t>(language) + 1;
  subtable.entries.clear();
  subtable.entries.reserve(xmlChildElementCount(const_cast<xmlNode*>(element)));
  ParseSubtableChildren(element, state, depth + 1, usn);
  if (usn->code == 0) StoreCMAPSubtable(state, usn);
}

// The subtables of the font that no document can describe, put into the table being built before
// the document's own, so that a document subtable of the same IDs still replaces one.
bool KeepUndescribedSubtables(KmemHandle built, const std::vector<EncodingRecord>& records,
                              USNBlock* usn) {
  for (const EncodingRecord& record : records) {
    if (IsDecodableFormat(record.format)) continue;
    char warning[256];
    if (record.bytes.size() == 0) {
      std::snprintf(warning, sizeof(warning),
                    "##### WARNING:  the font's format %u 'cmap' subtable (platformID %u, "
                    "scriptID %u) cannot be read and is dropped\n",
                    record.format, record.platform, record.encoding);
      kolmxml::PrintDiagnostic(warning);
      continue;
    }
    std::snprintf(warning, sizeof(warning),
                  "##### WARNING:  the font's format %u 'cmap' subtable (platformID %u, scriptID "
                  "%u) cannot be described by the document and is kept as it is\n",
                  record.format, record.platform, record.encoding);
    kolmxml::PrintDiagnostic(warning);
    kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
    FrameworkHandle copy(KmemNewHandle(static_cast<uint32_t>(record.bytes.size()), usn));
    if (kolmxml::FrameworkCallFailed(usn)) return false;
    std::memcpy(*copy, record.bytes.data(), record.bytes.size());
    KolmMergeNewCMap(built, copy.get(), record.platform + 1u, record.encoding + 1u, usn);
    if (kolmxml::FrameworkCallFailed(usn)) return false;
  }
  return true;
}

// The fuse takes the document one cmapSubtable at a time and merges each into a table of its own;
// the font's 'cmap' is replaced once, when the whole document has been read. What a walk of the
// whole tree would print before the first subtable (the glyph count, the font's subtables, their
// warnings) is done at the first child with its lines held, and shown at Finish in its place.
class CmapStream : public kolmxml::TableStream {
 public:
  explicit CmapStream(KmemHandle font) : state_(font) {}

  void Child(KmemHandle font, const xmlNode* child, int depth, USNBlock* usn) override {
    if (child->type == XML_ELEMENT_NODE) ++elements_;
    if (kolmxml::IsIgnorableNode(child) || usn->code != 0 || !Start(font)) return;
    kolmxml::TraceNodeName(child, depth);
    if (child->type == XML_ELEMENT_NODE && kolmxml::NodeNameIs(child, "cmapSubtable")) {
      ParseSubtableElement(child, state_, depth, usn);
    } else {
      Fail(usn, ToolCode::kXMLBadToken, __LINE__, kolmxml::NodeName(child));
    }
  }

  void Finish(KmemHandle font, const xmlNode*, int depth, const kolmxml::StreamedFailure& children,
              USNBlock* usn) override {
    if (usn->code != 0) return;
    Start(font);
    if (start_.Report(usn)) return;
    Trace(depth, "\t%zu children\n", elements_);
    if (children.Report(usn)) return;
    // The built table replaces the font's. A document that leaves it no subtable would leave the
    // font a 'cmap' (or none) that font readers refuse: the fuse fails and the font stays.
    kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
    uint32_t length = 0;
    kolmxml::FrameworkPtr table(KolmGetFontTablePtr(state_.built.font(), kolm::tag::cmap, &length, usn));
    if (kolmxml::FrameworkCallFailed(usn)) return;
    const auto* bytes = static_cast<const uint8_t*>(table.get());
    if (!table || length < 4 || (bytes[2] == 0 && bytes[3] == 0)) {
      return Fail(usn, ToolCode::kXMLParse, __LINE__,
                  "the document holds no cmapSubtable; a 'cmap' without subtables is refused by "
                  "font readers, so the font is left as it was");
    }
    KolmDeleteFontTable(font, 0, kolm::tag::cmap, nullptr, usn);
    KolmSetFontTable(font, 0, kolm::tag::cmap, length, table.get(), nullptr, usn);
    kolmxml::FrameworkCallFailed(usn);
  }

 private:
  // The start of the fuse, run once with its lines held; true when it succeeded.
  bool Start(KmemHandle font) {
    if (!started_) {
      started_ = true;
      ClearUSN(&start_.status);
      kolmxml::DeferredReports held;
      Begin(font, &start_.status);
      start_.report = held.Stop();
    }
    return start_.status.code == 0;
  }

  void Begin(KmemHandle font, USNBlock* usn) {
    kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
    state_.glyphCount = KolmCountFontGlyphs(font, usn);
    if (kolmxml::FrameworkCallFailed(usn)) return;
    kolmxml::FrameworkPtr table;
    std::vector<EncodingRecord> records;
    if (!LoadEncodingRecords(font, table, records, usn) || !state_.built.Open(usn)) return;
    KeepUndescribedSubtables(state_.built.font(), records, usn);
  }

  CMAPFuseState state_;
  bool started_ = false;
  kolmxml::StreamedFailure start_;
  size_t elements_ = 0;  // the root's element children, as a trace counts them
};

const kolmxml::TableRegistration kCmapRegistration(kolm::tag::cmap, ProcessCMAPDump,
                                                   ProcessCMAPFuse, &kCmapForm);

}  // namespace

void ProcessCMAPFuse(KmemHandle font, USNBlock* usn) {
  CmapStream stream(font);
  kolmxml::StreamGlyphDocument(font, kCmapForm, stream, usn);
}
