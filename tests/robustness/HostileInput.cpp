// The drivers that feed a font or a table document to the framework's readers and to every
// kolmxml dump and fuse.
#include "HostileInput.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "KolmXmlSettings.h"
#include "Morph/MorphInputFile.h"
#include "TableRegistry.h"

namespace hostile {
namespace {

// Reads and writes through a fresh status block each time: a failure of one reader must not
// keep the next from running.
struct FreshUSN {
  USNBlock usn;
  FreshUSN() { ClearUSN(&usn); }
  // Lets a call written as &usn hand the wrapped USNBlock straight to a framework routine. It also
  // means & never yields the address of the FreshUSN itself.
  USNBlock* operator&() { return &usn; }
};

// Glyphs past this many are skipped: the readers do the same work for each.
constexpr uint32_t kGlyphLimit = 64;

// Walks the directory by index, which runs from 1 to count inclusive. Each step gets its own
// status block, so one unreadable entry costs that entry's reads and no others. The whole-font
// queries at the end run whatever happened in the loop.
void ReadTables(KmemHandle font) {
  FreshUSN usn;
  uint32_t count = KolmCountFontTables(font, &usn);
  for (uint32_t index = 1; index <= count; ++index) {
    FreshUSN one;
    KolmFourCharCode tag = 0;
    uint32_t length = KolmGetFontTable(font, index, nullptr, &tag, &one);
    // Without a successful length query there is no size for the buffer below.
    if (one.usn.code != 0) continue;
    // The length comes from the font, so the buffer is capped at 1 MiB: a claimed length of
    // 0xFFFFFFFF allocates 1,048,576 bytes. The read that follows asks for exactly the buffer's
    // size, so it stays within it.
    std::vector<uint8_t> bytes(std::min<uint32_t>(length, 1u << 20));
    KolmGetFontTableParts(font, index, 0, static_cast<uint32_t>(bytes.size()), bytes.data(), &tag,
                          &one);
    FreshUSN piece;
    uint32_t actual = 0;
    // Asks for 16 bytes from the middle of the table, which tests both sides of the bounds check.
    // A 100-byte table gives bytes 50 to 65, inside it; a 20-byte table gives 10 to 25, past its
    // end. Tables of 30 bytes or fewer run over this way.
    KmemPtr middle = KolmGetFontTablePiecePtr(font, tag, length / 2, 16, &actual, &piece);
    if (middle != nullptr) KmemDisposePtr(middle, &piece);
  }
  FreshUSN rest;
  KolmSfntOffsetTable directory{};
  KolmGetFontDirectory(font, &directory, &rest);
  FreshUSN format;
  KolmGetFontFormat(font, &format);
  FreshUSN hinted;
  KolmIsHintedFont(font, &hinted);
  FreshUSN em;
  KolmGetFontUnitsPerEm(font, &em);
}

// Reads each name twice over, raw and as UTF-8. Both routes first pass a null buffer to learn the
// length, then allocate and call again. The UTF-8 route has its own status block and runs even
// where the raw one failed.
void ReadNames(KmemHandle font) {
  FreshUSN usn;
  uint32_t count = KolmCountFontNames(font, &usn);
  for (uint32_t index = 1; index <= count; ++index) {
    uint32_t nameCode = 0, platform = 0, script = 0, language = 0;
    FreshUSN one;
    uint32_t length = KolmGetFontName(font, index, &nameCode, &platform, &script, &language,
                                      nullptr, &one);
    if (one.usn.code == 0) {
      // The extra byte keeps data() non-null for a name of length 0. An empty vector may return
      // null there, and a null buffer is how the length query is made.
      std::vector<uint8_t> bytes(length + 1);
      KolmGetFontName(font, index, &nameCode, &platform, &script, &language, bytes.data(), &one);
    }
    int32_t code = 0, plat = 0, scr = 0, lang = 0;
    FreshUSN utf8;
    uint32_t size = KolmGetFontNameAsUTF8(font, index, &code, &plat, &scr, &lang, nullptr, &utf8);
    if (utf8.usn.code == 0) {
      std::vector<char> text(size + 1);
      KolmGetFontNameAsUTF8(font, index, &code, &plat, &scr, &lang, text.data(), &utf8);
    }
  }
}

// Encoding indexes start at 1, as for tables and names. For each one the code asks for its script
// and language, builds its character map and converts a short text.
void ReadEncodings(KmemHandle font) {
  FreshUSN usn;
  uint32_t count = KolmCountFontEncodings(font, &usn);
  for (uint32_t index = 1; index <= count; ++index) {
    FreshUSN one;
    uint32_t script = 0, language = 0;
    KolmGetFontEncoding(font, index, &script, &language, &one);
    FreshUSN map;
    uint32_t entries = 0;
    uint16_t format = 0;
    KolmCGEntry* array = KolmMakeCGArrayFromFont(font, index, &entries, &format, &map);
    // The map array is a block of its own that belongs to the caller, so it is released in each
    // round.
    if (array != nullptr) KmemDisposePtr(reinterpret_cast<KmemPtr>(array), &map);
    FreshUSN apply;
    const char text[] = "Ab";
    uint32_t byteCount = 2;
    uint16_t glyphs[4] = {};
    uint8_t twoByte[4] = {};
    // The 4 matches the length of both output arrays, and the byte count of 2 covers "Ab" without
    // its terminating NUL. Change these together with the arrays and the text.
    KolmApplyFontEncoding(font, index, &byteCount, text, 4, glyphs, twoByte, &apply);
  }
  FreshUSN unicode;
  KolmFindFontUnicodeEncoding(font, &unicode);
}

void ReadGlyphs(KmemHandle font) {
  FreshUSN usn;
  // A font that claims 65535 glyphs is read for its first 64, which bounds the time of one run; a
  // smaller count is used as it is.
  uint32_t count = std::min(KolmCountFontGlyphs(font, &usn), kGlyphLimit);
  FreshUSN lookupUSN;
  // Built once and shared by all rounds of the loop, where each glyph's name is looked up again.
  // It may be null for a damaged font, so both the lookup and the disposal test it.
  KolmPostLookupHandle lookup = KolmNewPostLookupHandle(font, &lookupUSN);
  for (uint32_t glyph = 0; glyph < count; ++glyph) {
    auto id = static_cast<uint16_t>(glyph);
    FreshUSN parts;
    uint32_t points = 0, contours = 0, components = 0;
    KolmCountTTGlyphParts(font, id, &points, &contours, &components, &parts);
    FreshUSN data;
    KmemPtr glyphData = KolmGetTTGlyphData(font, id, &data);
    if (glyphData != nullptr) {
      FreshUSN coords;
      // The points come back in a second block, separate from the glyph data. The data has to stay
      // allocated until the extraction is done, so it is released last.
      KmemPtr extracted = KolmExtractGLYFPoints(glyphData, &coords);
      if (extracted != nullptr) KmemDisposePtr(extracted, &coords);
      KmemDisposePtr(glyphData, &data);
    }
    FreshUSN bounds;
    int16_t box[4] = {};
    KolmGetTTGlyphBounds(font, id, 0, 0, box, &bounds);
    FreshUSN location;
    uint32_t length = 0;
    KolmGetGlyphLocation(font, glyph, &length, &location);
    FreshUSN zapf;
    KmemPtr info = KolmGetZAPFGyphInfo(font, id, &zapf);
    if (info != nullptr) {
      KolmZAPFGlyphInfoSize(info, &zapf);
      KmemDisposePtr(info, &zapf);
    }
    FreshUSN metrics;
    KolmLongMetrics horizontal{}, vertical{};
    KolmGetHMTXMetrics(font, glyph, &horizontal, &metrics);
    FreshUSN vmetrics;
    KolmGetVMTXMetrics(font, glyph, &vertical, &vmetrics);
    FreshUSN name;
    char text[256] = {};
    KolmGetGlyphName(font, id, text, &name);
    // The buffer starts zeroed, so a name call that writes nothing leaves text[0] at 0 and the
    // reverse lookup is skipped.
    if (lookup != nullptr && text[0] != 0) {
      FreshUSN find;
      KolmFindGlyphFromPostLookup(lookup, text, &find);
    }
  }
  if (lookup != nullptr) KolmDisposePostLookupHandle(lookup, &lookupUSN);
  FreshUSN names;
  KmemHandle indexToName = KolmNewPostIndexToNameHandle(font, &names);
  if (indexToName != nullptr) KmemDisposeHandle(indexToName, &names);
  FreshUSN angle;
  uint8_t known = 0;
  KolmCalculateFontAngle(font, &known, &angle);
}

// Every strike's glyphs through the edit handle and the 'bloc' queries; nothing is saved.
void ReadBitmaps(KmemHandle font) {
  FreshUSN sizesUSN;
  KmemPtr sizes = KolmGetBDATPointSizes(font, &sizesUSN);
  if (sizes != nullptr) KmemDisposePtr(sizes, &sizesUSN);
  FreshUSN usn;
  SBITEditHandle handle = NewSBITEditHandle(font, &usn);
  if (handle == nullptr) return;
  // The handle is a pointer to a pointer, and edit refers to the record behind it. It must not be
  // used once the handle has been disposed of below.
  const auto& edit = *reinterpret_cast<const SBITEditRecord*>(*handle);
  const uint32_t glyphs = std::min(edit.glyphCount, kGlyphLimit);
  for (uint32_t strike = 0; strike < edit.strikeCount; ++strike) {
    // The bitmap calls pick a strike by its ppem and not by its position in the array.
    const uint16_t ppem = edit.strikes[strike].ppem;
    for (uint32_t glyph = 0; glyph < glyphs; ++glyph) {
      FreshUSN one;
      uint8_t metrics[8];
      SBITGetMetrics(handle, ppem, static_cast<uint16_t>(glyph), metrics, &one);
      KmemHandle bitMap = SBITGetBitmap(handle, ppem, static_cast<uint16_t>(glyph), nullptr, &one);
      if (bitMap != nullptr) KimgDisposeBitMapHandle(bitMap, &one);
      FreshUSN advance;
      KolmGetBDATAdvance(font, ppem, static_cast<uint16_t>(glyph), &advance);
    }
  }
  FreshUSN dispose;
  DisposeSBITEditHandle(handle, 0, &dispose);
}

// Feature, axis and instance indexes start at 0, unlike those of tables, names and encodings, so
// these loops stop before the count.
void ReadFeaturesAndVariations(KmemHandle font) {
  FreshUSN usn;
  uint32_t types = KolmCountFontFeatureTypes(font, &usn);
  for (uint32_t index = 0; index < types; ++index) {
    FreshUSN one;
    uint32_t flags = 0, settingCount = 0, type = 0;
    KolmGetFontFeature(font, index, &flags, &settingCount, nullptr, &type, &one);
    if (one.usn.code != 0) continue;
    // The first call passed null for the settings and gave their count. The spare element keeps
    // data() non-null for a feature without settings, so the second call does not become another
    // count query.
    std::vector<KolmFontFeatureSetting> settings(settingCount + 1);
    KolmGetFontFeature(font, index, &flags, &settingCount, settings.data(), &type, &one);
    FreshUSN name;
    KolmFeatureTypeToName(font, static_cast<uint16_t>(type), &name);
  }
  FreshUSN defaults;
  uint32_t pairCount = KolmGetFontDefaultFeatures(font, nullptr, &defaults);
  if (defaults.usn.code == 0) {
    std::vector<KolmFeaturePair> pairs(pairCount + 1);
    KolmGetFontDefaultFeatures(font, pairs.data(), &defaults);
  }
  FreshUSN axesUSN;
  uint32_t axes = KolmCountFontVariations(font, &axesUSN);
  for (uint32_t index = 0; index < axes; ++index) {
    FreshUSN one;
    KolmFixed minimum = 0, value = 0, maximum = 0;
    int32_t nameID = 0;
    KolmGetFontVariation(font, index, &minimum, &value, &maximum, &nameID, &one);
  }
  FreshUSN instancesUSN;
  uint32_t instances = KolmCountFontInstances(font, &instancesUSN);
  std::vector<KolmFontVariation> values(axes + 1);
  // The values buffer is sized from the axis count. If that count could not be read, the size
  // means nothing, so no instance is read into it.
  for (uint32_t index = 0; index < instances && axesUSN.usn.code == 0; ++index) {
    FreshUSN one;
    KolmGetFontInstance(font, index, values.data(), &one);
  }
}

// Opened on the first call and kept for the life of the process, so thousands of discarded dumps
// share one stream. Callers must not close it.
FILE* NullStream() {
  static FILE* stream = std::fopen("/dev/null", "w");
  return stream;
}

}  // namespace

// Above 64 MiB (67,108,864 bytes) both handles stay null, which callers see as a refused font; the
// limit also keeps the cast to 32 bits exact. An empty input skips the copy, since its data
// pointer may be null.
FontFromBytes::FontFromBytes(const uint8_t* data, size_t size) {
  if (size > 64u << 20) return;
  FreshUSN usn;
  bytes_ = KmemNewHandle(static_cast<uint32_t>(size), &usn);
  if (bytes_ == nullptr) return;
  if (size != 0) std::memcpy(*bytes_, data, size);
  font_ = KolmNewFontFromHandle(bytes_, 0, &usn);
}

// The font goes first because it was made over bytes_. The second status block keeps a failed font
// disposal from affecting the release of the bytes. When the framework refused the font, bytes_
// alone is left to free.
FontFromBytes::~FontFromBytes() {
  FreshUSN usn;
  if (font_ != nullptr) KolmDisposeFont(font_, 0, &usn);
  FreshUSN scratch;
  if (bytes_ != nullptr) KmemDisposeHandle(bytes_, &scratch);
}

// An entry whose query fails is left out, so the list can be shorter than the directory. A tag
// that the directory names twice appears twice.
std::vector<uint32_t> FontTags(KmemHandle font) {
  std::vector<uint32_t> tags;
  FreshUSN usn;
  uint32_t count = KolmCountFontTables(font, &usn);
  for (uint32_t index = 1; index <= count; ++index) {
    FreshUSN one;
    KolmFourCharCode tag = 0;
    KolmGetFontTable(font, index, nullptr, &tag, &one);
    if (one.usn.code == 0) tags.push_back(tag);
  }
  return tags;
}

void ReadEveryPart(KmemHandle font) {
  ReadTables(font);
  ReadNames(font);
  ReadEncodings(font);
  ReadGlyphs(font);
  ReadFeaturesAndVariations(font);
  ReadBitmaps(font);
}

// The dump code takes its settings from global variables, so they are all set before DumpTable
// runs and put back to fixed defaults after it, not to the values found on entry. Two dumps must
// therefore not overlap, on threads or nested. The status comes from a local block and survives
// the reset.
int32_t DumpTag(KmemHandle font, uint32_t tag, const DumpOptions& options, FILE* output) {
  gGeneric = options.generic;
  gCompact = options.compact;
  gIncludeNameEntries = gIncludePSNames = gIncludeUnicodeNames = gHexNames = options.names;
  gUTF16 = options.utf16;
  gTableTag = tag;
  gOutputFile = output != nullptr ? output : NullStream();
  FreshUSN usn;
  DumpTable(font, &usn);
  gOutputFile = stdout;
  gGeneric = gCompact = gUTF16 = false;
  gIncludeNameEntries = gIncludePSNames = gIncludeUnicodeNames = gHexNames = false;
  return usn.usn.code;
}

// Dumps into a temporary file and reads it back. The file starts empty, so the position after the
// dump is its size. A failed dump returns an empty string, never the part written before the
// failure, and a short read does the same.
std::string DumpToText(KmemHandle font, uint32_t tag, const DumpOptions& options) {
  FILE* file = std::tmpfile();
  if (file == nullptr) return {};
  std::string text;
  if (DumpTag(font, tag, options, file) == 0) {
    std::fflush(file);
    long size = std::ftell(file);
    text.resize(size > 0 ? static_cast<size_t>(size) : 0);
    std::rewind(file);
    if (std::fread(text.data(), 1, text.size(), file) != text.size()) text.clear();
  }
  std::fclose(file);
  return text;
}

// Hands the document over as a stream, because the fuse code reads from the global gInputFile.
// Like DumpTag it sets globals and resets them to defaults, so runs must not overlap. It returns
// -1 when no temporary file could be made.
int32_t FuseDocument(KmemHandle font, uint32_t tag, const std::string& document,
                     const FuseOptions& options) {
  FILE* input = std::tmpfile();
  if (input == nullptr) return -1;
  std::fwrite(document.data(), 1, document.size(), input);
  // Goes back to the start for the reader; C also requires a flush or a repositioning between
  // writing and reading on one stream.
  std::rewind(input);
  gGeneric = options.generic;
  gGlyphNamesFirst = options.glyphNamesFirst;
  gLongLoca = options.longLoca;
  gTableTag = tag;
  gInputFile = input;
  FreshUSN usn;
  FuseTable(font, &usn);
  // Reset before the close, so the global never points at a closed stream.
  gInputFile = stdin;
  gGeneric = gGlyphNamesFirst = gLongLoca = false;
  std::fclose(input);
  return usn.usn.code;
}

namespace {

// The text as the compiler takes it: NUL-terminated and writable.
std::vector<char> TextWithNul(const std::string& text) {
  std::vector<char> bytes(text.begin(), text.end());
  bytes.push_back('\0');
  return bytes;
}

// An error callback that sets the flag its reference constant points at.
int32_t NoteReport(intptr_t refCon, const unsigned char*, uint32_t) {
  *reinterpret_cast<bool*>(refCon) = true;
  return 0;
}

// Counts the deliveries where NoteReport just sets a flag. The reference constant must point at an
// int here and at a bool there, so the callback and its target have to be changed together.
int32_t CountReport(intptr_t refCon, const unsigned char*, uint32_t) {
  ++*reinterpret_cast<int*>(refCon);
  return 0;
}

// A cleared block that sets reported when an error text is delivered.
USNBlock ReportingUSN(bool& reported) {
  // The block is returned by value but keeps the address of reported, so that variable must
  // outlive each use of the block.
  USNBlock usn;
  ClearUSN(&usn);
  usn.errorRefCon = reinterpret_cast<intptr_t>(&reported);
  usn.errorProc = NoteReport;
  return usn;
}

}  // namespace

// Works on a writable copy, since ClearComments edits the text in place. That has to come before
// NewPMFContext, which is given the same buffer. The copy lives until the function returns, after
// the context has been disposed of.
MorphTextResult AnalyzeMorphText(KmemHandle font, KolmFontMapData* map, const std::string& text) {
  MorphTextResult result;
  std::vector<char> copy = TextWithNul(text);
  USNBlock usn = ReportingUSN(result.reported);
  ClearComments(copy.data(), &usn);
  PMFContext* context = NewPMFContext(font, map, copy.data(), &usn);
  BuildAnalysis(context, &usn);
  result.code = usn.code;
  if (context != nullptr) {
    const uint32_t length = (*context->analysis)->currentLength;
    // After a failure the context must hold no subtables at all: a count of 0 and no offset array.
    // The loop below then has nothing to check.
    if (usn.code != 0) result.consistent = context->subtableCount == 0 && !context->subtableOffsets;
    for (uint32_t i = 0; i < context->subtableCount && result.consistent; ++i) {
      const uint32_t offset = context->subtableOffsets[i];
      // Offsets must rise strictly and stay below the analysis length. With a length of 40,
      // offsets 8 and 20 pass, 8 and 8 fail as a repeat, and 40 fails because it lies at the end.
      result.consistent = offset < length && (i == 0 || offset > context->subtableOffsets[i - 1]);
    }
  }
  FreshUSN scratch;
  DisposePMFContext(context, &scratch);
  return result;
}

// Compiles into a private copy, so the caller's bytes are not changed. If the framework refuses
// the copy, nothing is compiled and the default result comes back: code 0, consistent true.
MorphTextResult CompileMorphText(const std::vector<uint8_t>& fontBytes, KolmFontMapData* map,
                                 const std::string& text, bool smallestLookups) {
  MorphTextResult result;
  FontFromBytes copy(fontBytes);
  if (copy.font() == nullptr) return result;
  // The font's own 'morx' and 'feat', which a failed compilation leaves as they were.
  const auto morphTables = [&] {
    auto tables = TableBytes(copy.font());
    std::erase_if(tables, [](const auto& table) {
      return table.first != KOLM_FOUR_CHAR('m', 'o', 'r', 'x') && table.first != KOLM_FOUR_CHAR('f', 'e', 'a', 't');
    });
    return tables;
  };
  // Has to be taken before the compilation, as it is what a failed run is compared with.
  const auto before = morphTables();
  std::vector<char> bytes = TextWithNul(text);
  USNBlock usn = ReportingUSN(result.reported);
  // The damaged-text tests take format 8: the emitters run the same, and choosing the smallest
  // format (the lookup builder's own work, tested there) would multiply the time of every case.
  const uint8_t changed = AddMorphFromMIFData(copy.font(), map, bytes.data(), smallestLookups ? 1 : 0, &usn);
  result.code = usn.code;
  FreshUSN has;
  const bool morx = KolmFontHasTable(copy.font(), KOLM_FOUR_CHAR('m', 'o', 'r', 'x'), &has) != 0;
  const bool feat = KolmFontHasTable(copy.font(), KOLM_FOUR_CHAR('f', 'e', 'a', 't'), &has) != 0;
  // After a success the tests run left to right, so the dump is tried only when both tables exist;
  // its text is thrown away and just its status counts. After a failure the comparison covers
  // tags, bytes and order.
  if (usn.code == 0)
    result.consistent = changed && morx && feat &&
                        DumpTag(copy.font(), KOLM_FOUR_CHAR('m', 'o', 'r', 'x'), {}, nullptr) == 0;
  else
    result.consistent = morphTables() == before;
  return result;
}

// Every table of the font, tag and bytes, in directory order.
std::vector<uint16_t> MappedText(KmemHandle font, size_t limit) {
  FreshUSN usn;
  const uint32_t encoding = KolmFindFontUnicodeEncoding(font, &usn);
  uint32_t count = 0;
  uint16_t format = 0;
  // Encoding indexes start at 1, so 0 stands for no Unicode encoding. In that case, or after an
  // error, map stays null and the loop below does not run.
  KolmCGEntry* map = usn.usn.code == 0 && encoding
                         ? KolmMakeCGArrayFromFont(font, encoding, &count, &format, &usn)
                         : nullptr;
  std::vector<uint16_t> text;
  for (uint32_t i = 0; map && i < count && text.size() < limit; ++i) {
    // Keeps what fits one UTF-16 unit: 0xD7FF, 0xE000 and 0xFFFE pass, while 0xD800 to 0xDFFF,
    // 0xFFFF and anything above are dropped. The cast to 16 bits therefore loses nothing.
    if (map[i].charCode < 0xD800 || (map[i].charCode > 0xDFFF && map[i].charCode < 0xFFFF)) {
      text.push_back(uint16_t(map[i].charCode));
    }
  }
  FreshUSN scratch;
  KmemDisposePtr(map, &scratch);
  // Also reached when a map exists but none of its characters pass the filter, so the result is
  // never empty.
  if (text.empty()) text = {'a', 'b', 'c', 'd'};
  return text;
}

// Reads each table by its tag, first for the size and then for the bytes. For a repeated tag both
// entries come from the same lookup, so they hold the bytes of the one table that the lookup
// finds.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> TableBytes(KmemHandle font) {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> tables;
  for (uint32_t tag : FontTags(font)) {
    FreshUSN usn;
    std::vector<uint8_t> bytes(KolmFindFontTable(font, tag, nullptr, nullptr, &usn));
    if (!bytes.empty()) KolmFindFontTable(font, tag, bytes.data(), nullptr, &usn);
    // A table that cannot be read is kept as its tag with no bytes, so a comparison of two
    // snapshots still sees the entry.
    tables.emplace_back(tag, usn.usn.code == 0 ? bytes : std::vector<uint8_t>{});
  }
  return tables;
}

