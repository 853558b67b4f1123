// The table XML documents and the report header.
#include "TableDocuments.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "DatabaseLookup.h"
#include "KolmInspectErrors.h"
#include "KolmInspectExceptions.h"
#include "KolmInspectSettings.h"
#include "KolmVersion.h"
#include "ToolUtilities.h"
#include "Tables/KolmUnicodeSubtables.h"
#include "XmlWriter.h"

namespace kolminspect {
namespace {

constexpr size_t kFrameworkNameSize = 256;
constexpr size_t kPostHeaderSize = 32;
constexpr uint32_t kLargestCmapValue = 0xEFFFF;
constexpr size_t kMaxGroupNameBytes = 255;
constexpr uint16_t kUnicodePlatform = 0, kMacintoshPlatform = 1, kMicrosoftPlatform = 3;
constexpr uint16_t kUnicodeBMP = 3;
constexpr uint32_t kFirstSurrogate = 0xD800, kLastSurrogate = 0xDFFF, kLastScalar = 0x10FFFF;

// Each list ends with a null line.
constexpr const char* kCmapDTD[] = {
    "<!ELEMENT cmapTable (cmapSubtable+)>",
    // A subtable holds one map at least; yet an empty mapping (a font without glyph names has
    // nothing for -C) is written as a subtable without maps, which the fuse refuses.
    "<!ELEMENT cmapSubtable (map+)>",
    "<!ELEMENT map EMPTY>",
    "<!ATTLIST cmapSubtable encodingID CDATA #REQUIRED",
    "\tformat CDATA #REQUIRED",
    "\tplatformID CDATA #REQUIRED",
    "\tplatformName CDATA #IMPLIED",
    "\tscriptID CDATA #REQUIRED",
    "\tscriptName CDATA #IMPLIED",
    "\tlanguageID CDATA #REQUIRED",
    "\tlanguageName CDATA #IMPLIED",
    ">",
    "<!ATTLIST cmapTable versionMajor CDATA #IMPLIED",
    "\tversionMinor CDATA #IMPLIED",
    ">",
    "<!ATTLIST map charValue CDATA #REQUIRED",
    "\tcharName CDATA #IMPLIED",
    "\tglyphRefID CDATA #REQUIRED",
    "\tglyphName CDATA #IMPLIED",
    ">",
    nullptr,
};

constexpr const char* kPostDTD[] = {
    // One name at least; yet a version 3.0 table, which has none, is written without names
    // (the fuse takes it: it does not validate).
    "<!ELEMENT postTable (PostScriptName+)>",
    "<!ELEMENT PostScriptName EMPTY>",
    "<!ATTLIST postTable versionMajor CDATA #REQUIRED",
    "\tversionMinor CDATA #REQUIRED",
    "\titalicAngle CDATA #REQUIRED",
    "\tunderlinePosition CDATA #REQUIRED",
    "\tunderlineThickness CDATA #REQUIRED",
    "\tisFixedPitch CDATA #REQUIRED",
    "\tminMemType42 CDATA #REQUIRED",
    "\tmaxMemType42 CDATA #REQUIRED",
    "\tminMemType1 CDATA #REQUIRED",
    "\tmaxMemType1 CDATA #REQUIRED",
    ">",
    "<!ATTLIST PostScriptName glyphRefID CDATA #REQUIRED",
    "\tPostScriptIndex CDATA #IMPLIED",
    "\tNameString CDATA #REQUIRED",
    ">",
    nullptr,
};

constexpr const char* kPropDTD[] = {
    "<!ELEMENT propTable (defaultProps, (glyphProps*))>",
    "<!ELEMENT defaultProps (glyphProps)>",
    "<!ELEMENT glyphProps EMPTY>",
    "<!ATTLIST propTable version CDATA #IMPLIED",
    "\tformat CDATA #IMPLIED",
    ">",
    "<!ATTLIST glyphProps glyphRefID CDATA #REQUIRED",
    "\tglyphName CDATA #IMPLIED",
    "\tfloats CDATA #IMPLIED",
    "\thangsLeft CDATA #IMPLIED",
    "\thangsRight CDATA #IMPLIED",
    "\tmirrors CDATA #IMPLIED",
    "\tmirrorGlyphRefID CDATA #IMPLIED",
    "\tmirrorGlyphName CDATA #IMPLIED",
    "\tattachesRight CDATA #IMPLIED",
    "\tdirectionalityClass CDATA #IMPLIED",
    ">",
    nullptr,
};

constexpr const char* kZapfDTD[] = {
    "<!ELEMENT ZapfTable ((glyphInfo*), (namedGroupGroup*), (namedGlyphGroup*), (featureInfo*))>",
    "<!ELEMENT glyphInfo (fontGlyph, (unicodeList?), (universalName?), (quorlinName?), "
    "(adobeName?), (AFIIName?), (unicodeLikeName?), (CIDJapanese?), (CIDTraditionalChinese?), "
    "(CIDSimplifiedChinese?), (CIDKorean?), (versionHistoryNote?), (designerShortName?), "
    "(designerLongName?), (designerUsageNote?), (designerHistoricalNote?))>",
    "<!ELEMENT namedGlyphGroup ((fontName?), (fontGlyph+))>",
    "<!ELEMENT namedGroupGroup ((fontName?), (namedGlyphGroup+))>",
    "<!ELEMENT featureInfo ((fontGlyph+), (aatFeature*), (otFeatureTag*))>",
    "<!ELEMENT fontGlyph EMPTY>",
    "<!ELEMENT unicodeList (unicode+)>",
    "<!ELEMENT unicode EMPTY>",
    "<!ELEMENT universalName EMPTY>",
    "<!ELEMENT quorlinName EMPTY>",
    "<!ELEMENT adobeName EMPTY>",
    "<!ELEMENT AFIIName EMPTY>",
    "<!ELEMENT unicodeLikeName EMPTY>",
    "<!ELEMENT CIDJapanese EMPTY>",
    "<!ELEMENT CIDTraditionalChinese EMPTY>",
    "<!ELEMENT CIDSimplifiedChinese EMPTY>",
    "<!ELEMENT CIDKorean EMPTY>",
    "<!ELEMENT versionHistoryNote (fontName)>",
    "<!ELEMENT designerShortName (fontName)>",
    "<!ELEMENT designerLongName (fontName)>",
    "<!ELEMENT designerUsageNote (fontName)>",
    "<!ELEMENT designerHistoricalNote (fontName)>",
    "<!ELEMENT fontName EMPTY>",
    "<!ELEMENT aatFeature EMPTY>",
    "<!ELEMENT otFeatureTag EMPTY>",
    "<!ATTLIST ZapfTable  version CDATA  #REQUIRED >",
    "<!ATTLIST unicode  value    CDATA  #REQUIRED",
    "\tcharName CDATA  #IMPLIED >",
    "<!ATTLIST featureInfo  context CDATA  #REQUIRED >",
    "<!ATTLIST universalName  value CDATA  #REQUIRED >",
    "<!ATTLIST quorlinName  value CDATA  #REQUIRED >",
    "<!ATTLIST adobeName  value CDATA  #REQUIRED >",
    "<!ATTLIST AFIIName  value CDATA  #REQUIRED >",
    "<!ATTLIST unicodeLikeName  value CDATA  #REQUIRED >",
    "<!ATTLIST CIDJapanese  value CDATA  #REQUIRED >",
    "<!ATTLIST CIDTraditionalChinese  value CDATA  #REQUIRED >",
    "<!ATTLIST CIDSimplifiedChinese  value CDATA  #REQUIRED >",
    "<!ATTLIST CIDKorean  value CDATA  #REQUIRED >",
    "<!ATTLIST aatFeature  type CDATA  #REQUIRED",
    "\t\t\tsetting CDATA #REQUIRED >",
    "<!ATTLIST otFeatureTag  value CDATA  #REQUIRED >",
    "<!ATTLIST fontGlyph  glyphRefID CDATA  #REQUIRED",
    "\tglyphName  CDATA  #IMPLIED >",
    "<!ATTLIST fontName  nameRefID  CDATA  #REQUIRED",
    "\tnameString CDATA  #IMPLIED >",
    "<!ATTLIST namedGroupGroup isAltForms CDATA #REQUIRED>",
    "<!ATTLIST namedGlyphGroup isAltForms CDATA #REQUIRED>",
    nullptr,
};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* text = nullptr;
  int length = vasprintf(&text, format, args);
  va_end(args);
  std::string out = length >= 0 ? std::string(text, size_t(length)) : std::string();
  std::free(text);
  return out;
}

void Put(FILE* stream, const std::string& text) { std::fputs(text.c_str(), stream); }

std::string Escaped(const std::string& text) { return kolm::xml::Escaped(text); }

// The XML declaration, the internal DTD and the report header.
void WriteFrame(FILE* stream, const char* root, const char* const* dtd) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<!DOCTYPE ";
  text += root;
  text += " [\n";
  for (const char* const* line = dtd; *line; ++line) {
    text += *line;
    text += '\n';
  }
  text += "]>\n\n";
  Put(stream, text);
  WriteReportHeader(stream);
}

