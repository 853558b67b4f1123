// The font's Unicode mapping: building it from the font's 'cmap', the two orders and lookups.
#include "CharGlyph.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "KolmInspectErrors.h"
#include "KolmInspectExceptions.h"
#include "KolmOwners.h"
#include "KolmTags.h"

namespace kolminspect {
namespace {

// Maps a framework failure left in the block and throws it.
void ThrowIfFailed(USNBlock* usn) {
  if (usn->code == 0) return;
  MapFrameworkStatus(usn);
  throw TKolmInspectKolmException(usn);
}

bool ByCharacter(const TCharGlyph& a, const TCharGlyph& b) {
  return a.GetCharacter() < b.GetCharacter();
}
bool ByGlyph(const TCharGlyph& a, const TCharGlyph& b) { return a.GetGlyph() < b.GetGlyph(); }

}  // namespace

std::vector<CmapSubtable> FontCmapSubtables(KmemHandle font) {
  USNBlock usn;
  ClearUSN(&usn);
  std::vector<CmapSubtable> subtables;
  if (!kolm::tools::ReadCmapSubtables(font, subtables, &usn)) ThrowIfFailed(&usn);
  return subtables;
}

TCharGlyphArray::TCharGlyphArray(KmemHandle font) {
  if (font == nullptr) throw TKolmInspectNULLException();
  const uint32_t encodingIndex = UnicodeMappingIndex(FontCmapSubtables(font));
  if (encodingIndex == 0) {
    std::fputs("##### ERROR:  The font has no Unicode cmap!\n", stderr);
    throw TKolmInspectException();
  }
  BuildFromEncoding(font, encodingIndex);
}

TCharGlyphArray::TCharGlyphArray(KmemHandle font, uint32_t encodingIndex) {
  if (font == nullptr) throw TKolmInspectNULLException();
  BuildFromEncoding(font, encodingIndex);
}

TCharGlyphArray::TCharGlyphArray(uint32_t count, const KolmCGEntry* pairs) {
  byCharacter_.reserve(count);
  for (uint32_t i = 0; i < count; ++i)
    byCharacter_.push_back(TCharGlyph(pairs[i].charCode, pairs[i].glyph));
  Sort();
}

TCharGlyphArray::TCharGlyphArray(const TCharGlyphArray& other) : byCharacter_(other.byCharacter_) {
  Sort();
}

TCharGlyphArray& TCharGlyphArray::operator=(const TCharGlyphArray& other) {
  if (this != &other) {
    byCharacter_ = other.byCharacter_;
    Sort();
  }
  return *this;
}

void TCharGlyphArray::BuildFromEncoding(KmemHandle font, uint32_t encodingIndex) {
  USNBlock usn;
  ClearUSN(&usn);
  // A Unicode subtable whose segments or groups are out of order or overlap is not read, as the
  // tracer and shapebench read none: the analysis and its documents would carry one reader's
  // guess at its mapping. The font fails with the damage named.
  const std::vector<CmapSubtable> subtables = FontCmapSubtables(font);
  if (encodingIndex >= 1 && encodingIndex <= subtables.size() && subtables[encodingIndex - 1].IsUnicode()) {
    std::string damage;
    if (kolm::tools::SubtableDamage(font, subtables[encodingIndex - 1], damage, &usn) && !damage.empty())
      kolm::tools::RefuseDamagedSubtable(damage, &usn);
    ThrowIfFailed(&usn);
  }
  uint32_t length = 0;
  kolm::OwnedPtr cmap(KolmGetFontTablePtr(font, kolm::tag::cmap, &length, &usn));
  ThrowIfFailed(&usn);
  uint32_t count = 0;
  uint16_t format = 0;
  kolm::OwnedPtrOf<KolmCGEntry> pairs(
      KolmMakeCGArrayFromCMAPTable(cmap.get(), encodingIndex, &count, &format, &usn));
  ThrowIfFailed(&usn);
  const KolmCGEntry* entries = pairs.get();
  byCharacter_.clear();
  byCharacter_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    byCharacter_.push_back(TCharGlyph(entries[i].charCode, entries[i].glyph));
  }
  Sort();
}

void TCharGlyphArray::Sort() {
  std::stable_sort(byCharacter_.begin(), byCharacter_.end(), ByCharacter);
  byGlyph_ = byCharacter_;
  std::stable_sort(byGlyph_.begin(), byGlyph_.end(), ByGlyph);
}

uint16_t TCharGlyphArray::FindGlyph(uint32_t character) const {
  auto it = std::lower_bound(byCharacter_.begin(), byCharacter_.end(), TCharGlyph(character, 0),
                             ByCharacter);
  return (it != byCharacter_.end() && it->GetCharacter() == character) ? it->GetGlyph() : kNoGlyph;
}

uint32_t TCharGlyphArray::FindCharacter(uint16_t glyph) const {
  auto it = std::lower_bound(byGlyph_.begin(), byGlyph_.end(), TCharGlyph(0, glyph), ByGlyph);
  return (it != byGlyph_.end() && it->GetGlyph() == glyph) ? it->GetCharacter() : kNoCharacter;
}

TCharGlyph TCharGlyphArray::GetEntry(uint32_t index) const {
  return index < byCharacter_.size() ? byCharacter_[index] : TCharGlyph();
}

TCharGlyph& TCharGlyphArray::GetEntryRef(uint32_t index) {
  if (index >= byCharacter_.size()) throw TKolmInspectNULLException();
  return byCharacter_[index];
}

void TCharGlyphArray::MakeEmpty() {
  byCharacter_.clear();
  byGlyph_.clear();
}

void TCharGlyphArray::Add(const TCharGlyph& pair) {
  // Both orders take the pair in place, after the pairs of equal key, as a stable sort of the
  // grown array would put it; no re-sort, so that many additions stay cheap. The character
  // order is found by halving; only the pairs of the same character (in the order they came)
  // are walked for the first one not below the new pair.
  auto run = std::lower_bound(byCharacter_.begin(), byCharacter_.end(), pair, ByCharacter);
  auto at = std::find_if(run, byCharacter_.end(),
                         [&](const TCharGlyph& existing) { return !(existing < pair); });
  byCharacter_.insert(at, pair);
  byGlyph_.insert(std::upper_bound(byGlyph_.begin(), byGlyph_.end(), pair,
                                   [](const TCharGlyph& a, const TCharGlyph& b) {
                                     if (a.GetGlyph() != b.GetGlyph())
                                       return a.GetGlyph() < b.GetGlyph();
                                     return a.GetCharacter() < b.GetCharacter();
                                   }),
                  pair);
}

}  // namespace kolminspect

namespace kolminspect {

bool TCharGlyphArray::Remove(const TCharGlyph& pair) {
  auto inCharacters = std::find(byCharacter_.begin(), byCharacter_.end(), pair);
  auto inGlyphs = std::find(byGlyph_.begin(), byGlyph_.end(), pair);
  if (inCharacters == byCharacter_.end() || inGlyphs == byGlyph_.end()) return false;
  byCharacter_.erase(inCharacters);
  byGlyph_.erase(inGlyphs);
  return true;
}

}  // namespace kolminspect
