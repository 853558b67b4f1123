// The XML ADD file.
#include "GlyphAddList.h"

#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DatabaseLookup.h"
#include "GlyphAddListDTD.h"
#include "KolmInspectErrors.h"
#include "KolmInspectExceptions.h"
#include "KolmInspectSettings.h"
#include "TableDocuments.h"
#include "XmlWriter.h"

namespace kolminspect {
namespace {

// Writes an XML list of composite glyphs to add to a font. WriteGlyphAddList puts out the head,
// then the new glyphs of the analysis, then the glyph-piece database entries that the font can
// build. One WrittenGlyphs set runs through both parts, so database entries give way to names and
// characters already taken. The helpers for database entries report framework failures by
// throwing; WriteGlyphAddList catches these and hands the code back through its USNBlock. A
// failure ends the output at once, before the closing root tag.
constexpr size_t kFrameworkNameSize = 256;
constexpr char kSmallSuffix[] = ".small";
// The first bound is inside the private-use range and the end is just past it.
constexpr uint32_t kPrivateUseFirst = 0xE000, kPrivateUseEnd = 0xF900;
// The planes above this value are private use as well.
constexpr uint32_t kLastUnicodeValue = 0xEFFFF;

// The start of every list: the declaration, the document type and the root's start tag.
std::string ListHead() {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
                     "<!DOCTYPE glyphAddList [\n") +
         kolm::xml::kGlyphAddListDeclarations + "]>\n\n<glyphAddList>\n";
}

void Put(FILE* stream, const std::string& text) { std::fputs(text.c_str(), stream); }
std::string Escaped(const std::string& text) { return kolm::xml::Escaped(text); }
// Comments carry the names as text, escaped as element content is.
std::string CommentEscaped(const std::string& text) { return kolm::xml::EscapedContent(text); }

// Pads to four digits but does not cut longer values: 0x41 gives 0041 and 0x1F600 gives 1F600.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04" PRIX32, value);
  return text;
}

// The status is mapped before the throw, so the exception carries the mapped code. Callers rely on
// this not returning and use their results right after the check.
[[noreturn]] void ThrowFramework(USNBlock* usn) {
  MapFrameworkStatus(usn);
  throw TKolmInspectKolmException(usn);
}

// The framework's name of a character; throws when it has none to give.
std::string NameOrThrow(uint32_t character) {
  USNBlock usn;
  ClearUSN(&usn);
  char name[kFrameworkNameSize] = {};
  KolmGetUnicodeScalarName(character, name, &usn);
  if (usn.code != 0) {
    Trace("TFontAnalysis::OutputNewGlyphData() found an error (%d) getting the glyph name for %d\n",
          int(usn.code), int(character));
    ThrowFramework(&usn);
  }
  return name;
}

// Also asked about private-use values, for which NameOrThrow is not called.
std::string StandardName(uint32_t value) {
  USNBlock usn;
  ClearUSN(&usn);
  char name[kFrameworkNameSize] = {};
  KolmStandardGlyphNameForUnicode(value, name, &usn);
  if (usn.code != 0) ThrowFramework(&usn);
  return name;
}

bool IsUnicodeValue(uint32_t value) {
  // 0xE000 and 0xF8FF are refused, 0xF900 is accepted and 0xF0000 is refused again. Refused values
  // are written without a character name or a Unicode attribute.
  return value < kPrivateUseFirst || (value >= kPrivateUseEnd && value <= kLastUnicodeValue);
}

bool Has(const KolmPlistValue* dictionary, const char* key) {
  // Flags in the database count by being present; a key stored with a false value still switches
  // its attribute on.
  return PlistLookup(dictionary, key) != nullptr;
}

// An integer given as an integer or as text.
long IntegerOf(const KolmPlistValue* value, long absent) {
  // The default stands in only for a missing value or one of another kind. Text without a leading
  // number gives 0, and a real loses its fraction, so 2.9 becomes 2.
  if (!value) return absent;
  if (value->kind == kKolmPlistInteger) return long(value->integer);
  if (value->kind == kKolmPlistReal) return long(value->real);
  if (const char* text = PlistString(value)) return std::strtol(text, nullptr, 10);
  return absent;
}

// A real given as a real, an integer or text.
double RealOf(const KolmPlistValue* value, double absent) {
  if (!value) return absent;
  if (value->kind == kKolmPlistReal) return value->real;
  if (value->kind == kKolmPlistInteger) return double(value->integer);
  if (const char* text = PlistString(value)) return std::strtod(text, nullptr);
  return absent;
}

