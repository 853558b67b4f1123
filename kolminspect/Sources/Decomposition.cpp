// Decomposition records and their array: ordering, the binary search before each insertion, and
// the partial and reordered variants each insertion adds.
#include "Decomposition.h"

#include <algorithm>
#include <map>
#include <vector>

#include "KolmInspectSettings.h"

namespace kolminspect {
namespace {

// Storage is reserved in steps of 256. Insert adds a step once fewer than two slots are free, so
// the 256th record raises the capacity to 512 before it goes in.
constexpr uint32_t kGrowthStep = 256;

bool IsLowSurrogate(uint16_t piece) { return piece >= 0xDC00 && piece <= 0xDFFF; }

// Under -v: before, the record's trace form, after.
void TraceRecord(const char* before, const TDecomposition& record, const char* after) {
  if (!gSettings.verbose) return;
  std::fputs(before, gSettings.log);
  record.Print(gSettings.log);
  std::fputs(after, gSettings.log);
}

}  // namespace

// Each slot must hold kNoPiece, because CountPieces finds the length by looking for the first
// empty slot.
TDecomposition::TDecomposition() { std::fill(std::begin(pieces_), std::end(pieces_), kNoPiece); }

// The delegated default constructor has emptied the slots, so the copy can stop at the entry's
// first empty piece.
TDecomposition::TDecomposition(uint16_t glyph, const NamedDecompositionEntry& entry)
    : TDecomposition() {
  kind_ = entry.kind;
  direction_ = entry.direction;
  glyph_ = glyph;
  for (size_t i = 0; i < kMaxPieces && entry.pieces[i] != kNoPiece; ++i)
    pieces_[i] = entry.pieces[i];
}

// Without an analysis the glyph becomes 0xFFFF, which Insert refuses, so such a record is only
// good for comparing or printing.
TDecomposition::TDecomposition(const CanonicalDecompositionEntry& entry, TAnalysisQueries* analysis,
                               int32_t kind, int16_t direction)
    : kind_(kind), direction_(direction) {
  std::copy(std::begin(entry.pieces), std::end(entry.pieces), pieces_);
  glyph_ = analysis ? analysis->GetGlyphForCharacter(entry.character) : 0xFFFF;
}

// The ten slots after the glyph are copied as they stand, so the caller must pad a short sequence
// with kNoPiece.
TDecomposition::TDecomposition(const GlyphAndPieces& block, int32_t kind, int16_t direction)
    : kind_(kind), direction_(direction), glyph_(block[0]) {
  std::copy(block + 1, block + 1 + kMaxPieces, pieces_);
}

std::optional<TDecomposition> TDecomposition::FromPieces(uint16_t glyph,
                                                         std::span<const uint16_t> pieces,
                                                         int32_t kind, int16_t direction) {
  // The size is tested before the copy, since the block has room for only kMaxPieces pieces after
  // the glyph.
  if (pieces.size() > kMaxPieces) {
    Trace("Skipping a decomposition of %zu pieces for glyph %d: a record holds %zu\n",
          pieces.size(), glyph, kMaxPieces);
    return std::nullopt;
  }
  GlyphAndPieces block;
  std::fill(std::begin(block), std::end(block), kNoPiece);
  block[0] = glyph;
  std::copy(pieces.begin(), pieces.end(), block + 1);
  return TDecomposition(block, kind, direction);
}

// It tests the same three fields that operator< orders by, so two records are equal exactly when
// neither sorts before the other. Contains depends on that agreement.
bool TDecomposition::operator!=(const TDecomposition& other) const {
  return kind_ != other.kind_ || glyph_ != other.glyph_ ||
         !std::equal(std::begin(pieces_), std::end(pieces_), other.pieces_);
}

// Partial records (0) come before full ones (1). Within a kind, 0041 0301 sorts before 0041 alone:
// the first difference is at index 1, where 0301 is less than the empty 0xFFFF.
bool TDecomposition::operator<(const TDecomposition& other) const {
  if (kind_ != other.kind_) return kind_ < other.kind_;
  auto [mine, theirs] = std::mismatch(std::begin(pieces_), std::end(pieces_), other.pieces_);
  // When all ten pieces match, both iterators are at the end and must not be read; the glyph then
  // decides.
  if (mine != std::end(pieces_)) return *mine < *theirs;
  return glyph_ < other.glyph_;
}

void TDecomposition::GetGlyphAndPieces(GlyphAndPieces& block) const {
  block[0] = glyph_;
  std::copy(std::begin(pieces_), std::end(pieces_), block + 1);
}

// With three right-to-left pieces, index 0 reads pieces_[2] and index 3 gives kNoPiece. The test
// against count also keeps the unsigned subtraction from wrapping.
uint16_t TDecomposition::GetPieceInReadingOrder(uint32_t index) const {
  if (direction_ == kDirectionRightToLeft) {
    uint32_t count = CountPieces();
    return index < count ? pieces_[count - index - 1] : kNoPiece;
  }
  return GetPiece(index);
}

// Swapping with an empty slot is refused: it would leave a gap in the sequence, and CountPieces
// would stop there.
void TDecomposition::SwapPieces(uint32_t i, uint32_t j) {
  if (i >= kMaxPieces || j >= kMaxPieces || i == j) return;
  if (pieces_[i] == kNoPiece || pieces_[j] == kNoPiece) return;
  std::swap(pieces_[i], pieces_[j]);
}

// A full record has no kNoPiece; the search then returns the end and the count is kMaxPieces.
uint32_t TDecomposition::CountPieces() const {
  return static_cast<uint32_t>(std::find(std::begin(pieces_), std::end(pieces_), kNoPiece) -
                               std::begin(pieces_));
}

void TDecomposition::Print(FILE* stream) const {
  std::fprintf(stream, "{ %d (%s) ==> ", glyph_, kind_ == kFullDecomposition ? "F" : "P");
  for (uint32_t i = 0; i < CountPieces(); ++i) std::fprintf(stream, "U+%04X ", pieces_[i]);
  std::fputs("}", stream);
}

// The capacity is carried over and reserved as well, because Insert works out the free slots from
// capacity_ minus the count.
TDecompositionArray::TDecompositionArray(const TDecompositionArray& other)
    : capacity_(other.capacity_) {
  entries_.reserve(capacity_);
  for (uint32_t i = 0; i < other.GetCount(); ++i) entries_.push_back(other[i]);
}

TDecomposition TDecompositionArray::GetEntry(uint32_t index) const {
  TDecomposition entry = index < entries_.size() ? entries_[index] : TDecomposition();
  if (gSettings.verbose) {
    std::fprintf(gSettings.log, "TDecompositionArray::GetEntry( %u ) == ", index);
    TraceRecord("", entry, "\n");
  }
  return entry;
}

// This replaces the operator< order that Contains searches by, so it must follow the last Insert.
// Being stable, it keeps the records of one glyph in their earlier order, partial before full.
void TDecompositionArray::Sort() {
  std::stable_sort(
      entries_.begin(), entries_.end(),
      [](const TDecomposition& a, const TDecomposition& b) { return a.GetGlyph() < b.GetGlyph(); });
}

// The entries must be in operator< order. The two ends are compared first, then the gap between
// them is halved. With A C E G and record D, mid 1 (C) moves lo to 1, mid 2 (E) moves hi and at to
// 2, and the search ends with no match and index 2, where D belongs.
bool TDecompositionArray::Contains(const TDecomposition& record, uint32_t* index) const {
  TraceRecord("Executing TDecompositionArray::Contains(), ", record, "\n");
  uint32_t count = GetCount();
  uint32_t at = 0;
  bool found = false;
  if (count > 0) {
    uint32_t lo = 0;
    uint32_t hi = count - 1;
    bool afterFirst = entries_[0] < record;
    bool beforeLast = record < entries_[hi];
    // This is the answer when the loop does not run: 0 before the first entry, count after the
    // last, otherwise hi, which is right for two entries with the record between them.
    at = !afterFirst ? 0 : (entries_[hi] < record ? count : hi);
    found = record == entries_[0] || record == entries_[hi];
    if (found) at = record == entries_[0] ? 0 : hi;
    // Invariant: entry lo < record < entry hi.
    while (afterFirst && beforeLast && !found && hi - lo > 1) {
      // As hi - lo exceeds 1, mid lies strictly between them and each pass narrows the range.
      uint32_t mid = (lo + hi) / 2;
      if (gSettings.verbose) {
        std::fprintf(gSettings.log, "\t\t( %u, %u ) ==> ( ", lo, hi);
        entries_[lo].Print(gSettings.log);
        std::fputs(", ", gSettings.log);
        entries_[hi].Print(gSettings.log);
        std::fprintf(gSettings.log, ") ==> %u ==> ", mid);
        TraceRecord("", entries_[mid], "\n");
      }
      if (entries_[mid] == record) {
        found = true;
        at = mid;
      } else if (entries_[mid] < record) {
        lo = mid;
      } else {
        // at follows hi, so it ends on the first entry greater than the record.
        at = mid;
        hi = mid;
      }
    }
  }
  if (index) *index = at;
  if (gSettings.verbose) {
    std::fprintf(gSettings.log, "\t%s\t%u\t", found ? "YES" : "no", at);
    if (at < count) {
      TraceRecord("", entries_[at], "\n");
    } else {
      std::fputs("AFTER END OF ARRAY\n", gSettings.log);
    }
  }
  return found;
}

// Adds one record and, through TruncateAndAdd and SwapAndAdd, which call back here, its variants.
// A record already present returns before any variants are derived, so reorderings that meet in
// the same sequence end there.
void TDecompositionArray::Insert(const TDecomposition& record, TAnalysisQueries* analysis) {
  TraceRecord("Executing TDecompositionArray::Insert(), iNewEntry ==", record, "\n");
  if (record.GetGlyph() == 0xFFFF) {
    Trace("Invalid entry!\n");
    return;
  }
  uint32_t index = 0;
  if (Contains(record, &index)) return;
  if (entries_.empty()) {
    capacity_ = kGrowthStep;
    entries_ = {};
    entries_.reserve(capacity_);
    entries_.push_back(record);
  } else {
    if (capacity_ - GetCount() < 2) {
      capacity_ += kGrowthStep;
      entries_.reserve(capacity_);
    }
    // index holds only until the next insertion, so the record goes in before the variants do.
    entries_.insert(entries_.begin() + index, record);
    Trace("\tat index %u\n", index);
  }
  // Reorderings arrive with a null analysis and so get no partial form of their own.
  if (analysis && record.CountPieces() > 2) TruncateAndAdd(record, analysis);
  SwapAndAdd(record);
}

const CanonicalDecompositionEntry* TDecompositionArray::FindCanonicalPrefix(
    const TDecomposition& record, uint32_t length) const {
  // The table's entries by their pieces, the first in table order for each: a lookup per record
  // instead of a walk of the whole table.
  static const std::map<std::vector<uint16_t>, const CanonicalDecompositionEntry*> byPieces = [] {
    std::map<std::vector<uint16_t>, const CanonicalDecompositionEntry*> index;
    for (const CanonicalDecompositionEntry* entry = kCanonicalDecompositions;
         entry->character != kTableEnd; ++entry) {
      const uint16_t* end = std::find(std::begin(entry->pieces), std::end(entry->pieces), kNoPiece);
      // emplace ignores a key already present, which keeps the earliest table entry for repeated
      // pieces.
      index.emplace(std::vector<uint16_t>(std::begin(entry->pieces), end), entry);
    }
    return index;
  }();
  if (length > kMaxPieces) return nullptr;
  const uint16_t* pieces = record.GetPieces();
  const auto found = byPieces.find(std::vector<uint16_t>(pieces, pieces + length));
  return found == byPieces.end() ? nullptr : found->second;
}

// Replaces everything but the last character by the character it composes to. For 0041 0302 0301,
// the prefix 0041 0302 matches U+00C2 if the table has it, and the same glyph gains the partial
// record 00C2 0301.
void TDecompositionArray::TruncateAndAdd(const TDecomposition& record, TAnalysisQueries* analysis) {
  TraceRecord("Executing TDecompositionArray::TruncateAndAdd(), iNewEntry == ", record, "\n");
  uint32_t count = record.CountPieces();
  // A last character outside the 16-bit range takes two pieces, and the pair must not be split.
  uint32_t tail = IsLowSurrogate(record.GetPiece(count - 1)) ? 2 : 1;
  if (count <= tail) return;
  const CanonicalDecompositionEntry* entry = FindCanonicalPrefix(record, count - tail);
  if (entry == nullptr) return;
  TDecomposition prefix(*entry, analysis, kPartialDecomposition, kDirectionNeutral);
  TraceRecord("\tFound piece: ", prefix, "\n");
  // The partial form is of use only if the composed character has a glyph.
  if (prefix.GetGlyph() == 0xFFFF) return;

  GlyphAndPieces block;
  std::fill(std::begin(block), std::end(block), kNoPiece);
  block[0] = record.GetGlyph();
  size_t at = 1;
  uint32_t c = entry->character;
  if (c <= 0xFFFF) {
    block[at++] = uint16_t(c);
  } else {
    // U+11099 gives 0xD800 + (0x1099 >> 10) = D804 and 0xDC00 + 0x99 = DC99. The low half needs no
    // subtraction, as 0x10000 does not touch the low ten bits.
    block[at++] = uint16_t(0xD800 + ((c - 0x10000) >> 10));
    block[at++] = uint16_t(0xDC00 + (c & 0x3FF));
  }
  for (uint32_t i = count - tail; i < count; ++i) block[at++] = record.GetPiece(i);
  // Passing the analysis on lets a result that still has more than two pieces be shortened again.
  Insert(TDecomposition(block, kPartialDecomposition, kDirectionNeutral), analysis);
}

// Adds orders in which a mark of higher class precedes one of lower class. With 0041 0323 0302,
// classes 220 and 230, it adds 0041 0302 0323. Equal classes are left alone, and since a swap is
// made only from lower to higher, the recursion runs out once the classes descend.
void TDecompositionArray::SwapAndAdd(const TDecomposition& record) {
  TraceRecord("Executing TDecompositionArray::SwapAndAdd(), iNewEntry == ", record, "\n");
  for (uint32_t i = 0; i + 1 < kMaxPieces && !record.IsPieceEmpty(i); ++i) {
    uint16_t first = CombiningClassOf(record.GetPiece(i));
    if (first == 0) continue;
    for (uint32_t j = i + 1; j < kMaxPieces && !record.IsPieceEmpty(j); ++j) {
      uint16_t second = CombiningClassOf(record.GetPiece(j));
      if (second != 0 && first < second) {
        Trace("\tCan swap %u and %u\n", i, j);
        // The swap is made on a copy, since both loops go on reading the original record.
        TDecomposition swapped(record);
        swapped.SwapPieces(i, j);
        Insert(swapped, nullptr);
      }
    }
  }
}

}  // namespace kolminspect