// Maps a framework failure left in the block and reports it; true when there was one.
bool FrameworkFailed(USNBlock* usn) {
  if (usn->code == 0) return false;
  MapFrameworkStatus(usn);
  ReportError(usn);
  return true;
}

// ---- 'cmap' ----------------------------------------------------------------------------------

// A subtable of the document: the encoding record's values as the framework's dump writes them.
struct DocumentSubtable {
  uint32_t position = 0;  // in the table, from 0
  uint16_t format = 4;
  uint16_t platform = kUnicodePlatform, encoding = kUnicodeBMP;
  uint32_t language = 0;
};

const char* PlatformName(uint16_t platform) {
  switch (platform) {
    case kUnicodePlatform: return "Unicode";
    case kMacintoshPlatform: return "Macintosh";
    case kMicrosoftPlatform: return "Microsoft";
    default: return nullptr;
  }
}

void WriteSubtableOpening(FILE* stream, const DocumentSubtable& s) {
  // The fuse takes the subtable's form from its contents; the format attribute is required.
  std::string text = Format("\t<cmapSubtable encodingID=\"%" PRIu32 "\"\n\t\tformat=\"%u\"\n"
                            "\t\tplatformID = \"%u\"\n",
                            s.position, unsigned(s.format), unsigned(s.platform));
  if (const char* name = PlatformName(s.platform)) text += Format("\t\tplatformName=\"%s\"\n", name);
  text += Format("\t\tscriptID=\"%u\"\n", unsigned(s.encoding));
  if (s.platform == kUnicodePlatform && s.encoding == kUnicodeBMP)
    text += "\t\tscriptName=\"Unicode 2.0 or later\"\n";
  // The dump's language code is the subtable's less one.
  text += Format("\t\tlanguageID=\"%" PRId64 "\"\n", int64_t(s.language) - 1);
  if (s.language == 0) text += "\t\tlanguageName=\"No language\"\n";
  Put(stream, text + "\t\t>\n");
}

