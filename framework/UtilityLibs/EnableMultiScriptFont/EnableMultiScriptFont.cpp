// The one-call multiscript enabler: glyph names, 'post', the font map, extra and listed glyphs,
// 'cmap' subtables, 'prop', checks, morph tables, 'just' and 'kern', in that order, each switched
// on by a flag or a named file; and the copy of the standard analyses' Morph Input Files to a
// stream.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "EMFInternal.h"
#include "KolmCMAPEdit.h"
#include "KolmFEAT.h"
#include "KolmFileUtilities.h"
#include "KolmCodes.h"
#include "KolmFont.h"
#include "KolmGLYF.h"
#include "KolmJUST.h"
#include "KolmKERN.h"
#include "KolmMetrics.h"
#include "KolmNAME.h"
#include "KolmOwners.h"
#include "KolmPOST.h"
#include "KolmPOSTBuild.h"
#include "KolmPROP.h"
#include "KolmReader.h"
#include "KolmTags.h"

KOLM_SOURCE_FILE("UtilityLibs/EnableMultiScriptFont/EnableMultiScriptFont");

namespace {

using kolm::emf::GlyphOf;
using kolm::emf::KolmSucceeded;

// 'head' flags: the font requires layout, has metamorphosis effects by default, has strong
// right-to-left glyphs, has rearrangement effects.
constexpr uint16_t kHeadRequiresLayout = 0x0080;
constexpr uint16_t kHeadMetamorphosisByDefault = 0x0100;
constexpr uint16_t kHeadStrongRightToLeft = 0x0200;
constexpr uint16_t kHeadRearrangement = 0x0400;

// cmap platforms and the Roman script, as the framework counts them (the sfnt value plus 1).
constexpr uint32_t kMacintoshPlatform = 1 + 1;
constexpr uint32_t kRomanScript = 0 + 1;

// The mirror pairs of the 'prop' step, and the furthest apart a pair's glyphs may lie (each
// glyph's word holds the signed distance to the other in four bits).
constexpr int32_t kMirrorReach = 7;
constexpr int16_t kMirrorList = kEMFMirrorList;
constexpr int16_t kMirroredList = kEMFMirroredList;

constexpr uint16_t kNoGlyph = 0xFFFF;

// The name of the glyph the enabler adds as a kashida without side bearings.
constexpr char kKashidaNoSideBearingsName[] = "kashidaautonosidebearingarabic";

bool Named(const KolmFSSpec& file) { return file.path[0] != '\0'; }

void Progress(USNBlock* usn, const char* text) {
  if (usn && usn->progressProc)
    USNReportProgress(kKolmAnyMessageType, 0, 0, text, uint32_t(std::strlen(text)), usn);
}

bool IsSet(const KolmFontMapData& map, std::initializer_list<int> scripts) {
  for (int s : scripts)
    if (map.scriptFlags[s]) return true;
  return false;
}

// A table of the font as a handle copy, or none when the font lacks it.
kolm::OwnedHandle TableCopy(KmemHandle font, KolmFourCharCode tag, USNBlock* usn) {
  const uint8_t has = KolmFontHasTable(font, tag, usn);
  if (!KolmSucceeded(usn) || !has) return nullptr;
  uint32_t length = 0;
  kolm::OwnedHandle copy(KolmGetFontTableHandle(font, tag, &length, usn));
  if (!KolmSucceeded(usn)) return nullptr;
  return copy;
}

uint8_t StoreTable(KmemHandle font, KolmFourCharCode tag, KmemHandle table, USNBlock* usn) {
  const kolm::ByteView bytes = kolm::HandleBytes(table);
  const uint8_t changed =
      KolmSetFontTable(font, 0, tag, uint32_t(bytes.size()), bytes.data(), nullptr, usn);
  return KolmSucceeded(usn) ? changed : 0;
}

// Every table of the font as the run found it, so that a failed run leaves the font as it was.
class FontSnapshot {
 public:
  explicit FontSnapshot(KmemHandle font) : font_(font) {}

