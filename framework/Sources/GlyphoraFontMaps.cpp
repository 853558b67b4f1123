// Font maps: each glyph's Unicode value, virtual character and class, found from the glyphs'
// PostScript names, from the font's Unicode subtables, or for legacy Macintosh subtables from
// 'fomp' resources; and the inverse table from virtual character to glyph.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "GlyphoraFontMapInternal.h"
#include "KolmCMAP.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmDatabase.h"
#include "KolmFont.h"
#include "KolmFontMap.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "Parser/ParserCommon.h"
#include "ResourceFork.h"

KOLM_SOURCE_FILE("Sources/GlyphoraFontMaps");

namespace kolm::fontmap {
namespace {

constexpr uint32_t kNoUnicode = 0xFFFF;
constexpr uint16_t kUnknownClass = 11;
constexpr int32_t kNoVChar = -1;
constexpr uint32_t kVCharCount = 0x110000;
constexpr uint16_t kNoGlyph = 65535;
constexpr uint16_t kClassBitCleared = 0x80;
constexpr int16_t kMinimalNamesID = 136;
constexpr uint32_t kPlatformUnicode = 0, kPlatformMacintosh = 1;  // sfnt values
// Unicode variation sequences (format 14) select glyph variants; they map no characters.
constexpr uint32_t kUnicodeVariationSequences = 5;

// 'fomp' versions.
constexpr uint32_t kOneByteForm1 = 0x00010002, kOneByteForm2 = 0x00020002;
constexpr uint32_t kTwoByteForm1 = 0x00010003, kTwoByteForm2 = 0x00020003,
                   kTwoByteLongForm = 0x00030003;
constexpr uint32_t kMinimalNames = 0x00020001;
constexpr uint32_t kTwoByteBlock = 128;

void Progress(USNBlock* usn, const char* text) {
  if (usn->progressProc)
    USNReportProgress(kKolmAnyMessageType, 0, 0, text, uint32_t(std::strlen(text)), usn);
}

bool Fail(USNBlock* usn, int32_t code) {
  KOLM_FAIL(usn, code);
  return false;
}

bool TokenizerFailed(USNBlock* usn) {
  KolmConvertPRSError(usn);
  kolm::Report(usn);
  return false;
}

void DisposeMap(KolmFontMapData* map) {
  if (!map) return;
  kolm::ScratchUSN scratch;
  KmemDisposePtr(map->unicodes, &scratch);
  KmemDisposePtr(map->classes, &scratch);
  KmemDisposePtr(map->vChars, &scratch);
  KmemDisposePtr(map->glyphsByVChar, &scratch);
  KmemDisposePtr(map, &scratch);
}

// Owns a map under construction; a failed constructor leaves nothing behind.
struct MapOwner {
  KolmFontMapData* map = nullptr;
  ~MapOwner() { DisposeMap(map); }
  KolmFontMapData* Release() { return std::exchange(map, nullptr); }
};

template <typename T>
T* NewArray(uint32_t count, USNBlock* usn) {
  return reinterpret_cast<T*>(KmemNewPtr(uint32_t(sizeof(T)) * std::max<uint32_t>(count, 1), usn));
}

// A map with every glyph unknown: Unicode 0xFFFF, class 11 (full maps only), vChar -1.
KolmFontMapData* NewMap(KmemHandle font, bool minimal, USNBlock* usn) {
  uint32_t glyphs = KolmCountFontGlyphs(font, usn);
  if (KOLM_FAILED(usn)) return nullptr;
  MapOwner owner;
  owner.map = reinterpret_cast<KolmFontMapData*>(KmemNewPtrClear(sizeof(KolmFontMapData), usn));
  if (KOLM_FAILED(usn)) return nullptr;
  KolmFontMapData* map = owner.map;
  map->glyphCount = glyphs;
  map->minimal = minimal ? 1 : 0;
  map->unicodes = NewArray<uint32_t>(glyphs, usn);
  map->vChars = NewArray<int32_t>(glyphs, usn);
  if (!minimal) map->classes = NewArray<uint16_t>(glyphs, usn);
  if (KOLM_FAILED(usn)) return nullptr;
  std::fill_n(map->unicodes, glyphs, kNoUnicode);
  std::fill_n(map->vChars, glyphs, kNoVChar);
  if (map->classes) std::fill_n(map->classes, glyphs, kUnknownClass);
  return owner.Release();
}

uint16_t StoredClass(uint16_t value, uint8_t option) {
  return option ? uint16_t(value & ~kClassBitCleared) : value;
}

bool ValidVChar(int64_t vChar) { return vChar >= 0 && vChar < int64_t(kVCharCount); }

// MakeInvertMap: the last glyph with a given vChar wins; vChars outside the table are left out.
bool MakeInvertMap(KolmFontMapData* map, USNBlock* usn) {
  int32_t largest = 0;
  for (uint32_t g = 0; g < map->glyphCount; ++g)
    if (ValidVChar(map->vChars[g])) largest = std::max(largest, map->vChars[g]);
  map->vCharLimit = uint32_t(largest) + 1;
  map->glyphsByVChar = NewArray<uint16_t>(kVCharCount, usn);
  if (KOLM_FAILED(usn)) return false;
  std::fill_n(map->glyphsByVChar, kVCharCount, kNoGlyph);
  for (uint32_t g = 0; g < map->glyphCount; ++g)
    if (ValidVChar(map->vChars[g])) map->glyphsByVChar[map->vChars[g]] = uint16_t(g);
  return true;
}

// ---- the glyph-names file ----

bool SkippedName(uint32_t glyph, const std::string& name) {
  return (name == ".notdef" && glyph != 0) || name.find("..") != std::string::npos;
}

// Hands the first token of the names file's line for each glyph to use; a file with fewer
// lines than the map has glyphs fails (-9).
template <typename Use>
bool ForEachGlyphName(const KolmFSSpec* file, uint32_t glyphCount, Use use, USNBlock* usn) {
  char* text = PRSReadFileIntoBuffer(file, 1, 0, usn);
  if (KOLM_FAILED(usn)) return TokenizerFailed(usn);
  struct TextOwner {
    char* text;
    ~TextOwner() {
      kolm::ScratchUSN scratch;
      KmemDisposePtr(text, &scratch);
    }
  } owner{text};
  char* cursor = text;
  for (uint32_t g = 0; g < glyphCount; ++g) {
    char* line = PRSGetALine(&cursor, 0, usn);
    if (KOLM_FAILED(usn)) return TokenizerFailed(usn);
    TextOwner lineOwner{line};
    char* lineCursor = line;
    char token[kPRSTokenSize];
    PRSGetToken(&lineCursor, token, 0, usn);
    if (KOLM_FAILED(usn)) return TokenizerFailed(usn);
    std::string name = token;
    if (!SkippedName(g, name) && !use(g, name)) return false;
  }
  return true;
}

bool FillFontMap(const KolmFSSpec* file, KolmFontMapData* map, uint8_t option, USNBlock* usn) {
  Progress(usn, "##### Determining font contents from PostScript names\n");
  bool filled = ForEachGlyphName(
      file, map->glyphCount,
      [&](uint32_t g, const std::string& name) {
        KolmGlyphLookupResult result{0, kNoUnicode, -1, 0};
        KolmDoNameLookup(name.c_str(), &result, usn);
        if (KOLM_FAILED(usn)) return false;
        if (result.found) {
          map->unicodes[g] = result.unicode;
          map->vChars[g] = int32_t(result.vChar);
          if (map->classes) map->classes[g] = StoredClass(uint16_t(result.properties), option);
        } else if (result.unicode != kNoUnicode) {
          map->unicodes[g] = result.unicode;  // a Unicode notation such as uni0041
        }
        return true;
      },
      usn);
  if (filled) Progress(usn, "##### End PostScript name lookup\n");
  return filled;
}

// ---- 'fomp' resources ----

const platform::Resource* FindFomp(int16_t id) {
  platform::ResourceFile* file = platform::ResourceFile::Find(platform::CurrentResourceFile());
  return file ? file->Get(kolm::tag::fomp, id) : nullptr;
}

ByteView View(const platform::Resource& resource) {
  return ByteView(resource.data.data(), resource.data.size());
}

struct FompRecord {
  int64_t vChar;
  uint32_t unicode;
  bool hasClass;
  uint16_t cls;
};

// Stores a record's values for a glyph the subtable gave; glyph 0 and glyphs outside the map
// are never written.
void StoreRecord(KolmFontMapData* map, uint16_t glyph, const FompRecord& record, uint8_t option) {
  if (glyph == 0 || glyph >= map->glyphCount) return;
  map->unicodes[glyph] = record.unicode;
  map->vChars[glyph] = int32_t(record.vChar);
  if (record.hasClass && map->classes) map->classes[glyph] = StoredClass(record.cls, option);
}

// DoOneByteFOMP: the 256 codes of a one-byte encoding in code order.
bool DoOneByteFOMP(KmemHandle font, KolmFontMapData* map, ByteView fomp, uint32_t encoding,
                   uint8_t option, USNBlock* usn) {
  uint32_t version = 0;
  if (!fomp.U32(0, version)) return Fail(usn, kErrBadFomp);
  size_t recordSize = version == kOneByteForm1 ? 8 : version == kOneByteForm2 ? 12 : 0;
  // A resource shorter than its 256 records is refused like one of an unknown form.
  if (recordSize == 0 || !fomp.Has(4, 256 * recordSize)) return Fail(usn, kErrBadFomp);
  uint8_t codes[256];
  for (int c = 0; c < 256; ++c) codes[c] = uint8_t(c);
  uint16_t glyphs[256] = {};
  uint8_t twoByte[256] = {};
  uint32_t byteCount = 256;
  uint32_t mapped = KolmApplyFontEncoding(font, encoding, &byteCount, codes, 256, glyphs, twoByte, usn);
  if (KOLM_FAILED(usn)) return false;
  for (uint32_t c = 0; c < std::min<uint32_t>(mapped, 256); ++c) {
    const uint8_t* r = fomp.data() + 4 + c * recordSize;
    FompRecord record{int32_t(LoadU32(r)), LoadU32(r + 4), version == kOneByteForm2,
                      version == kOneByteForm2 ? LoadU16(r + 8) : uint16_t(0)};
    StoreRecord(map, glyphs[c], record, option);
  }
  return true;
}

// DoTwoByteFOMPV1, DoTwoByteFOMPV2 and DoTwoByteLongFOMPV2: records of codes of a one- or
// two-byte encoding, mapped through the subtable in blocks.
bool DoTwoByteFOMP(KmemHandle font, KolmFontMapData* map, ByteView fomp, uint32_t encoding,
                   uint8_t option, USNBlock* usn) {
  uint32_t version = 0, count = 0;
  if (!fomp.U32(0, version)) return Fail(usn, kErrBadFomp);
  bool form1 = version == kTwoByteForm1;
  if (!form1 && version != kTwoByteForm2 && version != kTwoByteLongForm) return Fail(usn, kErrBadFomp);
  size_t recordSize = form1 ? 12 : 16;
  if (!fomp.U32(4, count) || !fomp.Has(8, size_t(count) * recordSize)) return Fail(usn, kErrBadFomp);
  bool clampGlyphs = version == kTwoByteForm2;
  if (clampGlyphs && map->glyphCount == 0) return Fail(usn, kErrArrayBounds);
  for (uint32_t first = 0; first < count; first += kTwoByteBlock) {
    uint32_t n = std::min(kTwoByteBlock, count - first);
    std::vector<uint8_t> text;
    for (uint32_t i = 0; i < n; ++i) {
      uint16_t code = LoadU16(fomp.data() + 8 + (first + i) * recordSize);
      if (code >= 256) text.push_back(uint8_t(code >> 8));
      text.push_back(uint8_t(code));
    }
    std::vector<uint16_t> glyphs(n, 0);
    std::vector<uint8_t> twoByte(n, 0);
    uint32_t byteCount = uint32_t(text.size());
    uint32_t mapped = KolmApplyFontEncoding(font, encoding, &byteCount, text.data(), n,
                                            glyphs.data(), twoByte.data(), usn);
    if (KOLM_FAILED(usn)) return false;
    for (uint32_t i = 0; i < std::min(mapped, n); ++i) {
      const uint8_t* r = fomp.data() + 8 + (first + i) * recordSize;
      FompRecord record{int32_t(LoadU32(r + 4)), LoadU32(r + 8), !form1,
                        form1 ? uint16_t(0) : LoadU16(r + 12)};
      uint16_t glyph = glyphs[i];
      if (clampGlyphs && glyph != 0 && glyph >= map->glyphCount) glyph = uint16_t(map->glyphCount - 1);
      StoreRecord(map, glyph, record, form1 ? 0 : option);
    }
  }
  return true;
}

struct FompChoice {
  int16_t id;
  bool twoByte;
};

// The 'fomp' resource of a Macintosh subtable's script (sfnt value) and raw language.
bool ChooseFomp(uint32_t script, uint32_t language, FompChoice& choice) {
  switch (script) {
    case 1: choice = {130, true}; return true;   // Japanese
    case 2: choice = {131, true}; return true;   // Traditional Chinese
    case 3: choice = {137, true}; return true;   // Korean
    case 25: choice = {132, true}; return true;  // Simplified Chinese
    case 4: choice = {int16_t(language == 32 ? 129 : 128), false}; return true;  // Arabic, Farsi
    case 5: choice = {135, false}; return true;  // Hebrew
    case 7: choice = {int16_t(language == 46 ? 134 : 133), false}; return true;  // Cyrillic
    case 10: choice = {138, false}; return true;
    default: return false;
  }
}

struct Encoding {
  uint32_t platform, script, language;  // sfnt values, raw language
};

bool ReadEncoding(KmemHandle font, uint32_t index, Encoding& encoding, USNBlock* usn) {
  uint32_t script = 0, language = 0;
  uint32_t platform = KolmGetFontEncoding(font, index, &script, &language, usn);
  if (KOLM_FAILED(usn)) return false;
  // The encoding calls count platforms and scripts from 1.
  encoding = {platform - 1, script - 1, language};
  return true;
}

// The number of 'cmap' subtables; a font without 'cmap' has none.
uint32_t CountEncodings(KmemHandle font, USNBlock* usn) {
  if (!KolmFontHasTable(font, kolm::tag::cmap, usn)) return 0;
  return KolmCountFontEncodings(font, usn);
}

// FillFontMapFromCMAPs: true when any subtable mapped something.
bool FillFontMapFromCMAPs(KmemHandle font, KolmFontMapData* map, uint8_t option, USNBlock* usn) {
  uint32_t count = CountEncodings(font, usn);
  bool mapped = false;
  for (uint32_t i = 1; i <= count && !KOLM_FAILED(usn); ++i) {
    Encoding encoding;
    if (!ReadEncoding(font, i, encoding, usn)) break;
    FompChoice choice;
    if (encoding.platform == kPlatformUnicode) {
      if (encoding.script == kUnicodeVariationSequences) continue;
      mapped |= KolmDoUnicodeCMAP(font, map, i, usn) != 0;
    } else if (encoding.platform == kPlatformMacintosh &&
               ChooseFomp(encoding.script, encoding.language, choice)) {
      const platform::Resource* fomp = FindFomp(choice.id);
      if (!fomp) continue;
      mapped |= choice.twoByte ? DoTwoByteFOMP(font, map, View(*fomp), i, option, usn)
                               : DoOneByteFOMP(font, map, View(*fomp), i, option, usn);
    }
  }
  return mapped && !KOLM_FAILED(usn);
}

bool AnalyzeRomanOnly(KmemHandle font, USNBlock* usn) {
  uint32_t count = CountEncodings(font, usn);
  for (uint32_t i = 1; i <= count && !KOLM_FAILED(usn); ++i) {
    Encoding encoding;
    if (!ReadEncoding(font, i, encoding, usn)) return false;
    if (encoding.platform == kPlatformMacintosh && encoding.script != 0 &&
        encoding.script != 29 && encoding.script != 30)
      return false;
  }
  return true;
}

// ---- the minimal names resource ('fomp' 136) ----

struct MinimalRecord {
  uint16_t unicode;
  int16_t vChar;
};

// The records of a minimal-names resource by name; reading stops at the first record that does
// not fit the resource or lacks its 0xFF 0xFE end.
std::map<std::string, MinimalRecord> ReadMinimalNames(ByteView fomp) {
  std::map<std::string, MinimalRecord> records;
  size_t position = 8;
  while (position < fomp.size()) {
    const char* name = reinterpret_cast<const char*>(fomp.data() + position);
    size_t nameLength = strnlen(name, fomp.size() - position);
    if (position + nameLength >= fomp.size()) break;  // no terminating NUL
    size_t fields = position + nameLength + 1;
    if ((nameLength + 1) % 2 != 0) ++fields;  // the fields start at an even offset
    uint16_t unicode = 0, vChar = 0, end = 0;
    if (!fomp.U16(fields, unicode) || !fomp.U16(fields + 4, vChar) || !fomp.U16(fields + 6, end) ||
        end != 0xFFFE)
      break;
    records.emplace(std::string(name, nameLength), MinimalRecord{unicode, int16_t(vChar)});
    position = fields + 8;
  }
  return records;
}

// FillMinimalFontMap: true when the resource was there to map from.
bool FillMinimalFontMap(const KolmFSSpec* file, KolmFontMapData* map, USNBlock* usn) {
  const platform::Resource* fomp = FindFomp(kMinimalNamesID);
  uint32_t version = 0;
  if (!fomp || !View(*fomp).U32(0, version) || version != kMinimalNames) return false;
  std::map<std::string, MinimalRecord> records = ReadMinimalNames(View(*fomp));
  return ForEachGlyphName(
      file, map->glyphCount,
      [&](uint32_t g, const std::string& name) {
        auto found = records.find(name);
        if (found != records.end()) {
          map->unicodes[g] = found->second.unicode;
          map->vChars[g] = found->second.vChar;
        }
        return true;
      },
      usn);
}

// The signed version of the font's 'post', when its first four bytes can be read.
bool PostVersion(KmemHandle font, int32_t& version, USNBlock* usn) {
  uint8_t bytes[4];
  uint32_t index = 0;
  if (KolmFindFontTableParts(font, kolm::tag::post, 0, 4, bytes, &index, usn) != 4) return false;
  version = int32_t(LoadU32(bytes));
  return true;
}

bool FillFromNames(KmemHandle font, KolmFontMapData* map, uint8_t option, USNBlock* usn) {
  TempNameFile names;
  if (!names.Make(font, usn)) return false;
  KolmFileRef file{};
  std::snprintf(file.path, sizeof file.path, "%s", names.path().c_str());
  return FillFontMap(&file, map, option, usn);
}

}  // namespace
}  // namespace kolm::fontmap