void WriteSubtableClosing(FILE* stream) { Put(stream, "\t</cmapSubtable>\n"); }

// One map line (with the character's name when the codes are Unicode characters); false after a
// reported failure of the character name.
bool WriteMapLine(FILE* stream, uint32_t value, uint16_t glyph, const std::string* glyphName,
                  USNBlock* usn, bool unicode = true) {
  std::string line = Format("\t\t<map charValue=\"0x%04" PRIX32 "\"", value);
  if (unicode) {
    std::string name = CharacterName(value, usn);
    if (usn->code != 0) {
      ReportError(usn);
      return false;
    }
    SanitizeAttributeText(name);
    line += " charName=\"" + Escaped(name) + "\"";
  }
  line += Format(" glyphRefID=\"%d\"", int(glyph));
  if (glyphName) line += " glyphName=\"" + Escaped(*glyphName) + "\"";
  line += " />\n";
  Put(stream, line);
  return true;
}

// ---- 'Zapf' ----------------------------------------------------------------------------------

void WriteNamedGlyphGroups(TFontAnalysis& analysis, FILE* stream, USNBlock* usn) {
  PlistArray groups = FetchBundleArray("ZapfGroups");
  if (!groups || groups->kind != kKolmPlistArray) return;
  // The first free name code, asked for when the first group with a name is written.
  std::optional<uint32_t> nameCode;
  auto nextNameCode = [&] {
    if (!nameCode) {
      nameCode = KolmNextAvailableName(analysis.GetFont(), usn);
      if (usn->code != 0) {
        MapFrameworkStatus(usn);
        throw TKolmInspectKolmException(usn);
      }
    }
    return (*nameCode)++;
  };
  for (uint32_t i = 0; i < groups->count; ++i) {
    const KolmPlistValue* glyphs = PlistLookup(&groups->items[i], "Glyphs");
    if (!glyphs || glyphs->kind != kKolmPlistArray) continue;
    std::vector<uint16_t> members;
    for (uint32_t k = 0; k < glyphs->count; ++k) {
      const char* name = PlistString(&glyphs->items[k]);
      if (!name) continue;
      uint16_t glyph = analysis.GetGlyphForValue(analysis.GetNamedCharacter(name, nullptr));
      if (glyph != kNoGlyph) members.push_back(glyph);
    }
    if (members.size() < 2) continue;
    std::string text = "\t<namedGlyphGroup isAltForms=\"no\">\n";
    const char* groupName = PlistString(PlistLookup(&groups->items[i], "Name"));
    if (groupName && std::strlen(groupName) <= kMaxGroupNameBytes) {
      text += Format("\t\t<fontName nameRefID=\"%" PRIu32 "\" nameString=\"%s\" />\n",
                     nextNameCode(), Escaped(groupName).c_str());
    }
    for (uint16_t glyph : members) {
      text += Format("\t\t<fontGlyph glyphRefID=\"%d\" glyphName=\"%s\" />\n", int(glyph),
                     Escaped(analysis.GetGlyphName(glyph)).c_str());
    }
    text += "\t</namedGlyphGroup>\n";
    Put(stream, text);
  }
}

}  // namespace

