// The extended state tables of 'morx' subtables (32-bit header, lookup class table, 16-bit
// state cells holding entry indices) and their four kinds.
#ifndef KOLMXML_MORX_STATE_TABLE_H
#define KOLMXML_MORX_STATE_TABLE_H

#include <cstdint>
#include <vector>

#include "StateTable.h"

namespace kolmxml {

class TMorxStateTable : public TStateTable {
 public:
  using TStateTable::TStateTable;

 protected:
  kolm::morph::Format TableFormat() const override { return kolm::morph::Format::kMorx; }
  bool OpenFrame(kolm::morph::StateFrame& frame, kolm::morph::Stop& stop) override;
  void OutputClassTableToFile(int level) override;
  void OutputStateArrayToFile(int level) override;
};

class TMorxRearrangementStateTable : public TMorxStateTable {
 public:
  using TMorxStateTable::TMorxStateTable;

 protected:
  uint32_t SubtableType() const override { return kolm::morph::kRearrangement; }
  void OutputEntriesToFile(int level) override;
};

class TMorxContextualStateTable : public TMorxStateTable {
 public:
  // Builds the list of distinct substitution tables that the entries select.
  TMorxContextualStateTable(KmemHandle font, const uint8_t* table, uint32_t length);

  // Writes one substitution lookup table with its label number.
  void OutputSubstitutionTablesToFile(int level, uint32_t lookupOffset, uint32_t label);

 protected:
  uint32_t SubtableType() const override { return kolm::morph::kContextual; }
  void OutputEntriesToFile(int level) override;
  void OutputAdditionalTablesToFile(int level) override;

 private:
  void BuildLookupList();
  // The label of the table that a mark or current index selects.
  uint32_t LabelOf(uint16_t index) const;

  std::vector<uint32_t> lookupOffsets_;  // from the state-table header, in order of first use
  std::vector<uint32_t> labels_;         // label of each substitution index
};

class TMorxLigatureStateTable : public TMorxStateTable {
 public:
  using TMorxStateTable::TMorxStateTable;

  void OutputLigatureActionTableToFile(int level);
  void OutputComponentTableToFile(int level);
  void OutputLigatureTableToFile(int level);

 protected:
  uint32_t SubtableType() const override { return kolm::morph::kLigature; }
  void OutputEntriesToFile(int level) override;
  void OutputAdditionalTablesToFile(int level) override;
};

class TMorxInsertionStateTable : public TMorxStateTable {
 public:
  using TMorxStateTable::TMorxStateTable;

 protected:
  uint32_t SubtableType() const override { return kolm::morph::kInsertion; }
  uint32_t CountReferencedGlyphs();
  void OutputEntriesToFile(int level) override;
  void OutputAdditionalTablesToFile(int level) override;
};

}  // namespace kolmxml

#endif