  bool Take(USNBlock* usn) {
    modified_ = reinterpret_cast<KolmFontRecord*>(*font_)->modified;
    const uint32_t count = KolmCountFontTables(font_, usn);
    for (uint32_t index = 1; index <= count && !KOLM_FAILED(usn); ++index) {
      Table table;
      const uint32_t length = KolmGetFontTable(font_, index, nullptr, &table.tag, usn);
      table.bytes.resize(length);
      if (length && !KOLM_FAILED(usn))
        KolmGetFontTable(font_, index, table.bytes.data(), nullptr, usn);
      tables_.push_back(std::move(table));
    }
    return KolmSucceeded(usn);
  }

  // Deletes the tables the run made and puts back those it changed, each with a block of its own
  // so that the run's error survives.
  void Restore() {
    bool whole = true;
    kolm::ScratchUSN scratch;
    std::vector<KolmFourCharCode> present;
    const uint32_t count = KolmCountFontTables(font_, &scratch);
    for (uint32_t index = 1; index <= count && !KOLM_FAILED(&scratch); ++index) {
      KolmFourCharCode tag = 0;
      KolmGetFontTable(font_, index, nullptr, &tag, &scratch);
      present.push_back(tag);
    }
    whole = !KOLM_FAILED(&scratch);
    for (KolmFourCharCode tag : present) {
      if (Find(tag)) continue;
      kolm::ScratchUSN deletion;
      KolmDeleteFontTable(font_, 0, tag, nullptr, &deletion);
      whole = whole && !KOLM_FAILED(&deletion);
    }
    for (const Table& table : tables_) {
      // A directory may name a tag twice; reads and writes by tag reach only its first table,
      // so the run cannot have changed a later one, and writing that one back would put its
      // bytes over the first.
      if (Find(table.tag) != &table) continue;
      kolm::ScratchUSN restore;
      std::vector<uint8_t> now;
      uint32_t index = 0;
      const uint32_t length = KolmFindFontTable(font_, table.tag, nullptr, &index, &restore);
      if (index && !KOLM_FAILED(&restore)) {
        now.resize(length);
        if (length) KolmFindFontTable(font_, table.tag, now.data(), nullptr, &restore);
        if (!KOLM_FAILED(&restore) && now == table.bytes) continue;
      }
      kolm::ScratchUSN store;
      KolmSetFontTable(font_, 0, table.tag, uint32_t(table.bytes.size()), table.bytes.data(),
                       nullptr, &store);
      whole = whole && !KOLM_FAILED(&store);
    }
    if (whole) reinterpret_cast<KolmFontRecord*>(*font_)->modified = modified_;
  }

 private:
  struct Table {
    KolmFourCharCode tag = 0;
    std::vector<uint8_t> bytes;
  };
  const Table* Find(KolmFourCharCode tag) const {
    for (const Table& table : tables_)
      if (table.tag == tag) return &table;
    return nullptr;
  }

  KmemHandle font_;
  uint8_t modified_ = 0;
  std::vector<Table> tables_;
};

// The caller's callbacks and reference constants, put back however the call ends.
class CallbackGuard {
 public:
  explicit CallbackGuard(USNBlock* usn)
      : usn_(usn),
        errorProc_(usn->errorProc),
        errorRefCon_(usn->errorRefCon),
        progressProc_(usn->progressProc),
        progressRefCon_(usn->progressRefCon) {}
  CallbackGuard(const CallbackGuard&) = delete;
  CallbackGuard& operator=(const CallbackGuard&) = delete;
  ~CallbackGuard() {
    usn_->errorProc = errorProc_;
    usn_->errorRefCon = errorRefCon_;
    usn_->progressProc = progressProc_;
    usn_->progressRefCon = progressRefCon_;
  }

