// Add Lists: the one-glyph list of QuickMakeAddsList, merging lists, filtering them by the
// font's 'addg' record, their size, the 'addg' update, and DoAddGlyphsCheck.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ATTGInternal.h"
#include "KolmFont.h"
#include "KolmPOST.h"
#include "KolmReader.h"
#include "KolmTags.h"

// Builds, joins and filters lists of glyphs to be added to a TrueType font, and drives the adding
// itself. A list is one memory block: a header, fixed-size entries, then the glyph names as packed
// C strings. Lists are read through a ListView and gathered in vectors, and BuildList writes the
// result as a new block, so joining and filtering leave their inputs alone. DoAddGlyphsCheck
// chains the steps: file list, extra list, filter, then AddTrueTypeGlyphs.
KOLM_SOURCE_FILE("UtilityLibs/AddTrueTypeGlyphs/AddsLists");

namespace kolm::attg {

namespace {

constexpr int16_t kUnitScale = 0x4000;  // 1.0 in 2.14
// A 32-bit character code followed by a 16-bit glyph index, which therefore sits at byte 4.
constexpr size_t kAddgRecordSize = 6;

void DisposeList(KmemPtr list) {
  ScratchUSN scratch;
  if (list) KmemDisposePtr(list, &scratch);
}

// The entries and names of a checked list, appended to the vectors.
void Collect(const ListView& list, std::vector<AddGlyphEntry>& entries, std::vector<std::string>& names) {
  for (uint32_t i = 0; i < list.count(); ++i) {
    entries.push_back(list.entry(i));
    names.emplace_back(list.name(i));
  }
}

}  // namespace

// Zero would be wrong for two fields: as vChar it is itself a character code, and as a scale it
// would collapse a component to a point.
void ClearEntry(AddGlyphEntry& e) {
  std::memset(&e, 0, sizeof e);
  e.vChar = -1;
  for (int k = 0; k < kAddGlyphMaxComponents; ++k) e.xScale[k] = e.yScale[k] = kUnitScale;
}

// The caller must free the block. names runs parallel to entries. Each nameOffset is rewritten,
// counted from namesOffset, so offsets from another list don't matter: "A" and "Bee" take 2 and 4
// bytes with their terminators and get offsets 0 and 2.
KmemPtr BuildList(const std::vector<AddGlyphEntry>& entries, const std::vector<std::string>& names,
                  USNBlock* usn) {
  const uint64_t namesOffset = 8 + sizeof(AddGlyphEntry) * uint64_t(entries.size());
  uint64_t size = namesOffset;
  for (const std::string& name : names) size += name.size() + 1;
  ScratchUSN scratch;
  // Summed in 64 bits, a size past the 32-bit limit is caught here instead of wrapping.
  KmemPtr block = size <= UINT32_MAX ? KmemNewPtrClear(uint32_t(size), &scratch) : nullptr;
  if (!block) {
    ATTG_FAIL(usn, kATTGErrNoMemory);
    return nullptr;
  }
  auto* info = reinterpret_cast<AddGlyphInfo*>(block);
  info->count = uint32_t(entries.size());
  info->namesOffset = uint32_t(namesOffset);
  uint32_t nameAt = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    info->entries[i] = entries[i];
    info->entries[i].nameOffset = nameAt;
    std::memcpy(block + namesOffset + nameAt, names[i].c_str(), names[i].size() + 1);
    nameAt += uint32_t(names[i].size() + 1);
  }
  return block;
}

}  // namespace kolm::attg

using namespace kolm;
using namespace kolm::attg;