const KolmPlistValue* Pieces(const KolmPlistValue* entry) {
  const KolmPlistValue* pieces = PlistLookup(entry, "pieces");
  return pieces && pieces->kind == kKolmPlistArray ? pieces : nullptr;
}

// The suffix a piece takes in the small form of its entry: ".small" where it has such a form.
const char* PieceSuffix(TFontAnalysis& analysis, const KolmPlistValue* piece, bool small) {
  // A piece without a small form is used in its plain form. HasEveryPiece and OutputNewGlyphData
  // both ask here, so the glyph that was checked is the glyph that is written.
  return small && analysis.VirtualCharacterExists(piece, kSmallSuffix) ? kSmallSuffix : nullptr;
}

bool HasEveryPiece(TFontAnalysis& analysis, const KolmPlistValue* entry, bool small) {
  const KolmPlistValue* pieces = Pieces(entry);
  // A missing piece list fails, while an empty one passes the loop below.
  if (!pieces) return false;
  for (uint32_t i = 0; i < pieces->count; ++i) {
    const KolmPlistValue* piece = &pieces->items[i];
    if (!analysis.HasGlyphForEntry(piece, PieceSuffix(analysis, piece, small))) return false;
  }
  return true;
}

void WritePieceGlyph(TFontAnalysis& analysis, FILE* stream, const KolmPlistValue* piece,
                     const char* suffix) {
  if (!Has(piece, "vChar")) return;
  uint32_t value = analysis.GetPieceCharacter(piece, suffix);
  // A piece that stands for no character is left out, and the remaining pieces are still written.
  if (value == kNoCharacter) return;
  std::string text;
  if (IsUnicodeValue(value)) {
    text += "\t\t<!-- U+" + Hex(value) + " " + CommentEscaped(NameOrThrow(value)) + ", '" +
            CommentEscaped(StandardName(value)) + "' -->\n";
  }
  text += "\t\t<pieceGlyph glyphRefID=\"" + Escaped(analysis.GetValueGlyphName(value)) + "\"";
  if (Has(piece, "linkToPrior")) text += " linkToPrior=\"yes\"";
  if (Has(piece, "addGap")) text += " addGap=\"yes\"";
  if (const KolmPlistValue* relative = PlistLookup(piece, "relativeComponent"))
    text += " relativeComponent=\"" + std::to_string(IntegerOf(relative, 0)) + "\"";
  long x = IntegerOf(PlistLookup(piece, "X"), 0);
  // A negative X is a marker and not a coordinate, so database entries cannot place a piece to the
  // left of the origin.
  if (x < 0) {
    // Placed after its own glyph: at the glyph's advance width, in font units.
    USNBlock usn;
    ClearUSN(&usn);
    KolmFixed advance = analysis.GetAdvanceForValue(value, &usn);
    if (usn.code != 0) ThrowFramework(&usn);
    // The advance is a 16.16 fixed number and the shift drops its fraction: 0x02008000, which is
    // 512.5, gives 512.
    x = advance >> 16;
  }
  text += ">\n\t\t\t<position X=\"" + std::to_string(x) + "\" Y=\"" +
          std::to_string(IntegerOf(PlistLookup(piece, "Y"), 0)) + "\"";
  if (Has(piece, "useZones")) text += " useZones=\"yes\"";
  text += " />\n";
  double xScale = RealOf(PlistLookup(piece, "XScale"), 1.0);
  double yScale = RealOf(PlistLookup(piece, "YScale"), 1.0);
  // Without a scale element the piece keeps its size. Equal factors share one value, so 0.5 and
  // 0.5 become a doubleScale, while 0.5 and 1.0 need a scalePair.
  if (xScale != 1.0 || yScale != 1.0) {
    char scale[128];
    if (xScale == yScale)
      std::snprintf(scale, sizeof scale, "\t\t\t\t<doubleScale value=\"%e\" />\n", xScale);
    else
      std::snprintf(scale, sizeof scale, "\t\t\t\t<scalePair X=\"%e\" Y=\"%e\" />\n", xScale, yScale);
    text += "\t\t\t<scale>\n\n";
    text += scale;
    text += "\t\t\t</scale>\n";
  }
  text += "\t\t</pieceGlyph>\n";
  // Written in one go at the end, so a throw from a name or advance lookup above leaves no partial
  // pieceGlyph element.
  Put(stream, text);
}