 private:
  USNBlock* usn_;
  USNMessageProc errorProc_;
  intptr_t errorRefCon_;
  USNMessageProc progressProc_;
  intptr_t progressRefCon_;
};

// Opens the log for appending and routes the block's messages into it; 0 when it does not open.
int16_t OpenLog(const KolmFSSpec& file, USNBlock* usn) {
  int16_t refNum = 0;
  if (FSpOpenDFCompat(&file, kFSReadWritePermission, &refNum) != kFSNoError) return 0;
  int32_t length = 0;
  if (KolmGetForkLength(refNum, &length) != kFSNoError ||
      KolmSetForkMark(refNum, length) != kFSNoError) {
    KolmCloseFork(refNum);
    return 0;
  }
  usn->errorProc = usn->progressProc = kolm::emf::WriteStringToLog;
  usn->errorRefCon = usn->progressRefCon = refNum;
  return refNum;
}

// What one run owns, freed however it ends.
struct Run {
  KmemHandle font;
  KolmFontMapData* map = nullptr;
  KmemPtr extraList = nullptr;
  KmemPtr listUsed = nullptr;

  ~Run() {
    kolm::ScratchUSN scratch;
    if (listUsed && listUsed != extraList) KmemDisposePtr(listUsed, &scratch);
    if (extraList) KmemDisposePtr(extraList, &scratch);
    DisposeMap();
  }
  void DisposeMap() {
    kolm::ScratchUSN scratch;
    if (map) KolmDisposeFontMap(map, &scratch);
    map = nullptr;
  }
  bool NewMap(uint32_t flags, USNBlock* usn) {
    DisposeMap();
    map = KolmNewFontMap(font, nullptr, (flags & kEMFVersion1Properties) ? 1 : 0, usn);
    if (!KolmSucceeded(usn)) return false;
    if (!map) EMF_FAIL(usn, kEMFErrInternal);
    return map != nullptr;
  }
};

// The 'kern' step: a table made from the family's kerning, through the encoding
// KerningEncoding chooses.
uint8_t ConvertFamilyKerning(const EMFEnablerContext& context, USNBlock* usn) {
  KmemHandle font = context.font;
  const uint8_t hasKern = KolmFontHasTable(font, kolm::tag::kern, usn);
  if (!KolmSucceeded(usn)) return 0;
  if (hasKern) {
    EMF_FAIL(usn, kEMFErrKernExists);
    return 0;
  }
  const uint32_t encoding = kolm::emf::KerningEncoding(font, usn);
  if (KOLM_FAILED(usn) || encoding == 0) return 0;
  const uint8_t changed = KolmConvertPennrowKerning(
      font, context.familyResourceID, uint16_t(context.familyStyle & 0xFFFF), encoding, usn);
  return KolmSucceeded(usn) ? changed : 0;
}

}  // namespace

