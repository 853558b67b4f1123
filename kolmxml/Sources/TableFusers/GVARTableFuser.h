// The 'gvar' fuser: reads a GVARTable document, checks it against the font and its own counts,
// and reports the size of the table it describes. It stores nothing: the font's 'gvar' stays as
// it was, and the fuse fails so that an edit is never taken for done.
#ifndef KOLMXML_GVAR_TABLE_FUSER_H
#define KOLMXML_GVAR_TABLE_FUSER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "GVARClasses/GVARNodes.h"
#include "GVARTableDumper.h"
#include "Kolm.h"
#include "TableFuser.h"

class TGVARTableFuser : public TTableFuser {
 public:
  static constexpr int32_t kInvalidGlobalCoordinateIndex = -1;

  explicit TGVARTableFuser(KmemHandle font);
  TGVARTableFuser(const TGVARTableFuser& other);
  ~TGVARTableFuser() override = default;

  // The parse, which reports the size; then the operand fails (the report made), since the
  // font was not changed as asked.
  void Fuse(FILE* stream) override;
  StructureHandle CreateElementNodeType(const SaxNode* node) override;
  void EndStructure(const std::string& structure) override;
  void AddChild(const std::string&, const std::string&) override {}

  // The bytes of a 'gvar' holding exactly what the document has said so far.
  uint64_t GetTableSize() const;

 private:
  void StartRoot(const SaxNode* node);
  void StartGlobalCoordinates(const SaxNode* node);
  void StartGlobalCoordinate(const SaxNode* node);
  void StartGlyph(const SaxNode* node);
  TGVARGlyphData* CurrentGlyph() const;
  TGVARTupleData* CurrentTuple() const;

  kolmxml::GVARHeader fHeader;
  // A set is made when the document first names it.
  std::vector<std::unique_ptr<TGVARGlobalCoordinateSet>> fGlobalCoordinates;
  std::vector<std::unique_ptr<TGVARGlyphData>> fGlyphs;
  uint32_t fCurrentGlyph;
  int32_t fCurrentGlobalCoordinate = kInvalidGlobalCoordinateIndex;
};

#endif