extern "C" {

KmemPtr QuickMakeAddsList(const char* glyphName, uint16_t glyphFlags, uint16_t componentGlyph,
                          int16_t componentXOffset, int16_t componentYOffset, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  AddGlyphEntry e;
  ClearEntry(e);
  e.componentCount = 1;
  e.glyphFlags = glyphFlags;
  e.componentGlyph[0] = componentGlyph;
  e.deltaX[0] = componentXOffset;
  e.deltaY[0] = componentYOffset;
  return BuildList({e}, {glyphName ? glyphName : ""}, usn);
}

// Entries of first precede those of second, and a name found in both stays twice.
KmemPtr AppendAddsList(KmemPtr first, KmemPtr second, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  ListView a, b;
  if (!a.Open(first, usn) || !b.Open(second, usn)) return nullptr;
  std::vector<AddGlyphEntry> entries;
  std::vector<std::string> names;
  Collect(a, entries, names);
  Collect(b, entries, names);
  return BuildList(entries, names, usn);
}

// Drops entries whose names match glyphs the font's 'addg' already records. The match is by name,
// since an entry not yet added has no glyph index to compare; 'post' turns each recorded index
// into a name.
KmemPtr FilterAddsListByADDGTable(KmemHandle font, KmemPtr list, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  ListView view;
  if (!view.Open(list, usn)) return nullptr;
  uint32_t addgLength = 0;
  KmemPtr addg = KolmGetFontTablePtr(font, tag::addg, &addgLength, usn);
  if (!KolmSucceeded(usn)) return nullptr;
  PostTable post = addg ? KolmGetFontTableHandle(font, tag::post, nullptr, usn) : nullptr;
  // The names of the glyphs the 'addg' records point at.
  std::set<std::string> added;
  ByteView records(addg, addgLength);
  // A trailing piece shorter than a record is ignored: 14 bytes give records at 0 and 6.
  for (size_t at = 0; post && !KOLM_FAILED(usn) && records.Has(at, kAddgRecordSize);
       at += kAddgRecordSize) {
    uint16_t glyph = 0;
    if (!records.U16(at + 4, glyph)) break;
    char name[256] = "";
    KolmFindPSGlyphNameFromTable(post, glyph, name, usn);
    if (name[0]) added.insert(name);
  }
  {
    // Both tables are released before the error check below, so a failed lookup leaks neither.
    ScratchUSN scratch;
    if (addg) KmemDisposePtr(addg, &scratch);
    if (post) KmemDisposeHandle(post, &scratch);
  }
  if (!KolmSucceeded(usn)) return nullptr;
  std::vector<AddGlyphEntry> entries;
  std::vector<std::string> names;
  for (uint32_t i = 0; i < view.count(); ++i) {
    if (added.count(std::string(view.name(i)))) continue;
    entries.push_back(view.entry(i));
    names.emplace_back(view.name(i));
  }
  return BuildList(entries, names, usn);
}

uint32_t FindAddGlyphInfoSize(KmemPtr list, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  ListView view;
  return view.Open(list, usn) ? view.usedSize() : 0;
}

// Adds one record per entry, after any the font already has. addgGlyph must be filled in
// beforehand, as ClearEntry leaves it 0. A vChar of -1 is stored as 0xFFFFFFFF.
void UpdateADDGTable(KmemHandle font, KmemPtr list, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  ListView view;
  if (!view.Open(list, usn) || view.count() == 0) return;
  std::vector<uint8_t> records(kAddgRecordSize * size_t(view.count()));
  for (uint32_t i = 0; i < view.count(); ++i) {
    StoreU32(records.data() + kAddgRecordSize * i, uint32_t(view.entry(i).vChar));
    StoreU16(records.data() + kAddgRecordSize * i + 4, view.entry(i).addgGlyph);
  }
  const uint8_t has = KolmFontHasTable(font, tag::addg, usn);
  if (!KolmSucceeded(usn)) return;
  if (!has) {
    KolmSetFontTable(font, 0, tag::addg, uint32_t(records.size()), records.data(), nullptr, usn);
  } else {
    const uint32_t length = KolmFindFontTable(font, tag::addg, nullptr, nullptr, usn);
    if (KolmSucceeded(usn))
      KolmSetFontTableParts(font, 0, tag::addg, length, 0, uint32_t(records.size()),
                            records.data(), nullptr, usn);
  }
  KolmSucceeded(usn);
}

// Returns what AddTrueTypeGlyphs returns, or 0 on failure or without a list. listUsed receives the
// list applied, which is extraList itself when there is neither a file list nor an 'addg' table,
// so compare the two before freeing both.
uint8_t DoAddGlyphsCheck(KmemHandle font, const KolmFSSpec* file, KmemPtr extraList,
                         KmemPtr* listUsed, USNBlock* usn) {
  if (listUsed) *listUsed = nullptr;
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  KmemPtr list = file ? MakeAddsList(file, font, usn) : nullptr;
  if (KOLM_FAILED(usn)) return 0;
  if (extraList) {
    if (list) {
      KmemPtr merged = AppendAddsList(list, extraList, usn);
      DisposeList(list);
      list = merged;
      if (!list) return 0;
    } else {
      list = extraList;
    }
  }
  if (!list) return 0;
  // The list made here is freed on failure; the extra list stays the caller's.
  auto fail = [&]() -> uint8_t {
    if (list != extraList) DisposeList(list);
    return 0;
  };
  const uint8_t hasAddg = KolmFontHasTable(font, tag::addg, usn);
  if (!KolmSucceeded(usn)) return fail();
  if (hasAddg) {
    KmemPtr filtered = FilterAddsListByADDGTable(font, list, usn);
    if (!filtered) return fail();
    if (list != extraList) DisposeList(list);
    list = filtered;
  }
  const uint8_t changed = AddTrueTypeGlyphs(font, list, 0, usn);
  if (KOLM_FAILED(usn)) return fail();
  if (listUsed) *listUsed = list;
  else if (list != extraList) DisposeList(list);
  return changed;
}

}  // extern "C"