namespace kolm::emf {

int32_t WriteStringToLog(intptr_t refCon, const unsigned char* text, uint32_t length) {
  int32_t count = int32_t(length);
  return FSWriteNoCache(int16_t(refCon), &count, text);
}

uint32_t KerningEncoding(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  const uint8_t hasCmap = KolmFontHasTable(font, kolm::tag::cmap, usn);
  const uint32_t count = hasCmap && !KOLM_FAILED(usn) ? KolmCountFontEncodings(font, usn) : 0;
  if (!KolmSucceeded(usn)) return 0;
  if (count == 0) {
    EMF_FAIL(usn, kEMFErrMissingVitalTable);
    return 0;
  }
  uint32_t chosen = 0;
  for (uint32_t index = 1; index <= count; ++index) {
    uint32_t script = 0;
    const uint32_t platform = KolmGetFontEncoding(font, index, &script, nullptr, usn);
    if (!KolmSucceeded(usn)) return 0;
    if (platform != kMacintoshPlatform) continue;
    if (script == kRomanScript) return index;
    if (!chosen) chosen = index;
  }
  return chosen;
}

uint8_t HasEnoughContent(const KolmFontMapData* map, int16_t script, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  std::vector<uint8_t> bytes;
  if (!ReadListResource(kolm::tag::SUFF, int16_t(kEMFScriptContentsFirstID + script), bytes,
                        usn))
    return 0;
  // A count, then that many vChars; a list shorter than its count is as good as none.
  const kolm::ByteView list(bytes.data(), bytes.size());
  uint32_t count = 0;
  if (!list.U32(0, count) || count > (list.size() - 4) / 4) {
    EMF_FAIL(usn, kEMFErrMissingResource);
    return 0;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t vChar = 0;
    uint16_t glyph = 0;
    if (!list.U32(4 + 4 * size_t(i), vChar) || !GlyphOf(*map, int32_t(vChar), glyph)) return 0;
  }
  return 1;
}

uint8_t UpdateCmaps(KmemHandle font, KolmFontMapData* map, uint8_t addUnicode,
                    uint8_t addScripts, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  uint8_t changed = 0;
  if (addUnicode) {
    changed |= KolmAddUnicodeCMAP(font, map, usn);
    if (KOLM_FAILED(usn)) return 0;
  }
  // A script whose list is missing is reported after every other script has been surveyed.
  bool missing = false;
  for (int16_t script = 0; script < kEMFScriptCount; ++script) {
    USNBlock probe = *usn;
    const uint8_t enough = HasEnoughContent(map, script, &probe);
    if (probe.code == kEMFErrMissingResource) {
      missing = true;
    } else if (probe.code != 0) {
      *usn = probe;
      return 0;
    }
    if (enough && addScripts) {
      changed |= KolmAddScriptCMAP(font, map, script, 0, usn);
      if (KOLM_FAILED(usn)) return 0;
    }
    map->scriptFlags[script] = enough ? 1 : 0;
  }
  if (missing) {
    EMF_FAIL(usn, kEMFErrMissingResource);
    return 0;
  }
  return changed;
}

uint8_t MakePropTable(EMFEnablerContext* context, KolmFontMapData* map, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  Progress(usn, "Making 'prop' table\n");
  const bool rightToLeft = IsSet(*map, {kEMFScriptArabic, kEMFScriptHebrew});
  bool leftToRight = map->scriptFlags[kEMFScriptRoman] != 0;
  for (int s = kEMFScriptGreek; s < kEMFScriptCount; ++s) leftToRight |= map->scriptFlags[s] != 0;
  Progress(usn, leftToRight ? "\tFont has LR glyphs:\tTRUE\n" : "\tFont has LR glyphs:\tFALSE\n");
  Progress(usn, rightToLeft ? "\tFont has RL glyphs:\tTRUE\n" : "\tFont has RL glyphs:\tFALSE\n");
  uint32_t pairCount = 0;
  kolm::OwnedPtrOf<uint16_t> pairs(
      MapPairedResources(map, kMirrorList, kMirroredList, &pairCount, usn));
  if (KOLM_FAILED(usn)) return 0;
  // A property word holds the distance to a glyph's mirror in four bits: a pair further apart
  // than the format can say is left without mirror bits, rather than failing the whole step.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < pairCount; ++i) {
    const uint16_t glyph = pairs.get()[2 * i], mirror = pairs.get()[2 * i + 1];
    const int32_t distance = int32_t(mirror) - int32_t(glyph);
    if (distance < -kMirrorReach || distance > kMirrorReach) continue;
    pairs.get()[2 * kept] = glyph;
    pairs.get()[2 * kept + 1] = mirror;
    ++kept;
  }
  pairCount = kept;
  kolm::OwnedHandle prop(KolmMakeFullPropTable(
      context->font, map->classes, map->glyphCount, pairs.get(), pairCount,
      rightToLeft && !leftToRight, (context->flags & kEMFVersion1Properties) ? 1 : 0, usn));
  if (!KolmSucceeded(usn)) return 0;
  return StoreTable(context->font, kolm::tag::prop, prop.get(), usn);
}

uint8_t DoChecks(EMFEnablerContext* context, KolmFontMapData* map, uint8_t withFdsc,
                 USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  KmemHandle font = context->font;
  uint8_t changed = KolmCheckNameTable(font, context->familyResourceID,
                                       int16_t(context->familyStyle & 0xFFFF), usn);
  uint16_t headFlags = kHeadMetamorphosisByDefault;
  if (IsSet(*map, {kEMFScriptArabic, kEMFScriptHebrew}))
    headFlags = kHeadRequiresLayout | kHeadMetamorphosisByDefault | kHeadStrongRightToLeft;
  if (IsSet(*map, {kEMFScriptDevanagari, kEMFScriptGurmukhi, kEMFScriptGujarati}))
    headFlags |= kHeadRequiresLayout | kHeadStrongRightToLeft | kHeadRearrangement;
  if (!KOLM_FAILED(usn)) changed |= KolmAddHeadFlags(font, headFlags, usn);
  if (withFdsc && !KOLM_FAILED(usn))
    changed |= KolmMakeFdscTable(font, &context->italicAngle, &context->italicAngleKnown,
                                 uint32_t(context->familyStyle), usn);
  if (!KOLM_FAILED(usn)) changed |= KolmUpdateKERNTable(font, usn);
  return KolmSucceeded(usn) ? changed : 0;
}

