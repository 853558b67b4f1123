// The 'avar' fuser: reads an AVARTable document, checks its segments against the font's 'fvar'
// axis count and stores a freshly built 'avar'.
#ifndef KOLMXML_AVAR_TABLE_FUSER_H
#define KOLMXML_AVAR_TABLE_FUSER_H

#include <cstdint>
#include <string>
#include <vector>

#include "Kolm.h"
#include "TableFuser.h"

class TAVARTableFuser : public TTableFuser {
 public:
  explicit TAVARTableFuser(KmemHandle font);
  TAVARTableFuser(const TAVARTableFuser& other);
  ~TAVARTableFuser() override = default;

  // The fraction part of the format: not 0 for a format other than a whole number.
  uint16_t GetFormat() const { return static_cast<uint16_t>(fFormat & 0xFFFF); }
  StructureHandle CreateElementNodeType(const SaxNode* node) override;
  void EndStructure(const std::string& structure) override;
  void AddChild(const std::string&, const std::string&) override {}

 private:
  struct Segment {
    uint16_t fPairCount = 0;
    std::vector<int16_t> fPairs;  // from, to, in 2.14
  };

  void StartRoot(const SaxNode* node);
  void StartSegment(const SaxNode* node);
  void AddCorrespondence(const SaxNode* node);
  void BuildTable();

  int32_t fFormat = 0x0000FFFF;
  uint32_t fAxisCount = 0;
  uint32_t fIndex = 0;
  uint32_t fPairIndex = 0;
  bool fRootSeen = false;
  bool fInSegment = false;
  std::vector<Segment> fSegments;
};

#endif