void OutputNewGlyphData(TFontAnalysis& analysis, FILE* stream, const KolmPlistValue* entry,
                        bool small, WrittenGlyphs& written) {
  // The suffix applies to the entry as a whole; the caller has already made sure that the small
  // form exists.
  const char* suffix = small ? kSmallSuffix : nullptr;
  uint32_t value = analysis.GetPieceCharacter(entry, suffix);
  if (value == kNoCharacter) return;
  // One name per glyph and one glyph per character: an entry whose name a glyph of the font (or
  // one written before) has, or whose character one written before has, is left out.
  const std::string name = StandardName(value);
  // The insertions both test and record: second is false when the value was there before. They run
  // in order and stop at the first clash, so a name the font already has is not recorded.
  if (analysis.GlyphNameExists(name) || !written.names.insert(name).second ||
      !written.characters.insert(value).second)
    return;
  std::string text;
  bool unicode = IsUnicodeValue(value);
  if (unicode) text += "\t<!-- U+" + Hex(value) + " " + CommentEscaped(NameOrThrow(value)) + " -->\n";
  text += "\t<newGlyph name=\"" + Escaped(name) + "\"";
  if (unicode) text += " Unicode=\"U+" + Hex(value) + "\"";
  if (Has(entry, "useClusterAdvance")) text += " useClusterAdvance=\"yes\"";
  if (Has(entry, "zeroSidebearings")) text += " zeroSidebearings=\"yes\"";
  if (const char* width = PlistString(PlistLookup(entry, "forceAdvanceWidth")); width &&
      std::strlen(width) <= 127) {
    // The text is a character value in hexadecimal, not a width: "0020" is read as 32, and the
    // attribute names the glyph for that value. Text over 127 characters drops the attribute.
    uint32_t widthValue = uint32_t(std::strtoul(width, nullptr, 16));
    text += " forceAdvanceWidth=\"" + Escaped(analysis.GetValueGlyphName(widthValue)) + "\"";
  }
  text += ">\n";
  // The start tag has to go out here because WritePieceGlyph writes straight to the stream.
  Put(stream, text);
  if (const KolmPlistValue* pieces = Pieces(entry)) {
    for (uint32_t i = 0; i < pieces->count; ++i) {
      const KolmPlistValue* piece = &pieces->items[i];
      WritePieceGlyph(analysis, stream, piece, PieceSuffix(analysis, piece, small));
    }
  }
  Put(stream, "\t</newGlyph>\n\n");
}

// The glyph a new glyph copies, as the add list names it.
std::string PieceReference(TFontAnalysis& analysis, const TGlyphData& record, USNBlock* usn) {
  // A font without glyph names is referred to by glyph number. With names, a record that has no
  // glyph of its own is referred to by the record's name.
  if (!analysis.HasPostGlyphNames()) return std::to_string(record.GetGlyph());
  if (record.GetGlyph() == kNoGlyph) return record.GetName();
  // The names read once for the whole font; the table is walked only for a name they lack.
  if (const std::string* name = analysis.PostName(record.GetGlyph())) return *name;
  char name[kFrameworkNameSize] = {};
  // A failure here is left in usn for the caller to test before it uses the returned name.
  KolmFindPSGlyphNameFromTable(analysis.GetPostTable(), record.GetGlyph(), name, usn);
  return name;
}

}  // namespace

void WriteXMLEscapedText(FILE* stream, const char* text) {
  // Null text writes nothing.
  Put(stream, CommentEscaped(text ? text : ""));
}

void WriteXMLEscapedChar(FILE* stream, char c) {
  // A null entity means the character can stand as it is.
  const char* entity = kolm::xml::EntityFor(c);
  if (entity) std::fputs(entity, stream);
  else std::fputc(c, stream);
}

void WritePieceDatabaseEntry(TFontAnalysis& analysis, FILE* stream, const KolmPlistValue* entry,
                             WrittenGlyphs& written) {
  if (!entry || entry->kind != kKolmPlistDictionary) return;
  // The two forms are judged separately, so a font that has the plain character can still be given
  // the small one, and the other way round.
  if (!analysis.HasGlyphForEntry(entry, nullptr) && HasEveryPiece(analysis, entry, false))
    OutputNewGlyphData(analysis, stream, entry, false, written);
  if (analysis.VirtualCharacterExists(entry, kSmallSuffix) &&
      !analysis.HasGlyphForEntry(entry, kSmallSuffix) && HasEveryPiece(analysis, entry, true))
    OutputNewGlyphData(analysis, stream, entry, true, written);
}

