// The standard-feature analyses: the dispatch list of generators and the analysis lists they
// fill, the mapping of the framework's vChar lists to a font's glyphs, and the writing of glyphs
// and ligature lists as Morph Input File text.
#include <unistd.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "EMFInternal.h"
#include "FontTableBuilder/FontTableBuilder.h"
#include "PlatformPaths.h"
#include "ResourceFork.h"

// Turns lists of vChars into glyph lists for one font and writes glyphs as tab-indented text
// lines. Lists come from memory or from resources; both ways end in a lookup through the font map
// that drops an entry as a whole when one of its vChars has no glyph, and the survivors are copied
// into a pointer block the caller owns. A separate path runs a table of generators and packs the
// analyses they wrote into one block that also governs the life of their files. Failures travel in
// the USNBlock, and most steps do nothing once it holds one.
KOLM_SOURCE_FILE("UtilityLibs/EnableMultiScriptFont/EMFMultiMorph");

namespace {

// No generator runs from the framework's own list: MakeAnalysis always finds no analysis.
const EMFProcEntry gProcList[] = {{kEMFRunAlways, nullptr}};

// Ends a vChar list both in memory and in a 'vlst' resource, so -1 can't itself be a member.
constexpr int32_t kListEnd = -1;
// sizeof counts bytes, which equals the number of flags only while each flag is one byte wide.
constexpr size_t kScriptFlagCount = sizeof(KolmFontMapData::scriptFlags);

// Big-endian whatever the host's byte order: the bytes 01 02 give 258.
uint16_t ReadU16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
// Each of the upper bytes is widened to unsigned before its shift, so a first byte of 0x80 or more
// does not overflow a signed int. FF FF FF FF comes out as -1, which is kListEnd.
int32_t ReadI32(const uint8_t* p) {
  return int32_t((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
}

// Hands the glyphs over as a new framework pointer block; null (count 0) when there are none.
uint16_t* NewMappedList(const std::vector<uint16_t>& glyphs, uint32_t elements, uint32_t* count,
                        USNBlock* usn) {
  *count = 0;
  // An empty result is not an error: null comes back with usn untouched, so a caller tells
  // "nothing mapped" from a failure by usn and not by the pointer.
  if (elements == 0) return nullptr;
  // The block's size follows the glyph words while the count reports elements: three mapped pairs
  // are 6 words, 12 bytes, and a count of 3.
  KmemPtr block = KmemNewPtr(uint32_t(glyphs.size() * sizeof(uint16_t)), usn);
  if (!block) {
    // An allocator that gave nothing but reported no error still has to end as a failure;
    // otherwise the null would read as an empty list.
    if (KOLM_FAILED(usn)) EnablerConvertKolmError(usn);
    else EMF_FAIL(usn, kEMFErrNoMemory);
    return nullptr;
  }
  std::memcpy(block, glyphs.data(), glyphs.size() * sizeof(uint16_t));
  *count = elements;
  // The caller now owns the block and has to release it with KmemDisposePtr, as MappedList's
  // destructor does.
  return reinterpret_cast<uint16_t*>(block);
}

// Element i of every array, kept when each of them maps. The first array's length counts.
uint16_t* MapParallel(const KolmFontMapData* map, std::span<const std::span<const int32_t>> arrays,
                      uint32_t* count, USNBlock* usn) {
  // The count is the one way to learn the length, since the block has no end mark, so a call
  // without it fails before any mapping.
  if (!count) {
    EMF_FAIL(usn, kEMFErrInternal);
    return nullptr;
  }
  *count = 0;
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  if (!map) {
    EMF_FAIL(usn, kEMFErrInternal);
    return nullptr;
  }
  // The result is interleaved, not one array after another: two arrays give first[0], second[0],
  // first[1], second[1] and so on.
  std::vector<uint16_t> glyphs;
  uint32_t elements = 0;
  // The other arrays are indexed with the first one's length and no further check, so both callers
  // make sure that they are at least as long.
  const size_t length = arrays[0].size();
  for (size_t i = 0; i < length; ++i) {
    // Room for the widest caller, the quad functions. A call with five arrays would need a larger
    // buffer here.
    uint16_t element[4];
    bool all = true;
    for (size_t a = 0; a < arrays.size() && all; ++a)
      all = kolm::emf::GlyphOf(*map, arrays[a][i], element[a]);
    // A partly mapped element is dropped whole, which keeps the rest aligned. With pairs (a0, b0)
    // and (a1, b1) where b0 has no glyph, the block holds only the glyphs of a1 and b1 and the
    // count is 1.
    if (!all) continue;
    glyphs.insert(glyphs.end(), element, element + arrays.size());
    ++elements;
  }
  return NewMappedList(glyphs, elements, count, usn);
}

// Nothing bounds the scan, so the array must contain a -1. The -1 itself is not counted: {5, 9,
// -1} has length 2.
size_t TerminatedLength(const int32_t* vChars) {
  size_t n = 0;
  while (vChars[n] != kListEnd) ++n;
  return n;
}

// Arrays in memory: the first up to its -1, the others at the same positions.
template <size_t N>
uint16_t* MapArrays(const KolmFontMapData* map, const int32_t* const (&arrays)[N], uint32_t* count,
                    USNBlock* usn) {
  // The null check comes before TerminatedLength reads the first array. The count is zeroed here
  // too, because this path never reaches MapParallel, which otherwise does it.
  for (const int32_t* array : arrays) {
    if (!array) {
      if (count) *count = 0;
      EMF_FAIL(usn, kEMFErrInternal);
      return nullptr;
    }
  }
  // Only the first array needs a -1. The others are read to the same length without looking for
  // one, so a shorter one would be read past its end.
  const size_t length = TerminatedLength(arrays[0]);
  std::span<const int32_t> spans[N];
  for (size_t a = 0; a < N; ++a) spans[a] = {arrays[a], length};
  return MapParallel(map, spans, count, usn);
}

// A 'vlst' resource as vChars, without its -1; false (-33) when it has none.
bool ReadVCharList(int16_t id, std::vector<int32_t>& vChars, USNBlock* usn) {
  std::vector<uint8_t> bytes;
  if (!kolm::emf::ReadListResource(kolm::emf::kVCharListType, id, bytes, usn)) return false;
  // Entries are four bytes each; one to three leftover bytes are never read. Running out of
  // entries before a -1 is a failure, even when valid vChars were already collected.
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    const int32_t vChar = ReadI32(&bytes[at]);
    if (vChar == kListEnd) return true;
    // Values are appended without clearing the vector, so the caller hands in an empty one, and
    // after a failure it may hold part of the list.
    vChars.push_back(vChar);
  }
  EMF_FAIL(usn, kEMFErrMissingResource);
  return false;
}

// 'vlst' resources read in parallel: each at least as long as the first.
template <size_t N>
uint16_t* MapResources(const KolmFontMapData* map, const int16_t (&ids)[N], uint32_t* count,
                       USNBlock* usn) {
  if (count) *count = 0;
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  // The spans only point into these vectors, so the vectors have to live, unchanged, until
  // MapParallel returns.
  std::vector<int32_t> lists[N];
  std::span<const int32_t> spans[N];
  for (size_t a = 0; a < N; ++a) {
    if (!ReadVCharList(ids[a], lists[a], usn)) return nullptr;
    // The first list passes trivially, being compared with itself. A later list may be longer, and
    // its surplus is ignored; a shorter one fails, since MapParallel would index past its end.
    if (lists[a].size() < lists[0].size()) {
      EMF_FAIL(usn, kEMFErrMissingResource);
      return nullptr;
    }
    spans[a] = lists[a];
  }
  return MapParallel(map, spans, count, usn);
}

}  // namespace

namespace kolm::emf {

// A null usn makes this a no-op, so such a caller sees only the null or false result. The code is
// stored after Checkpoint, so the given code is what remains in the block.
void Fail(USNBlock* usn, const char* sourceFile, int line, int32_t code) {
  if (!usn) return;
  Checkpoint(usn, sourceFile, line);
  usn->code = code;
}

// Called after font table builder calls to turn their error into this library's own. It returns
// false for a failure whatever the conversion leaves in usn, unlike KolmSucceeded.
bool FTBSucceeded(USNBlock* usn) {
  if (!KOLM_FAILED(usn)) return true;
  EnablerConvertFTBError(usn);
  return false;
}

// Tests usn again after the conversion, so an error that the conversion clears counts as success
// and the caller goes on.
bool KolmSucceeded(USNBlock* usn) {
  if (!KOLM_FAILED(usn)) return true;
  EnablerConvertKolmError(usn);
  return !KOLM_FAILED(usn);
}

// Negative vChars are refused before the unsigned comparison with the limit. A table entry of
// 0xFFFF means that the font has no glyph for the vChar; in that case glyph has already been set
// to 0xFFFF, so it may be used only when the result is true. Glyph 0 counts as mapped.
bool GlyphOf(const KolmFontMapData& map, int32_t vChar, uint16_t& glyph) {
  if (vChar < 0 || uint32_t(vChar) >= map.vCharLimit || !map.glyphsByVChar) return false;
  glyph = map.glyphsByVChar[vChar];
  return glyph != 0xFFFF;
}

// Frees into a scratch block because a destructor has no caller's usn to report to, and a list
// that mapped nothing holds null.
MappedList::~MappedList() {
  ScratchUSN scratch;
  if (glyphs) KmemDisposePtr(glyphs, &scratch);
}

bool ReadListResource(uint32_t type, int16_t id, std::vector<uint8_t>& bytes, USNBlock* usn) {
  // The framework's own lists come first; a program may add lists of its own in its current
  // resource file.
  const std::string path = platform::ResourceFolder() + "/" + kVCharListFile;
  int16_t refNum = 0;
  // A file that does not open is no error here: the search simply moves on to the current resource
  // file.
  if (platform::ResourceFile::Open(path, platform::ForkPlace::kDataFork,
                                   platform::ResourcePermission::kRead,
                                   refNum) == platform::ForkStatus::kOk) {
    const platform::Resource* resource = platform::ResourceFile::Find(refNum)->Get(type, id);
    // The data is copied while the file is open. After Close the pointer is only compared with
    // null, never followed.
    if (resource) bytes = resource->data;
    platform::ResourceFile::Close(refNum, false);
    // A resource of the same type and id in the framework's file hides the program's own, so a
    // program's lists need ids that the framework does not use.
    if (resource) return true;
  }
  if (platform::ResourceFile* current =
          platform::ResourceFile::Find(platform::CurrentResourceFile())) {
    if (const platform::Resource* resource = current->Get(type, id)) {
      bytes = resource->data;
      return true;
    }
  }
  EMF_FAIL(usn, kEMFErrMissingResource);
  return false;
}

// Runs the entries in order up to the one with a null generator and gathers each analysis whose
// generator returned nonzero. Null comes back both on failure and when nothing was gathered; only
// usn tells them apart. A list that is returned belongs to the caller, who gives it to
// DisposeAnalysis to delete the files and free the block.
EMFAnalysisList* MakeAnalysisFromList(const EMFProcEntry* procList, KolmFontMapData* fontMap,
                                      PostTable post, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  std::vector<EMFAnalysis> made;
  // Captures the vector by reference, so a call removes the files of whatever has been gathered by
  // then. It serves the failure exits, where no list is returned through which the caller could
  // delete them.
  auto removeFiles = [&made] {
    for (const EMFAnalysis& analysis : made) unlink(analysis.file.path);
  };
  for (const EMFProcEntry* entry = procList; entry && entry->generator; ++entry) {
    // A condition other than kEMFRunAlways is an index into the font's script flags, checked
    // against their number before the read. Without a font map, only the unconditional entries
    // run.
    const bool runs = entry->condition == kEMFRunAlways ||
                      (fontMap && entry->condition < kScriptFlagCount &&
                       fontMap->scriptFlags[entry->condition] != 0);
    if (!runs) continue;
    // Zeroed for each generator, so nothing from the entry before leaks into this one.
    EMFAnalysis analysis{};
    const uint8_t wrote = entry->generator(fontMap, &analysis, post, usn);
    // One failure gives up the whole list: the analyses made earlier are discarded along with
    // their files.
    if (KOLM_FAILED(usn)) {
      removeFiles();
      return nullptr;
    }
    if (wrote) made.push_back(analysis);
  }
  if (made.empty()) return nullptr;
  // Header and entries share a single block, so one KmemDisposePtr frees them together.
  const size_t size = sizeof(EMFAnalysisList) + made.size() * sizeof(EMFAnalysis);
  auto* list = reinterpret_cast<EMFAnalysisList*>(KmemNewPtr(uint32_t(size), usn));
  if (!list) {
    if (KOLM_FAILED(usn)) EnablerConvertKolmError(usn);
    else EMF_FAIL(usn, kEMFErrNoMemory);
    removeFiles();
    return nullptr;
  }
  list->count = uint32_t(made.size());
  // The entries are copied as raw bytes, so EMFAnalysis has to stay trivially copyable; a member
  // with a constructor or destructor would break this.
  std::memcpy(list->analyses, made.data(), made.size() * sizeof(EMFAnalysis));
  return list;
}

}  // namespace kolm::emf

extern "C" {

// gProcList begins with the null generator that ends the loop, so the result is null without a
// failure. An entry that is to run has to stand before that terminator.
EMFAnalysisList* MakeAnalysis(KolmFontMapData* fontMap, PostTable post, USNBlock* usn) {
  return kolm::emf::MakeAnalysisFromList(gProcList, fontMap, post, usn);
}

// Works even when usn already holds a failure, so it can be called while cleaning up. The files go
// first, because their paths lie inside the block that is freed next, and the disposal reports
// into a scratch block so that the caller's error stays as it was.
void DisposeAnalysis(EMFAnalysisList* list, USNBlock* usn) {
  if (!list) return;
  KOLM_CHECKPOINT(usn);
  // A file that cannot be deleted is left behind: the temporary folder goes at exit anyway.
  for (uint32_t i = 0; i < list->count; ++i) unlink(list->analyses[i].file.path);
  kolm::ScratchUSN scratch;
  KmemDisposePtr(list, &scratch);
}

// The braces let the compiler deduce the number of arrays, here one, which becomes the number of
// glyphs per element in the block.
uint16_t* MapSingleArray(const KolmFontMapData* fontMap, const int32_t* vChars, uint32_t* count,
                         USNBlock* usn) {
  return MapArrays(fontMap, {vChars}, count, usn);
}

// The count is of pairs, so the block holds twice as many glyphs. Only first needs the closing -1,
// but second must reach at least as far.
uint16_t* MapPairedArrays(const KolmFontMapData* fontMap, const int32_t* first,
                          const int32_t* second, uint32_t* count, USNBlock* usn) {
  return MapArrays(fontMap, {first, second}, count, usn);
}

// Yields three glyphs per element, in argument order. A position is kept only if all three vChars
// map.
uint16_t* MapTripleArrays(const KolmFontMapData* fontMap, const int32_t* first,
                          const int32_t* second, const int32_t* third, uint32_t* count,
                          USNBlock* usn) {
  return MapArrays(fontMap, {first, second, third}, count, usn);
}

// Four arrays is the most MapParallel has room for in its element buffer.
uint16_t* MapQuadArrays(const KolmFontMapData* fontMap, const int32_t* first,
                        const int32_t* second, const int32_t* third, const int32_t* fourth,
                        uint32_t* count, USNBlock* usn) {
  return MapArrays(fontMap, {first, second, third, fourth}, count, usn);
}

// Maps packed entries of varying length. Each is a big-endian word n followed by n + 1 vChars of
// two bytes, and a word of 0 ends the data. The block repeats this shape with n + 1 as the leading
// word: for n = 2, 8 bytes are read and, if all vChars map, the word 3 and three glyphs are
// stored. AppendMappedList reads this layout.
uint16_t* MapList(const KolmFontMapData* fontMap, const uint8_t* data, uint32_t dataSize,
                  uint32_t* count, USNBlock* usn) {
  if (!count) {
    EMF_FAIL(usn, kEMFErrInternal);
    return nullptr;
  }
  *count = 0;
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  // A null pointer with size 0 gets past this test, but then fails at the first length word
  // without being read.
  if (!fontMap || (!data && dataSize)) {
    EMF_FAIL(usn, kEMFErrInternal);
    return nullptr;
  }
  std::vector<uint16_t> glyphs;
  uint32_t entries = 0;
  size_t at = 0;
  for (;;) {
    // Data that ends without the 0 word is a failure, not a short list, and this includes empty
    // data.
    if (at + 2 > dataSize) {
      EMF_FAIL(usn, kEMFErrMissingResource);
      return nullptr;
    }
    const uint16_t components = ReadU16(data + at);
    at += 2;
    if (components == 0) break;
    const size_t vChars = size_t(components) + 1;
    // The whole entry is measured before any of it is read, so a length word that promises more
    // than the data holds fails here.
    if (at + 2 * vChars > dataSize) {
      EMF_FAIL(usn, kEMFErrMissingResource);
      return nullptr;
    }
    // Remembered so that an entry with an unmapped vChar can be cut off again, together with its
    // length word and the glyphs already pushed.
    const size_t entryStart = glyphs.size();
    glyphs.push_back(uint16_t(vChars));
    bool all = true;
    for (size_t i = 0; i < vChars && all; ++i) {
      uint16_t glyph = 0;
      all = kolm::emf::GlyphOf(*fontMap, ReadU16(data + at + 2 * i), glyph);
      glyphs.push_back(glyph);
    }
    // Advances by the full entry even when the loop above stopped early at an unmapped vChar;
    // otherwise the next length word would be read from the middle of this entry.
    at += 2 * vChars;
    if (all) ++entries;
    else glyphs.resize(entryStart);
  }
  return NewMappedList(glyphs, entries, count, usn);
}

// Takes a resource id in place of an array. The list comes through ReadListResource, so it may be
// the framework's or one from the program's current resource file.
uint16_t* MapSingleResource(const KolmFontMapData* fontMap, int16_t id, uint32_t* count,
                            USNBlock* usn) {
  return MapResources(fontMap, {id}, count, usn);
}

// Each id is looked up on its own, so the two lists of a pair may come from different files. The
// second must have at least as many vChars before its -1 as the first.
uint16_t* MapPairedResources(const KolmFontMapData* fontMap, int16_t firstID, int16_t secondID,
                             uint32_t* count, USNBlock* usn) {
  return MapResources(fontMap, {firstID, secondID}, count, usn);
}

// Gives the same interleaved block as MapTripleArrays, but a list that is missing or shorter than
// the first fails with kEMFErrMissingResource.
uint16_t* MapTripleResources(const KolmFontMapData* fontMap, int16_t firstID, int16_t secondID,
                             int16_t thirdID, uint32_t* count, USNBlock* usn) {
  return MapResources(fontMap, {firstID, secondID, thirdID}, count, usn);
}

// The lists are read in argument order, and the first that fails stops the call before anything is
// mapped.
uint16_t* MapQuadResources(const KolmFontMapData* fontMap, int16_t firstID, int16_t secondID,
                           int16_t thirdID, int16_t fourthID, uint32_t* count, USNBlock* usn) {
  return MapResources(fontMap, {firstID, secondID, thirdID, fourthID}, count, usn);
}

// Uses the ligature resource type and its packed entries instead of the -1 lists of the other
// resource functions. The count is zeroed before the read, so it is valid even if the resource is
// missing; a null count is refused later, by MapList.
uint16_t* MapListResource(const KolmFontMapData* fontMap, int16_t id, uint32_t* count,
                          USNBlock* usn) {
  if (count) *count = 0;
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  std::vector<uint8_t> bytes;
  if (!kolm::emf::ReadListResource(kolm::emf::kLigatureListType, id, bytes, usn)) return nullptr;
  return MapList(fontMap, bytes.data(), uint32_t(bytes.size()), count, usn);
}

// Each element is the glyph from the lowercase list followed by its partner from the uppercase
// list. A letter for which the font lacks either one is left out.
uint16_t* MakeLowerUppers(const KolmFontMapData* fontMap, uint32_t* count, USNBlock* usn) {
  return MapPairedResources(fontMap, kEMFLowercaseList, kEMFUppercaseList, count, usn);
}

// Writes one token. A null post selects numbers throughout. Errors from the name lookup and from
// the builder go through different conversions, so each is checked with its own function.
void AppendGlyphNameOrNumber(FTBHandle ftb, uint16_t glyph, PostTable post, uint8_t addBlank,
                             USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  // Starts empty so that the test below picks the number when there is no 'post' table to ask. A
  // 'post' name is a Pascal string of up to 255 characters, which fits with its closing null.
  char name[256] = "";
  if (post) {
    KolmFindPSGlyphNameFromTable(post, glyph, name, usn);
    if (!kolm::emf::KolmSucceeded(usn)) return;
  }
  // An unnamed glyph (format 3 'post', an empty name) is written as its number: an empty token
  // would break the file.
  if (name[0]) {
    FTBAppendCString(ftb, name, usn);
    if (addBlank && !KOLM_FAILED(usn)) FTBAppendChar(ftb, ' ', usn);
  } else {
    FTBAppendNumber(ftb, glyph, addBlank, usn);
  }
  kolm::emf::FTBSucceeded(usn);
}

// Expects the layout of MapList, where each entry starts with its glyph count. The blocks of the
// single to quad functions have no such word and can't be passed here. Without a post table, the
// entry 3, 10, 11, 12 is written as a tab, "10 11 12" and a carriage return.
void AppendMappedList(FTBHandle ftb, const uint16_t* list, uint32_t count, PostTable post,
                      USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  const uint16_t* entry = list;
  for (uint32_t i = 0; i < count && !KOLM_FAILED(usn); ++i) {
    const uint16_t glyphs = entry[0];
    FTBAppendChar(ftb, '\t', usn);
    if (!kolm::emf::FTBSucceeded(usn)) return;
    // The blank is asked for only between glyphs, not after the last. Once one append fails, the
    // remaining calls return at once, so a single check after the loop is enough.
    for (uint16_t g = 0; g < glyphs; ++g)
      AppendGlyphNameOrNumber(ftb, entry[1 + g], post, g + 1 < glyphs, usn);
    if (KOLM_FAILED(usn)) return;
    FTBAppendChar(ftb, '\r', usn);
    kolm::emf::FTBSucceeded(usn);
    // Steps over the count word and its glyphs: an entry of 3 glyphs moves the pointer by 4 words.
    entry += 1 + glyphs;
  }
}

// Writes one two-part ligature line by glyph number: for the glyphs 100, 50 and 51, a tab, "100",
// a tab, "50 51" and a carriage return.
void AddLig2(FTBHandle ftb, const KolmFontMapData* fontMap, int32_t ligature, int32_t first,
             int32_t second, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  uint16_t glyphs[3];
  // All three glyphs are looked up before the first character is written, so a font that lacks one
  // gets no line at all instead of half a line. This is not reported as a failure.
  if (!fontMap || !kolm::emf::GlyphOf(*fontMap, ligature, glyphs[0]) ||
      !kolm::emf::GlyphOf(*fontMap, first, glyphs[1]) ||
      !kolm::emf::GlyphOf(*fontMap, second, glyphs[2]))
    return;
  FTBAppendChar(ftb, '\t', usn);
  FTBAppendNumber(ftb, glyphs[0], 0, usn);
  FTBAppendChar(ftb, '\t', usn);
  FTBAppendNumber(ftb, glyphs[1], 1, usn);
  FTBAppendNumber(ftb, glyphs[2], 0, usn);
  FTBAppendChar(ftb, '\r', usn);
  // The builder's error is converted once, after the last append; the result is left in usn for
  // the caller.
  kolm::emf::FTBSucceeded(usn);
}

}  // extern "C"