uint8_t DoMorph(EMFEnablerContext* context, KolmFontMapData* map, uint8_t runAnalysis,
                uint8_t /*option1*/, uint8_t /*option2*/, uint8_t smallestLookups,
                USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  KmemHandle font = context->font;
  if (Named(context->replacingMorphInputFile)) {
    uint8_t changed = KolmRemoveMorphSuite(font, usn);
    if (!KolmSucceeded(usn)) return 0;
    changed |= AddMorphFromMIF(font, map, &context->replacingMorphInputFile, smallestLookups, usn);
    if (KOLM_FAILED(usn)) context->compilerCodePassedOn = 1;
    return KOLM_FAILED(usn) ? 0 : changed;
  }
  uint8_t changed = 0;
  EMFAnalysisList* analyses = nullptr;
  if (runAnalysis) {
    kolm::OwnedHandle post;
    if (Named(context->analysisOutputFile)) {
      post = TableCopy(font, kolm::tag::post, usn);
      if (KOLM_FAILED(usn)) return 0;
    }
    changed |= KolmRemoveMorphSuite(font, usn);
    if (!KolmSucceeded(usn)) return 0;
    analyses = MakeAnalysis(map, post.get(), usn);
    if (KOLM_FAILED(usn)) return 0;
  }
  std::vector<KolmFSSpec> files;
  for (uint32_t i = 0; analyses && i < analyses->count; ++i)
    files.push_back(analyses->analyses[i].file);
  if (Named(context->morphInputFile)) files.push_back(context->morphInputFile);
  // Each gathered file is compiled in turn into the tables the ones before it made.
  for (const KolmFSSpec& file : files) {
    changed |= AddMorphFromMIF(font, map, &file, smallestLookups, usn);
    if (KOLM_FAILED(usn)) {
      context->compilerCodePassedOn = 1;
      break;
    }
  }
  kolm::ScratchUSN scratch;
  DisposeAnalysis(analyses, &scratch);
  return KOLM_FAILED(usn) ? 0 : changed;
}

uint8_t DoSimpleJust(EMFEnablerContext* context, KolmFontMapData* /*map*/, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  kolm::OwnedHandle prop = TableCopy(context->font, kolm::tag::prop, usn);
  if (KOLM_FAILED(usn)) return 0;
  kolm::OwnedHandle just(
      KolmMakeGenericJustTable(context->font, prop ? *prop.get() : nullptr, 1, usn));
  if (!KolmSucceeded(usn)) return 0;
  return StoreTable(context->font, kolm::tag::just, just.get(), usn);
}

uint8_t DoComplexJust(EMFEnablerContext* context, KolmFontMapData* map, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  KolmFSSpec file{};
  MakeComplexJIF(context->font, map, &file, usn);
  if (KOLM_FAILED(usn)) return 0;
  // The generated file names glyphs by their 'post' names.
  const uint8_t changed = AddJustificationFromFile(&file, context->font, 1, usn);
  EnablerConvertPJFError(usn);
  unlink(file.path);
  return KOLM_FAILED(usn) ? 0 : changed;
}

