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
  kolm::morph::Format TableFormat() const override { return kolm::morph::Format::kMort; }
  bool OpenFrame(kolm::morph::StateFrame& frame, kolm::morph::Stop& stop) override;
  void OutputClassTableToFile(int level) override;
  void OutputStateArrayToFile(int level) override;
};

class TMortRearrangementStateTable : public TMortStateTable {
 public:
  using TMortStateTable::TMortStateTable;

 protected:
  uint32_t SubtableType() const override { return kolm::morph::kRearrangement; }
  void OutputEntriesToFile(int level) override;
};

class TMortContextualStateTable : public TMortStateTable {
 public:
  using TMortStateTable::TMortStateTable;

 protected:
  uint32_t SubtableType() const override { return kolm::morph::kContextual; }
  void OutputEntriesToFile(int level) override;
  void OutputAdditionalTablesToFile(int level) override;
};

class TMortLigatureStateTable : public TMortStateTable {
 public:
  using TMortStateTable::TMortStateTable;

 protected:
  uint32_t SubtableType() const override { return kolm::morph::kLigature; }
  void OutputEntriesToFile(int level) override;
  void OutputAdditionalTablesToFile(int level) override;

 private:
  // Bytes from the extra table `field` to the nearest of the other two that lies beyond it, or
  // to the end of the subtable.
  uint32_t TableSize(int field);
};

class TMortInsertionStateTable : public TMortStateTable {
 public:
  using TMortStateTable::TMortStateTable;

 protected:
  uint32_t SubtableType() const override { return kolm::morph::kInsertion; }
  void OutputEntriesToFile(int level) override;
  void OutputAdditionalTablesToFile(int level) override;
};

}  // namespace kolmxml

#endif
