// The test table and its registry.
#include "TestTable.h"

#include <array>
#include <cstring>

#include "DriverTexts.h"
#include "KolmTags.h"
#include "Report.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

constexpr std::array<TestEntry, kTestCount> kEntries = {{
    {"FOND", tag::FOND}, {"acnt", tag::acnt}, {"avar", tag::avar}, {"bdat", tag::bdat},
    {"bhed", tag::bhed}, {"bloc", tag::bloc}, {"bsln", tag::bsln}, {"cmap", tag::cmap},
    {"cvar", tag::cvar}, {"cvt", tag::cvt_}, {"EBSC", tag::EBSC}, {"fdsc", tag::fdsc},
    {"feat", tag::feat}, {"fmtx", tag::fmtx}, {"fpgm", tag::fpgm}, {"fvar", tag::fvar},
    {"gasp", tag::gasp}, {"glyf", tag::glyf}, {"gvar", tag::gvar}, {"hdmx", tag::hdmx},
    {"head", tag::head}, {"hhea", tag::hhea}, {"hmtx", tag::hmtx}, {"hsty", tag::hsty},
    {"just", tag::just}, {"kern", tag::kern}, {"lcar", tag::lcar}, {"loca", tag::loca},
    {"maxp", tag::maxp}, {"mort", tag::mort}, {"morx", tag::morx}, {"name", tag::name},
    {"opbd", tag::opbd}, {"OS/2", tag::OS_2}, {"post", tag::post}, {"prep", tag::prep},
    {"prop", tag::prop}, {"trak", tag::trak}, {"vhea", tag::vhea}, {"vmtx", tag::vmtx},
    {"Zapf", tag::Zapf},
}};

static_assert(kEntries[kBhedTestIndex].tag == tag::bhed && kEntries[kHeadTestIndex].tag == tag::head);

std::array<TableTest, kTestCount>& TableTests() {
  static std::array<TableTest, kTestCount> tests{};
  return tests;
}

FamilyTest& FamilyTestSlot() {
  static FamilyTest test = nullptr;
  return test;
}

}  // namespace

const TestEntry& TestEntryAt(size_t index) { return kEntries[index]; }

int FindTestByName(const char* name) {
  for (size_t i = 0; i < kEntries.size(); ++i) {
    if (std::strcmp(kEntries[i].name, name) == 0) return static_cast<int>(i);
  }
  return -1;
}

TableTest TableTestAt(size_t index) { return index < kTestCount ? TableTests()[index] : nullptr; }
FamilyTest RegisteredFamilyTest() { return FamilyTestSlot(); }

void RegisterTableTest(uint32_t tag, TableTest test) {
  for (size_t i = kFamilyTestIndex + 1; i < kEntries.size(); ++i) {
    if (kEntries[i].tag == tag) TableTests()[i] = test;
  }
}

void RegisterFamilyTest(FamilyTest test) { FamilyTestSlot() = test; }

void SetTableTest(int value, const char* name) {
  int index = FindTestByName(name);
  if (index < 0) {
    if (Settings().verbose) WriteFormatted(texts::kUnknownTable, name);
    return;
  }
  Settings().testEnabled[static_cast<size_t>(index)] = value != 0;
}

}  // namespace kolmcheck