KmemPtr CheckForNeededExtraGlyphs(KmemHandle font, const KolmFontMapData* map, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  bool suitable = false;
  uint16_t glyph = 0;
  if (GlyphOf(*map, kEMFKashidaNoSideBearingsVChar, glyph)) {
    kolm::OwnedPtr data(KolmGetTTGlyphData(font, glyph, usn));
    if (!KolmSucceeded(usn)) return nullptr;
    // A glyph without outline data counts as an empty simple glyph at 0.
    int16_t contours = 0, xMin = 0, xMax = 0;
    kolm::ScratchUSN scratch;
    const kolm::ByteView header(data.get(), data ? KmemGetPtrSize(data.get(), &scratch) : 0);
    if (header.size() > 0) {
      if (!header.S16(0, contours) || !header.S16(2, xMin) || !header.S16(6, xMax)) {
        EMF_FAIL(usn, kEMFErrBadGlyf);
        return nullptr;
      }
    }
    const uint16_t width = uint16_t(xMax - xMin);
    suitable = contours != -1 && xMin == 0;
    const uint8_t hasHmtx = KolmFontHasTable(font, kolm::tag::hmtx, usn);
    if (!KolmSucceeded(usn)) return nullptr;
    if (suitable && hasHmtx) {
      KolmLongMetrics metrics{};
      KolmGetHMTXMetrics(font, glyph, &metrics, usn);
      if (!KolmSucceeded(usn)) return nullptr;
      suitable = metrics.sideBearing == 0 && metrics.advance == width;
    }
  }
  uint16_t kashida = 0;
  if (suitable || !GlyphOf(*map, kEMFKashidaVChar, kashida)) return nullptr;
  // The glyph an earlier run added is a composite too: it is not added a second time (its name
  // would be a duplicate).
  const uint8_t hasPost = KolmFontHasTable(font, kolm::tag::post, usn);
  if (!KolmSucceeded(usn)) return nullptr;
  if (hasPost) {
    const uint16_t added = KolmFindGlyphIndexFromPSName(font, kKashidaNoSideBearingsName, usn);
    if (!KolmSucceeded(usn)) return nullptr;
    if (added != kNoGlyph) return nullptr;
  }
  // One composite of the kashida at (0, 0), without side bearings, with the private vChar.
  char text[160];
  std::snprintf(text, sizeof text, "%s\t1 -z -v %d\n%u \t0\t0\n", kKashidaNoSideBearingsName,
                int(kEMFKashidaNoSideBearingsVChar), unsigned(kashida));
  KmemPtr list = MakeAddsListFromString(text, font, usn);
  EnablerConvertATTGError(usn);
  if (KOLM_FAILED(usn)) {
    kolm::ScratchUSN scratch;
    if (list) KmemDisposePtr(list, &scratch);
    return nullptr;
  }
  return list;
}

}  // namespace kolm::emf