// One status block serves the parse and the adding, so code reports a failure of either. The
// tables are copied before the parse, and the comparison is made just after a failure; otherwise
// restored keeps its default of true.
AddGlyphsResult AddGlyphsFromText(const std::vector<uint8_t>& bytes, const std::string& text) {
  AddGlyphsResult result;
  FontFromBytes font(bytes);
  if (font.font() == nullptr) return result;
  const auto before = TableBytes(font.font());
  FreshUSN usn;
  usn.usn.errorProc = NoteReport;
  usn.usn.errorRefCon = reinterpret_cast<intptr_t>(&result.reported);
  KmemPtr list = MakeAddsListFromString(text.c_str(), font.font(), &usn);
  if (list != nullptr) {
    result.changed = AddTrueTypeGlyphs(font.font(), list, 0, &usn) != 0;
    // A separate block, so that releasing the list cannot alter the status that is read from usn
    // below.
    FreshUSN scratch;
    KmemDisposePtr(list, &scratch);
  }
  result.code = usn.usn.code;
  if (result.code != 0) result.restored = TableBytes(font.font()) == before;
  return result;
}

// The context is taken by value, so setting its font and running the enabler leave the caller's
// own structure as it was.
EnablerResult EnableFontFromBytes(const std::vector<uint8_t>& bytes, EMFEnablerContext context,
                                  void (*afterSuccess)(KmemHandle font)) {
  EnablerResult result;
  FontFromBytes font(bytes);
  if (font.font() == nullptr) return result;
  result.opened = true;
  // In tag order: a table added and taken out again leaves the directory sorted, also where a
  // damaged font's was not, and the order of the entries is no part of the font's tables.
  const auto sortedTables = [&] {
    auto tables = TableBytes(font.font());
    // Stable, so two entries with the same tag keep their directory order and are compared pair by
    // pair.
    std::stable_sort(tables.begin(), tables.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return tables;
  };
  const auto before = sortedTables();
  context.font = font.font();
  FreshUSN usn;
  EnableMultiscriptFont(&context, &usn);
  result.code = usn.usn.code;
  result.changed = context.fontChanged != 0;
  if (result.code != 0) {
    // Equal tables are not enough: a failed run that still claims a change counts as not restored.
    result.restored = !result.changed && sortedTables() == before;
  } else if (afterSuccess != nullptr) {
    // The handle is valid during this call only, because the font is disposed of when the function
    // returns.
    afterSuccess(font.font());
  }
  return result;
}

// Fills the builder before writing: the feature type first, then its setting, then the tables. One
// status block runs through all the steps, and its code is read before the builder is released
// with another.
FeatureNamesResult WriteFeatureNamesFromBuilder(const std::vector<uint8_t>& bytes) {
  FeatureNamesResult result;
  FontFromBytes font(bytes);
  if (font.font() == nullptr) return result;
  FreshUSN usn;
  usn.usn.errorProc = NoteReport;
  usn.usn.errorRefCon = reinterpret_cast<intptr_t>(&result.reported);
  KmemHandle builder = InitMorphTables(16, &usn);
  NewFeatureType(builder, 1, 0, "Ligatures", &usn);
  AddFeatureSelector(builder, 2, "Common", &usn);
  WriteFeatureNameTable(font.font(), builder, &usn);
  result.code = usn.usn.code;
  FreshUSN scratch;
  DisposeMorphTables(builder, &scratch);
  return result;
}

// If no temporary file can be made, stderr stays as it is and Take returns an empty string.
// Objects may be nested, each saving the stream it found, but must then end in reverse order.
CapturedDiagnostics::CapturedDiagnostics() : saved_(stderr), capture_(std::tmpfile()) {
  if (capture_ != nullptr) stderr = capture_;
}

CapturedDiagnostics::~CapturedDiagnostics() {
  // Put back before the close, so stderr never points at a closed stream.
  stderr = saved_;
  if (capture_ != nullptr) std::fclose(capture_);
}

std::string CapturedDiagnostics::Take() {
  if (capture_ == nullptr) return {};
  std::fflush(capture_);
  long size = std::ftell(capture_);
  std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  std::rewind(capture_);
  if (std::fread(text.data(), 1, text.size(), capture_) != text.size()) text.clear();
  std::fflush(capture_);
  // Start afresh: truncate and rewind.
  if (ftruncate(fileno(capture_), 0) != 0) text += "(capture could not be reset)";
  // Truncating does not move the file position. Without this, after taking 120 bytes the next
  // message would land at offset 120, behind 120 zero bytes.
  std::rewind(capture_);
  return text;
}

// Here consistent starts as false, so a font that the framework refuses gives code 0 with
// consistent false. The tables are copied before the run, for the comparison after a failure.
JustTextResult CompileJustFile(const std::vector<uint8_t>& bytes, const KolmFSSpec& file) {
  JustTextResult result;
  FontFromBytes font(bytes);
  if (font.font() == nullptr) return result;
  const auto before = TableBytes(font.font());
  FreshUSN usn;
  usn.usn.errorProc = CountReport;
  usn.usn.errorRefCon = reinterpret_cast<intptr_t>(&result.messages);
  const uint8_t changed = AddJustificationFromFile(&file, font.font(), 1, &usn.usn);
  result.code = usn.usn.code;
  FreshUSN has;
  const bool dumpable = KolmFontHasTable(font.font(), KOLM_FOUR_CHAR('p', 'o', 's', 't'), &has) != 0;
  // A success must claim a change and, in a font with 'post', also give a 'just' dump with status
  // 0; without 'post' the claimed change is enough. A failure must claim no change and leave all
  // tables equal to the copy.
  if (result.code == 0)
    result.consistent =
        changed && (!dumpable || DumpTag(font.font(), KOLM_FOUR_CHAR('j', 'u', 's', 't'), {}, nullptr) == 0);
  else
    result.consistent = !changed && TableBytes(font.font()) == before;
  return result;
}

}  // namespace hostile