using namespace kolm::fontmap;

extern "C" {

KolmFontMapData* KolmNewFontMap(KmemHandle font, const KolmFSSpec* namesFile, uint8_t option,
                                USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  MapOwner owner{NewMap(font, false, usn)};
  if (!owner.map) return nullptr;
  int32_t version = 0;
  if (namesFile) {
    FillFontMap(namesFile, owner.map, option, usn);
  } else if (PostVersion(font, version, usn) && version <= 0x0002FFFF) {
    FillFromNames(font, owner.map, option, usn);
  } else if (!KOLM_FAILED(usn)) {
    FillFontMapFromCMAPs(font, owner.map, option, usn);
  }
  if (KOLM_FAILED(usn) || !MakeInvertMap(owner.map, usn)) return nullptr;
  return owner.Release();
}

KolmFontMapData* KolmNewMinimalFontMap(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  MapOwner owner{NewMap(font, true, usn)};
  if (!owner.map) return nullptr;
  bool romanOnly = AnalyzeRomanOnly(font, usn);
  int32_t version = 0;
  bool mapped = false;
  if (!KOLM_FAILED(usn) && romanOnly && PostVersion(font, version, usn) && version < 0x00030000) {
    TempNameFile names;
    if (names.Make(font, usn)) {
      KolmFileRef file{};
      std::snprintf(file.path, sizeof file.path, "%s", names.path().c_str());
      mapped = FillMinimalFontMap(&file, owner.map, usn);
    }
  } else if (!KOLM_FAILED(usn)) {
    mapped = FillFontMapFromCMAPs(font, owner.map, 0, usn);
  }
  if (KOLM_FAILED(usn) || !mapped) return nullptr;  // nothing mapped is no error
  if (!MakeInvertMap(owner.map, usn)) return nullptr;
  return owner.Release();
}

// Frees the map even when the block holds an error, as the memory calls do.
void KolmDisposeFontMap(KolmFontMapData* map, USNBlock* usn) {
  if (!KOLM_FAILED(usn)) KOLM_CHECKPOINT(usn);
  DisposeMap(map);
}

void KolmGlyphLookup(const char* name, KolmGlyphLookupResult* result, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  KolmDoNameLookup(name, result, usn);
}

uint8_t KolmDoUnicodeCMAP(KmemHandle font, KolmFontMapData* map, uint32_t encodingIndex,
                          USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  uint32_t count = 0;
  uint16_t format = 0;
  KolmCGEntry* array = KolmMakeCGArrayFromFont(font, encodingIndex, &count, &format, usn);
  if (KOLM_FAILED(usn)) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t code = array[i].charCode;
    uint16_t glyph = array[i].glyph;
    // Codes beyond Unicode and glyphs beyond the font have no place in the map.
    if (glyph >= map->glyphCount || code >= kVCharCount) continue;
    map->unicodes[glyph] = code;
    map->vChars[glyph] = int32_t(code);
    if (!map->classes) continue;
    // The database's first entry (in name order) for the value, through its "u" notation; a
    // block of its own keeps the per-character progress texts away from the caller.
    char notation[16];
    std::snprintf(notation, sizeof notation, "u%04X", unsigned(code));
    KolmGlyphLookupResult result{0, kNoUnicode, -1, 0};
    kolm::ScratchUSN quiet;
    KolmDoNameLookup(notation, &result, &quiet);
    if (quiet.block.code != 0) {
      KOLM_FAIL(usn, quiet.block.code);
      break;
    }
    if (result.found) map->classes[glyph] = uint16_t(result.properties);
  }
  kolm::ScratchUSN scratch;
  KmemDisposePtr(array, &scratch);
  return KOLM_FAILED(usn) ? 0 : (count > 0 ? 1 : 0);
}

}  // extern "C"