extern "C" {

void EnableMultiscriptFont(EMFEnablerContext* context, USNBlock* usn) {
  if (!usn || KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  if (!context || !context->font) {
    EMF_FAIL(usn, kEMFErrInternal);
    return;
  }
  using namespace kolm::emf;
  context->fontChanged = 0;
  context->logRefNum = 0;
  context->compilerCodePassedOn = 0;
  CallbackGuard callbacks(usn);
  if (Named(context->logFile)) context->logRefNum = OpenLog(context->logFile, usn);

  KmemHandle font = context->font;
  const uint32_t flags = context->flags;
  FontSnapshot snapshot(font);
  if (!snapshot.Take(usn)) return;
  Run run{font};
  uint8_t changed = 0;
  auto step = [&](bool ok) {
    if (ok && !KOLM_FAILED(usn)) return true;
    if (!KOLM_FAILED(usn)) EMF_FAIL(usn, kEMFErrInternal);
    snapshot.Restore();
    return false;
  };

  if (Named(context->glyphNamesFile)) {
    changed |= KolmMakePostTable(font, &context->glyphNamesFile, usn);
    if (!step(KolmSucceeded(usn))) return;
    Progress(usn, "##### Updated the 'post' table\n");
  }
  if (flags & kEMFNormalizePost) {
    changed |= KolmNormalizePostTable(font, usn);
    Progress(usn, "##### Normalized the 'post' table\n");
    if (!step(KolmSucceeded(usn))) return;
  }
  if (!step(run.NewMap(flags, usn))) return;
  run.extraList = CheckForNeededExtraGlyphs(font, run.map, usn);
  if (!step(true)) return;
  const uint8_t added = DoAddGlyphsCheck(
      font, Named(context->addListFile) ? &context->addListFile : nullptr, run.extraList,
      &run.listUsed, usn);
  EnablerConvertATTGError(usn);
  if (!step(true)) return;
  if (added) {
    Progress(usn, "##### Glyphs were added; reconstructing font map\n");
    changed = 1;
    if (!step(run.NewMap(flags, usn))) return;
  }
  if (flags & (kEMFAddUnicodeCmap | kEMFAddScriptCmaps)) {
    changed |= UpdateCmaps(font, run.map, (flags & kEMFAddUnicodeCmap) ? 1 : 0,
                           (flags & kEMFAddScriptCmaps) ? 1 : 0, usn);
    if (!step(true)) return;
  }
  if (flags & kEMFMakeProp) {
    changed |= MakePropTable(context, run.map, usn);
    if (!step(true)) return;
    Progress(usn, "##### Properties table updated\n");
  }
  if (flags & kEMFDoChecks) {
    changed |= DoChecks(context, run.map, (flags & kEMFMakeFdsc) ? 1 : 0, usn);
    if (!step(true)) return;
  }
  changed |= DoMorph(context, run.map, (flags & kEMFRunAnalysis) ? 1 : 0,
                     (flags & kEMFMorphOption1) ? 1 : 0, (flags & kEMFMorphOption2) ? 1 : 0,
                     (flags & kEMFSmallestLookups) ? 1 : 0, usn);
  if (!step(true)) return;
  if (flags & kEMFMakeJust) {
    if (Named(context->justificationInputFile)) {
      changed |= AddJustificationFromFile(&context->justificationInputFile, font, 1, usn);
      EnablerConvertPJFError(usn);
      if (!step(true)) return;
      Progress(usn, "##### 'just' table added from file\n");
    } else if (run.map->scriptFlags[kEMFScriptArabic]) {
      changed |= DoComplexJust(context, run.map, usn);
      if (!step(true)) return;
      Progress(usn, "##### Complex 'just' table generated\n");
    } else {
      changed |= DoSimpleJust(context, run.map, usn);
      if (!step(true)) return;
      Progress(usn, "##### Simple 'just' table generated\n");
    }
  }
  if (flags & kEMFMakeKern) {
    changed |= ConvertFamilyKerning(*context, usn);
    if (!step(true)) return;
  }
  context->fontChanged = changed ? 1 : 0;
}

void KolmGenerateStandardMetamorphoses(KmemHandle font, FILE* output, USNBlock* usn) {
  if (!usn || KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  if (!font || !output) {
    KOLM_FAIL(usn, kErrInternal);
    return;
  }
  KolmFontMapData* map = KolmNewFontMap(font, nullptr, 1, usn);
  if (KOLM_FAILED(usn)) return;
  kolm::OwnedHandle post;
  const uint8_t hasPost = KolmFontHasTable(font, kolm::tag::post, usn);
  if (!KOLM_FAILED(usn) && hasPost) {
    uint32_t length = 0;
    post.reset(KolmGetFontTableHandle(font, kolm::tag::post, &length, usn));
  }
  EMFAnalysisList* analyses = KOLM_FAILED(usn) ? nullptr : MakeAnalysis(map, post.get(), usn);
  for (uint32_t i = 0; analyses && i < analyses->count && !KOLM_FAILED(usn); ++i) {
    const EMFAnalysis& analysis = analyses->analyses[i];
    std::fprintf(output, "// Analysis #%d, type == %d, selector == %d\n", int(i),
                 int(analysis.type), int(analysis.selector));
    FILE* input = std::fopen(analysis.file.path, "rb");
    bool ok = input != nullptr;
    char buffer[4096];
    size_t got = 0;
    while (ok && (got = std::fread(buffer, 1, sizeof buffer, input)) > 0)
      ok = std::fwrite(buffer, 1, got, output) == got;
    if (input) ok = !std::ferror(input) && std::fclose(input) == 0 && ok;
    ok = ok && std::fprintf(output, "\n\n//Done with #%d\n", int(i)) > 0;
    if (!ok) KOLM_FAIL(usn, kErrFileSystem);
  }
  // The generated files stay: they are the caller's to look at.
  kolm::ScratchUSN scratch;
  if (analyses) KmemDisposePtr(analyses, &scratch);
  KolmDisposeFontMap(map, &scratch);
}

}  // extern "C"
