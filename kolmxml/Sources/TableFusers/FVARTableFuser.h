// The 'fvar' fuser: reads an fvarTable document, checks its axes and instances and stores a
// freshly built 'fvar' with the fixed layout (16-byte header, 20-byte axes, instances of
// 4 + 4 × axisCount bytes, or 6 + 4 × axisCount when the instances name their PostScript names).
#ifndef KOLMXML_FVAR_TABLE_FUSER_H
#define KOLMXML_FVAR_TABLE_FUSER_H

#include <cstdint>
#include <string>
#include <vector>

#include "Kolm.h"
#include "TableFuser.h"

class TFVARTableFuser : public TTableFuser {
 public:
  explicit TFVARTableFuser(KmemHandle font);
  TFVARTableFuser(const TFVARTableFuser& other);
  ~TFVARTableFuser() override = default;

  StructureHandle CreateElementNodeType(const SaxNode* node) override;
  void EndStructure(const std::string& structure) override;
  void AddChild(const std::string&, const std::string&) override {}

 private:
  struct Axis {
    uint32_t tag = 0;
    int32_t minValue = 0, defaultValue = 0, maxValue = 0;
    uint16_t flags = 0, nameID = 0;
  };
  struct Instance {
    uint16_t fNameID = 0, fFlags = 0;
    uint16_t fPostScriptNameID = 0xFFFF;
    std::vector<int32_t> fCoordinates;
  };

  void StartRoot(const SaxNode* node);
  void AddAxis(const SaxNode* node);
  void StartInstance(const SaxNode* node);
  void AddAxisValue(const SaxNode* node);
  void BuildTable();

  int32_t fVersion = 0x00010000;
  uint16_t fAxisCount = 0;
  uint16_t fInstanceCount = 0;
  uint32_t fAxisIndex = 0;
  uint32_t fInstanceIndex = 0;
  bool fRootSeen = false;
  bool fInInstance = false;
  bool fPostScriptNames = false;  // some instance named its PostScript name
  std::vector<Axis> fAxes;
  std::vector<Instance> fInstances;
};

#endif