void WriteGlyphAddList(TFontAnalysis& analysis, FILE* stream, USNBlock* usn) {
  const KolmPlistValue* pieces = KolmGetGlyphPieceDatabase(usn);
  // Tested before anything is written, so a database that cannot be had leaves the stream
  // untouched.
  if (usn->code != 0) {
    MapFrameworkStatus(usn);
    ReportError(usn);
    return;
  }
  WriteGlyphAddList(analysis, stream, pieces, usn);
}

void WriteGlyphAddList(TFontAnalysis& analysis, FILE* stream, const KolmPlistValue* pieces,
                       USNBlock* usn) {
  // The code in usn must be 0 on entry: PieceReference can return without touching it, and the
  // test after that call would take an old code for a new failure.
  Put(stream, ListHead());
  WrittenGlyphs written;
  for (uint32_t i = 0; i < analysis.CountNewGlyphs(); ++i) {
    TGlyphData record = analysis.GetNewGlyph(i);
    // Recorded without a test, since the analysis's own glyphs are all written; only the later
    // database entries are checked against them.
    written.names.insert(record.GetName());
    if (record.GetUnicode() != kNoCharacter) written.characters.insert(record.GetUnicode());
    std::string text = "\t<newGlyph name=\"" + Escaped(record.GetName()) + "\" ";
    if (record.GetUnicode() != kNoCharacter) {
      std::string name = CharacterName(record.GetUnicode(), usn);
      // The glyph's text is still in memory here, so the stream ends after the last complete
      // glyph.
      if (usn->code != 0) {
        ReportError(usn);
        return;
      }
      text += "Unicode=\"U+" + Hex(record.GetUnicode()) + "\" >\t<!-- " + CommentEscaped(name) + "-->\n";
    } else {
      text += ">\n";
    }
    std::string reference = PieceReference(analysis, record, usn);
    if (usn->code != 0) {
      MapFrameworkStatus(usn);
      ReportError(usn);
      return;
    }
    text += "\t\t<pieceGlyph glyphRefID=\"" + Escaped(reference) + "\">\n";
    if (record.GetMirrorFlag()) {
      // Mirroring by the X scale of -1 flips the glyph across the origin, and the offset moves it
      // back into place. Adding 0x8000 rounds to the nearest unit, so 512.5 gives 513; the 64-bit
      // type keeps that sum from overflowing.
      text += "\t\t\t<position X=\"" + std::to_string((int64_t(record.GetOffset()) + 0x8000) >> 16) +
              "\" Y=\"0\" />\n\t\t\t<scale>\n\t\t\t\t<scalePair X=\"-1.0\" Y=\"1.0\" />\n"
              "\t\t\t</scale>\n";
    } else {
      text += "\t\t\t<position X=\"0\" Y=\"0\" />\n";
    }
    text += "\t\t</pieceGlyph>\n\t</newGlyph>\n";
    Put(stream, text);
  }
  Put(stream, "\n\t<!-- Unicode characters which can be made using other characters and pieces -->\n\n");
  // Without an array the section keeps its heading comment and stays empty.
  if (pieces && pieces->kind == kKolmPlistArray) {
    // The entry writers throw, while this function reports through usn, so the exception is turned
    // into a code here.
    try {
      for (uint32_t i = 0; i < pieces->count; ++i)
        WritePieceDatabaseEntry(analysis, stream, &pieces->items[i], written);
    } catch (const TKolmInspectKolmException& failure) {
      const USNBlock& inner = failure.GetUSN();
      // The file name is printed with a measured length because it may fill its array without a
      // terminating zero.
      std::fprintf(stderr, "##### ERROR, exception caught:  %d, on line %d of file %.*s\n",
                   int(failure.GetErrorCode()), int(inner.sourceLine),
                   int(strnlen(inner.sourceFile, sizeof(inner.sourceFile))), inner.sourceFile);
      usn->code = failure.GetErrorCode();
      MapFrameworkStatus(usn);
      ReportError(usn);
      return;
    }
  }
  Put(stream, "</glyphAddList>\n");
}

}  // namespace kolminspect
