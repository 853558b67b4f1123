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
  uint32_t CountClasses() override;
  void CountStatesAndEntries(uint32_t& states, uint32_t& entries) override;
  uint32_t GetClassTableOffset() override;
  uint32_t GetStateArrayOffset() override;
  uint32_t GetEntryTableOffset() override;
  void OutputClassTableToFile(int level) override;
  void OutputStateArrayToFile(int level) override;

  // The kind's header fields after the entry table offset, counted from 0.
  uint32_t ExtraOffset(int field) const;
  uint32_t NextState(uint32_t entry) override { return EntryField(entry, 0); }
};

class TMorxRearrangementStateTable : public TMorxStateTable {
 public:
  using TMorxStateTable::TMorxStateTable;
  uint32_t GetEntrySize() const override { return 4; }

 protected:
  void OutputEntriesToFile(int level) override;
};

class TMorxContextualStateTable : public TMorxStateTable {
 public:
  // Builds the list of distinct substitution tables that the entries select.
  TMorxContextualStateTable(KmemHandle font, const uint8_t* table, uint32_t length);
  uint32_t GetEntrySize() const override { return 8; }

  // Writes one substitution lookup table with its label number.
  void OutputSubstitutionTablesToFile(int level, uint32_t lookupOffset, uint32_t label);

 protected:
  void CheckAdditionalTables() override;
  void OutputEntriesToFile(int level) override;
  void OutputAdditionalTablesToFile(int level) override;

 private:
  void BuildLookupList();
  // The label of the table that a mark or current index selects.
  uint32_t LabelOf(uint16_t index) const;

  std::vector<uint32_t> lookupOffsets_;  // from the state-table header, in order of first use
  std::vector<uint32_t> labels_;         // label of each substitution index
  bool listMalformed_ = false;
};

class TMorxLigatureStateTable : public TMorxStateTable {
 public:
  using TMorxStateTable::TMorxStateTable;
  uint32_t GetEntrySize() const override { return 6; }

  void OutputLigatureActionTableToFile(int level);
  void OutputComponentTableToFile(int level);
  void OutputLigatureTableToFile(int level);

 protected:
  void CheckAdditionalTables() override;
  void OutputEntriesToFile(int level) override;
  void OutputAdditionalTablesToFile(int level) override;
};

class TMorxInsertionStateTable : public TMorxStateTable {
 public:
  using TMorxStateTable::TMorxStateTable;
  uint32_t GetEntrySize() const override { return 8; }

 protected:
  uint32_t CountReferencedGlyphs();
  void CheckAdditionalTables() override;
  void OutputEntriesToFile(int level) override;
  void OutputAdditionalTablesToFile(int level) override;
};

}  // namespace kolmxml

#endif