void WriteReportHeader(FILE* stream) {
  std::time_t now = std::time(nullptr);
  char date[32] = {};
  ctime_r(&now, date);
  date[24] = '\0';  // the date text without its line end
  Put(stream, Format("<!--\n\n\tData generated \t%s\n\n\tGenerated by %s, version %s\n\t%s\n-->\n\n",
                     date, gSettings.programName.c_str(), kToolVersion, KolmVersion()));
}

void SanitizeAttributeText(std::string& text) {
  for (char& c : text) {
    switch (c) {
      case '"':
      case '\'': c = '`'; break;
      case '&': c = '%'; break;
      case '<': c = '['; break;
      case '>': c = ']'; break;
      default: break;
    }
  }
}

std::string CommentText(std::string text) {
  for (size_t at; (at = text.find("--")) != std::string::npos;) text.replace(at, 2, "- -");
  if (text.ends_with('-')) text += ' ';
  return text;
}

std::string CharacterName(uint32_t character, USNBlock* usn) {
  char name[kFrameworkNameSize] = {};
  KolmGetUnicodeScalarName(character, name, usn);
  if (usn->code != 0) {
    MapFrameworkStatus(usn);
    return {};
  }
  return name;
}

TCharGlyphArray CharGlyphsWithNewGlyphs(TFontAnalysis& analysis) {
  TCharGlyphArray pairs = analysis.GetCharGlyphArray();
  uint32_t glyphCount = analysis.GetGlyphCount();
  // A new glyph without a character, or of a character already mapped, adds no pair.
  for (uint32_t i = 0; i < analysis.CountNewGlyphs(); ++i) {
    uint32_t character = analysis.GetNewGlyph(i).GetUnicode();
    uint32_t glyph = glyphCount + i;
    if (character == kNoCharacter || glyph >= kNoGlyph || pairs.FindGlyph(character) != kNoGlyph)
      continue;
    pairs.Add(TCharGlyph(character, uint16_t(glyph)));
  }
  return pairs;
}

