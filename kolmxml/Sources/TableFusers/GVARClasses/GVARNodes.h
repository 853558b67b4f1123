// The nodes the 'gvar' fuser builds from a GVARTable document: one per shared coordinate set, per
// glyph and per tuple. Each reads its own element's attributes and knows the bytes it would take
// in a rebuilt table. Coordinates are kept per axis the document names (an axis it leaves out is
// 0), so that memory follows the document rather than the axis count it claims.
#ifndef KOLMXML_GVAR_NODES_H
#define KOLMXML_GVAR_NODES_H

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Kolm.h"
#include "SaxParser.h"
#include "XMLNodeParser.h"

class TGVARGlobalCoordinateSet : public TXMLNodeParser {
 public:
  TGVARGlobalCoordinateSet(const kolm::xml::SaxNode* node, uint32_t axisCount);
  virtual void SetCoordinate(uint32_t axis, float value);

 private:
  uint32_t fAxisCount;
  std::map<uint32_t, float> fCoordinates;
};

class TGVARTupleData : public TXMLNodeParser {
 public:
  struct PointEntry {
    int32_t number;
    int32_t xDelta;
    int32_t yDelta;
  };
  struct IntermediateEntry {
    int32_t axisRefID;
    float from;
    float to;
  };

  TGVARTupleData(const kolm::xml::SaxNode* node, uint32_t axisCount);
  // A tuple belongs to one glyph: copies are refused.
  TGVARTupleData(const TGVARTupleData& other);
  TGVARTupleData& operator=(const TGVARTupleData& other);

  virtual void AddTupleCoordinate(const kolm::xml::SaxNode* node);
  virtual void AddTuplePoint(const kolm::xml::SaxNode* node);
  // More regions than axes are refused.
  virtual void AddIntermediateCoordinate(const kolm::xml::SaxNode* node);
  // Its header with the embedded peak (and region), its point numbers with their count, and its
  // x and y deltas, each packed.
  virtual uint32_t GetDataSize() const;

 private:
  uint32_t fAxisCount;
  std::map<uint32_t, KolmFixed> fCoordinates;
  std::vector<PointEntry> fPoints;
  std::vector<IntermediateEntry> fIntermediates;
};

class TGVARGlyphData : public TXMLNodeParser {
 public:
  static constexpr int32_t kInvalidTupleIndex = -1;

  explicit TGVARGlyphData(const kolm::xml::SaxNode* node);
  TGVARGlyphData();
  TGVARGlyphData(const TGVARGlyphData& other);
  TGVARGlyphData& operator=(const TGVARGlyphData&) = delete;

  virtual uint32_t GetTupleCount() const { return fTupleCount; }
  // Its 4-byte header and its tuples, padded to an even length; 0 without tuples.
  virtual uint32_t GetDataSize() const;
  virtual void SetTuple(uint32_t index, std::unique_ptr<TGVARTupleData> tuple);
  virtual void AddTuple(std::unique_ptr<TGVARTupleData> tuple);
  // None when no tuple is open.
  virtual TGVARTupleData* GetCurrentTuple() const;
  virtual void EndGlyph() { fCurrentTuple = kInvalidTupleIndex; }
  virtual void EndTuple();

 private:
  void CheckCurrentTuple() const;

  uint32_t fTupleCount = 0;
  std::vector<std::unique_ptr<TGVARTupleData>> fTuples;
  int32_t fCurrentTuple = 0;
};

#endif
