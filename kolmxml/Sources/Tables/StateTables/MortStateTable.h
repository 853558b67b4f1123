// The state tables of 'mort' subtables (16-bit header and byte offsets, a class array of bytes,
// byte state cells) and their four kinds.
#ifndef KOLMXML_MORT_STATE_TABLE_H
#define KOLMXML_MORT_STATE_TABLE_H

#include <cstdint>

#include "StateTable.h"

namespace kolmxml {

class TMortStateTable : public TStateTable {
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
  // A 'mort' entry names its next state by the byte offset of its row.
  uint32_t NextState(uint32_t entry) override;

  // The kind's 16-bit header fields after the entry table offset, counted from 0.
  uint16_t ExtraOffset(int field) const;
};

class TMortRearrangementStateTable : public TMortStateTable {
 public:
  using TMortStateTable::TMortStateTable;
  uint32_t GetEntrySize() const override { return 4; }

 protected:
  void OutputEntriesToFile(int level) override;
};

class TMortContextualStateTable : public TMortStateTable {
 public:
  using TMortStateTable::TMortStateTable;
  uint32_t GetEntrySize() const override { return 8; }

 protected:
  void CheckAdditionalTables() override;
  void OutputEntriesToFile(int level) override;
  void OutputAdditionalTablesToFile(int level) override;
};

class TMortLigatureStateTable : public TMortStateTable {
 public:
  using TMortStateTable::TMortStateTable;
  uint32_t GetEntrySize() const override { return 4; }

 protected:
  void CheckAdditionalTables() override;
  void OutputEntriesToFile(int level) override;
  void OutputAdditionalTablesToFile(int level) override;

 private:
  // Bytes from the extra table `field` to the nearest of the other two that lies beyond it, or
  // to the end of the subtable.
  uint32_t TableSize(int field) const;
};

class TMortInsertionStateTable : public TMortStateTable {
 public:
  using TMortStateTable::TMortStateTable;
  uint32_t GetEntrySize() const override { return 8; }

 protected:
  void OutputEntriesToFile(int level) override;
  void OutputAdditionalTablesToFile(int level) override;
};

}  // namespace kolmxml

#endif