namespace {

using Mapping = std::map<uint32_t, uint16_t>;

// The analysis's mapping as -c gives it: the font's, as the analysis left it, the proposed
// glyphs' characters and (with -n) the characters of unencoded glyphs named for them.
Mapping UpdatedMapping(TFontAnalysis& analysis) {
  Mapping mapping;
  const TCharGlyphArray pairs = CharGlyphsWithNewGlyphs(analysis);
  for (uint32_t i = 0; i < pairs.GetCount(); ++i) {
    const TCharGlyph pair = pairs.GetEntry(i);
    mapping.emplace(pair.GetCharacter(), pair.GetGlyph());
  }
  if (gSettings.newGlyphs) {
    for (uint32_t g = 0; g < analysis.GetGlyphCount(); ++g) {
      if (analysis.GetUnicodeForGlyph(uint16_t(g)) != kNoCharacter) continue;
      uint32_t value;
      if (NotationValue(analysis.GetGlyphName(uint16_t(g)), value)) mapping.emplace(value, uint16_t(g));
    }
  }
  return mapping;
}

Mapping SubtableMapping(TFontAnalysis& analysis, uint32_t index) {
  Mapping mapping;
  const TCharGlyphArray pairs(analysis.GetFont(), index);
  for (uint32_t i = 0; i < pairs.GetCount(); ++i) {
    const TCharGlyph pair = pairs.GetEntry(i);
    mapping.emplace(pair.GetCharacter(), pair.GetGlyph());
  }
  return mapping;
}

bool WriteSubtable(TFontAnalysis& analysis, FILE* stream, const DocumentSubtable& subtable,
                   const Mapping& mapping, bool unicode, USNBlock* usn) {
  WriteSubtableOpening(stream, subtable);
  const bool withNames = analysis.HasPostGlyphNames();
  for (const auto& [value, glyph] : mapping) {
    const std::string name = withNames ? analysis.GetGlyphName(glyph) : std::string();
    if (!WriteMapLine(stream, value, glyph, withNames ? &name : nullptr, usn, unicode)) return false;
  }
  WriteSubtableClosing(stream);
  return true;
}

}  // namespace

