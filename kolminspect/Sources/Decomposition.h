// Decompositions: a glyph of the font and the sequence of characters (UTF-16 pieces) it can be
// built from, and the sorted array that inserts each with its partial and reordered variants.
#ifndef KOLMINSPECT_DECOMPOSITION_H
#define KOLMINSPECT_DECOMPOSITION_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include "AnalysisQueries.h"
#include "UnicodeTables.h"

namespace kolminspect {

inline constexpr int32_t kPartialDecomposition = 0;
inline constexpr int32_t kFullDecomposition = 1;
inline constexpr int32_t kNoDecompositionKind = 31;
// Directionality classes of the 'prop' numbering that a decomposition uses.
inline constexpr int16_t kDirectionLeftToRight = 0;
inline constexpr int16_t kDirectionRightToLeft = 1;
inline constexpr int16_t kDirectionNeutral = 11;

// The glyph followed by the ten pieces.
using GlyphAndPieces = uint16_t[1 + kMaxPieces];

class TDecomposition {
 public:
  TDecomposition();
  TDecomposition(uint16_t glyph, const NamedDecompositionEntry& entry);
  // The glyph is the analysis's glyph for the entry's character (none without an analysis).
  TDecomposition(const CanonicalDecompositionEntry& entry, TAnalysisQueries* analysis, int32_t kind,
                 int16_t direction);
  TDecomposition(const GlyphAndPieces& block, int32_t kind, int16_t direction);
  TDecomposition(const TDecomposition&) = default;
  TDecomposition& operator=(const TDecomposition&) = default;
  virtual ~TDecomposition() = default;

  // A record of the pieces, or nothing (with a -v trace line) when they do not fit in ten.
  static std::optional<TDecomposition> FromPieces(uint16_t glyph, std::span<const uint16_t> pieces,
                                                  int32_t kind, int16_t direction);

  virtual bool operator==(const TDecomposition& other) const { return !(*this != other); }
  // Kind, glyph and pieces; the direction is not compared.
  virtual bool operator!=(const TDecomposition& other) const;
  // (kind, pieces, glyph) in lexicographic order; a sequence that stops earlier sorts after a
  // longer one that continues it, as the missing pieces are 0xFFFF.
  virtual bool operator<(const TDecomposition& other) const;
  virtual bool operator>(const TDecomposition& other) const {
    return *this != other && !(*this < other);
  }
  virtual bool operator<=(const TDecomposition& other) const {
    return *this < other || *this == other;
  }
  virtual bool operator>=(const TDecomposition& other) const { return !(*this < other); }
  virtual void GetGlyphAndPieces(GlyphAndPieces& block) const;
  virtual int32_t GetKind() const { return kind_; }
  virtual uint16_t GetGlyph() const { return glyph_; }
  // Right-to-left pieces are read from the end.
  virtual uint16_t GetPieceInReadingOrder(uint32_t index) const;
  virtual uint16_t GetPiece(uint32_t index) const {
    return index < kMaxPieces ? pieces_[index] : kNoPiece;
  }
  virtual uint16_t operator[](uint32_t index) const { return GetPiece(index); }
  virtual void SetPiece(uint32_t index, uint16_t value) {
    if (index < kMaxPieces) pieces_[index] = value;
  }
  virtual void SwapPieces(uint32_t i, uint32_t j);
  virtual bool IsPieceEmpty(uint32_t index) const { return GetPiece(index) == kNoPiece; }
  virtual uint32_t CountPieces() const;
  virtual const uint16_t* GetPieces() const { return pieces_; }
  virtual int16_t GetDirection() const { return direction_; }
  virtual void SetDirection(int16_t direction) { direction_ = direction; }
  // "{ glyph (F|P) ==> U+XXXX ... }", no line end.
  virtual void Print(FILE* stream) const;

 private:
  int32_t kind_ = kNoDecompositionKind;
  int16_t direction_ = kDirectionNeutral;
  uint16_t glyph_ = 0xFFFF;
  uint16_t pieces_[kMaxPieces];
};

class TDecompositionArray {
 public:
  TDecompositionArray() = default;
  // Each entry is read through operator[], so under -v every copied entry is traced.
  TDecompositionArray(const TDecompositionArray& other);
  TDecompositionArray& operator=(const TDecompositionArray&) = delete;
  virtual ~TDecompositionArray() = default;

  virtual uint32_t GetCount() const { return static_cast<uint32_t>(entries_.size()); }
  // A copy of the entry; a default record past the end.
  virtual TDecomposition GetEntry(uint32_t index) const;
  virtual TDecomposition operator[](uint32_t index) const { return GetEntry(index); }
  virtual void MakeEmpty() { entries_ = {}; }
  // Orders the entries by glyph (stable); the last step before the array is only read.
  virtual void Sort();
  // Whether an equal entry exists; index receives where the record belongs.
  virtual bool Contains(const TDecomposition& record, uint32_t* index) const;
  // Inserts the record, then its partial form (with an analysis) and its mark reorderings.
  virtual void Insert(const TDecomposition& record, TAnalysisQueries* analysis);

  void TruncateAndAdd(const TDecomposition& record, TAnalysisQueries* analysis);
  void SwapAndAdd(const TDecomposition& record);
  // The first canonical decomposition whose pieces are the record's first length pieces.
  const CanonicalDecompositionEntry* FindCanonicalPrefix(const TDecomposition& record,
                                                         uint32_t length) const;
  // The number of entries the storage holds; grows in steps of 256.
  uint32_t GetCapacity() const { return capacity_; }

 private:
  uint32_t capacity_ = 0;
  std::vector<TDecomposition> entries_;
};

}  // namespace kolminspect

#endif