bool NotationValue(const std::string& name, uint32_t& value) {
  size_t digits;
  if (name.size() == 7 && name.starts_with("uni")) digits = 3;
  else if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u') digits = 1;
  else return false;
  value = 0;
  for (size_t i = digits; i < name.size(); ++i) {
    const char c = name[i];
    if (c >= '0' && c <= '9') value = value << 4 | uint32_t(c - '0');
    else if (c >= 'A' && c <= 'F') value = value << 4 | uint32_t(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') value = value << 4 | uint32_t(c - 'a' + 10);
    else return false;
  }
  return value <= kLastScalar && (value < kFirstSurrogate || value > kLastSurrogate);
}

void WriteUpdatedCmapXML(TFontAnalysis& analysis, FILE* stream, USNBlock* usn) {
  const Mapping updated = UpdatedMapping(analysis);
  const uint32_t sourceIndex = analysis.GetUnicodeMappingIndex();
  const Mapping source = SubtableMapping(analysis, sourceIndex);
  // What the analysis changed in the mapping it read: each Unicode subtable takes the changes it
  // can hold, so that the document keeps every subtable the font has and a fuse drops none.
  Mapping changes;
  for (const auto& [value, glyph] : updated) {
    auto found = source.find(value);
    if (found == source.end() || found->second != glyph) changes.emplace(value, glyph);
  }
  WriteFrame(stream, "cmapTable", kCmapDTD);
  Put(stream, "<cmapTable versionMajor=\"1\" versionMinor=\"0\">\n");
  bool wideKept = false;
  uint32_t position = 0;
  for (const CmapSubtable& s : analysis.GetCmapSubtables()) {
    // Subtables of variation sequences and of format 13 stay out: the fuse keeps them as they are.
    if (!s.MapsCharacters() || s.format == 13) continue;
    wideKept = wideKept || (s.IsUnicode() && s.IsWide());
    Mapping mapping = s.index == sourceIndex ? updated : SubtableMapping(analysis, s.index);
    if (s.IsUnicode() && s.index != sourceIndex) {
      for (const auto& [value, glyph] : changes)
        if (kolm::cmap::Holds(s.format, value)) mapping[value] = glyph;
    }
    if (s.IsUnicode()) {
      for (auto it = mapping.begin(); it != mapping.end();)
        it = kolm::cmap::Holds(s.format, it->first) ? std::next(it) : mapping.erase(it);
    }
    const DocumentSubtable subtable{position++, s.format, s.platform, s.encoding, s.language};
    if (!WriteSubtable(analysis, stream, subtable, mapping, s.IsUnicode(), usn)) return;
  }
  // Characters beyond the BMP that no subtable written here can take get a subtable of the whole
  // repertoire (which renderers take before the BMP one, so it holds every character), as the
  // framework gives one to a font it adds such characters to. A format-13 subtable takes none:
  // the fuse keeps it as it was, with only the characters it had.
  if (!changes.empty() && kolm::cmap::NeedsFullRepertoire(wideKept, changes.rbegin()->first)) {
    const DocumentSubtable subtable{position, kolm::cmap::kFullRepertoireFormat,
                                    kolm::cmap::kFullRepertoirePlatform,
                                    kolm::cmap::kFullRepertoireEncoding, 0};
    if (!WriteSubtable(analysis, stream, subtable, updated, true, usn)) return;
  }
  Put(stream, "</cmapTable>\n\n");
}

namespace {

// The names the Adobe Glyph List gives two characters: the second, taken when a glyph of another
// name already stands for the first.
struct SecondCharacter {
  const char* name;
  uint32_t value;
};
constexpr SecondCharacter kSecondCharacters[] = {{"Omega", 0x2126}, {"mu", 0x03BC}};

}  // namespace

void WriteGlyphNameCmapXML(TFontAnalysis& analysis, FILE* stream, USNBlock* usn) {
  const uint32_t glyphCount = analysis.GetGlyphCount();
  std::vector<std::string> names(glyphCount);
  for (uint32_t g = 0; g < glyphCount; ++g) {
    // The names read once for the whole font; the table is asked only for a name they lack, so
    // that the document does not walk every name for every glyph.
    if (const std::string* known = analysis.PostName(uint16_t(g))) {
      names[g] = *known;
    } else {
      char name[kFrameworkNameSize] = {};
      KolmGetGlyphName(analysis.GetFont(), uint16_t(g), name, usn);
      if (FrameworkFailed(usn)) return;
      names[g] = name;
    }
  }
  // One glyph per character: a name that carries its value ("uni" or "u" and hexadecimal digits)
  // claims it first, then the names of the glyph-name database in glyph order.
  std::map<uint32_t, uint16_t> glyphOf;
  std::vector<uint32_t> valueOf(glyphCount, kNoCharacter);
  for (uint32_t g = 0; g < glyphCount; ++g) {
    uint32_t value;
    if (NotationValue(names[g], value) && value <= kLargestCmapValue &&
        glyphOf.emplace(value, uint16_t(g)).second)
      valueOf[g] = value;
  }
  for (uint32_t g = 0; g < glyphCount; ++g) {
    uint32_t value;
    if (NotationValue(names[g], value)) continue;
    KolmGlyphLookupResult result{};
    KolmGlyphLookup(names[g].c_str(), &result, usn);
    if (FrameworkFailed(usn)) return;
    if (!result.found || result.unicode > kLargestCmapValue) continue;
    value = result.unicode;
    if (glyphOf.count(value)) {
      for (const SecondCharacter& second : kSecondCharacters)
        if (names[g] == second.name) value = second.value;
    }
    if (glyphOf.emplace(value, uint16_t(g)).second) valueOf[g] = value;
  }
  WriteFrame(stream, "cmapTable", kCmapDTD);
  Put(stream, "<cmapTable versionMajor=\"1\" versionMinor=\"0\">\n");
  WriteSubtableOpening(stream, DocumentSubtable{});
  const bool withNames = analysis.HasPostGlyphNames();
  for (uint32_t g = 0; g < glyphCount; ++g) {
    if (valueOf[g] == kNoCharacter) continue;
    if (!WriteMapLine(stream, valueOf[g], uint16_t(g), withNames ? &names[g] : nullptr, usn)) return;
  }
  WriteSubtableClosing(stream);
  Put(stream, "</cmapTable>\n\n");
}

void WritePostXML(TFontAnalysis& analysis, FILE* stream, USNBlock* usn) {
  KmemHandle post = analysis.GetPostTable();
  uint32_t length = analysis.GetPostTableLength();
  const uint8_t* p = post ? reinterpret_cast<const uint8_t*>(*post) : nullptr;
  auto u16 = [&](size_t at) { return uint16_t(p[at] << 8 | p[at + 1]); };
  auto u32 = [&](size_t at) { return uint32_t(u16(at)) << 16 | u16(at + 2); };
  struct {
    uint32_t version;
    const char *major, *minor;
  } constexpr kVersions[] = {{0x00010000, "1", "0"}, {0x00020000, "2", "0"}, {0x00025000, "2", "5"},
                             {0x00030000, "3", "0"}, {0x00040000, "4", "0"}};
  const char *major = nullptr, *minor = nullptr;
  uint32_t version = 0;
  if (p && length >= kPostHeaderSize) {
    version = u32(0);
    for (const auto& known : kVersions) {
      if (known.version == version) {
        major = known.major;
        minor = known.minor;
      }
    }
  }
  if (!major) {
    SetError(usn, ErrorCode::kPostMalformed);
    ReportError(usn);
    return;
  }
  WriteFrame(stream, "postTable", kPostDTD);
  Put(stream, Format("<postTable versionMajor=\"%s\"\n\tversionMinor=\"%s\"\n", major, minor));
  char angle[32];
  Put(stream, Format("\titalicAngle=\"%s\"\n\tunderlinePosition=\"%d\"\n\tunderlineThickness=\"%d\"\n"
                     "\tisFixedPitch=\"%d\"\n\tminMemType42=\"%d\"\n\tmaxMemType42=\"%d\"\n"
                     "\tminMemType1=\"%d\"\n\tmaxMemType1=\"%d\"\n\t>\n",
                     FixedToDecimalString(KolmFixed(u32(4)), angle), int(int16_t(u16(8))),
                     int(u16(10)), int32_t(u32(12)), int32_t(u32(16)), int32_t(u32(20)),
                     int32_t(u32(24)), int32_t(u32(28))));
  if (version != 0x00030000) {
    const uint32_t glyphCount = analysis.GetGlyphCount();
    const uint32_t newGlyphs = gSettings.newGlyphs ? analysis.CountNewGlyphs() : 0;
    std::vector<TGlyphData> records;
    for (uint32_t g = 0; g < glyphCount; ++g) records.push_back(analysis.GetGlyphData(uint16_t(g)));
    for (uint32_t i = 0; i < newGlyphs; ++i) records.push_back(analysis.GetNewGlyph(i));
    // A preferred name that a glyph already has, or that an earlier glyph took, is not used: one
    // name, one glyph.
    std::set<std::string> taken;
    for (const TGlyphData& record : records) taken.insert(record.GetName());
    std::set<std::string> written;
    for (uint32_t g = 0; g < records.size(); ++g) {
      const std::string preferred = records[g].GetPreferredName();
      const bool free = preferred == records[g].GetName() ||
                        (!taken.count(preferred) && !written.count(preferred));
      const std::string& name = free ? preferred : records[g].GetName();
      written.insert(name);
      Put(stream, Format("\t\t<PostScriptName glyphRefID=\"%" PRIu32 "\" NameString=\"%s\" />\n",
                         g, Escaped(name).c_str()));
    }
  }
  Put(stream, "</postTable>\n\n");
}

void WritePropXML(TFontAnalysis& analysis, FILE* stream, USNBlock* usn) {
  if (usn->code != 0) {
    ReportError(usn);
    return;
  }
  WriteFrame(stream, "propTable", kPropDTD);
  Put(stream,
      "<propTable version=\"3.0\">\n"
      "\t<defaultProps>\n"
      "\t\t<glyphProps glyphRefID=\"-1\" floats=\"NO\" hangsLeft=\"NO\" hangsRight=\"NO\" "
      "attachesRight=\"NO\" directionalityClass=\"L\" />\n"
      "\t</defaultProps>\n");
  constexpr uint16_t kDefaultProperties = 0;
  constexpr int kIndent = 1;
  uint32_t glyphCount = analysis.GetGlyphCount();
  for (uint32_t g = 0; g < glyphCount; ++g)
    analysis.GetGlyphData(uint16_t(g)).WritePropEntry(analysis.GetFont(), kIndent, stream,
                                                      kDefaultProperties);
  for (uint32_t i = 0; i < analysis.CountNewGlyphs() && glyphCount + i < kNoGlyph; ++i) {
    // A new glyph is the glyph after the font's glyphs, not the glyph it copies.
    TGlyphData record = analysis.GetNewGlyph(i);
    record.SetGlyph(uint16_t(glyphCount + i));
    record.WritePropEntry(analysis.GetFont(), kIndent, stream, kDefaultProperties);
  }
  Put(stream, "</propTable>\n\n");
}

void WriteZapfXML(TFontAnalysis& analysis, FILE* stream, USNBlock* usn) {
  // The characters of each glyph, in the mapping's order.
  std::map<uint16_t, std::vector<uint32_t>> characters;
  const TCharGlyphArray& pairs = analysis.GetCharGlyphArray();
  for (uint32_t i = 0; i < pairs.GetCount(); ++i) {
    TCharGlyph pair = pairs.GetEntry(i);
    if (pair.GetCharacter() != kNoCharacter) characters[pair.GetGlyph()].push_back(pair.GetCharacter());
  }
  WriteFrame(stream, "ZapfTable", kZapfDTD);
  Put(stream, "<ZapfTable version=\"1.0\">\n");
  for (uint32_t g = 0; g < analysis.GetGlyphCount(); ++g) {
    std::string text = Format("\t<glyphInfo>\n\t\t<fontGlyph glyphRefID=\"%" PRIu32
                              "\" glyphName=\"%s\" />\n",
                              g, Escaped(analysis.GetGlyphName(uint16_t(g), true)).c_str());
    auto found = characters.find(uint16_t(g));
    if (found != characters.end()) {
      text += "\t\t<unicodeList>\n";
      for (uint32_t character : found->second) {
        std::string name = CharacterName(character, usn);
        if (usn->code != 0) {
          ReportError(usn);
          return;
        }
        text += Format("\t\t\t<unicode value=\"U+%04" PRIX32 "\" />\t<!-- %s -->\n", character,
                       CommentText(name).c_str());
      }
      text += "\t\t</unicodeList>\n";
    }
    text += "\t</glyphInfo>\n";
    Put(stream, text);
  }
  WriteNamedGlyphGroups(analysis, stream, usn);
  if (usn->code != 0) return;
  Put(stream, "</ZapfTable>\n\n");
}

}  // namespace kolminspect
