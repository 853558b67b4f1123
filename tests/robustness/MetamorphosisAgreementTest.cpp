// Every reader of 'morx' and 'mort' fed the same damaged tables: kolmxml's dump, kolmcompare's
// dumper, kolmcheck's 'mort' test and the metamorphosis tracer must agree, subtable by subtable,
// on what each of them says:
// the subtable's type, whether its state table was read or refused, and its numbers of states and
// entries. Each reader's reading is taken from what the program itself writes; a reader that does
// not say a thing is not compared on it. A further reader is one more entry in Readers().
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CheckSettings.h"
#include "CommandLine.h"
#include "Damage.h"
#include "HostileInput.h"
#include "KolmCompareErrors.h"
#include "KolmMorph.h"
#include "KolmTags.h"
#include "MetamorphosisFixtures.h"
#include "MorphTrace.h"
#include "SfntBuilder.h"
#include "TableDumpers.h"
#include "TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using hostile::DamagedFont;
namespace morph = kolm::morph;

// A type with no form of its own (3, above 5): the readers tell such types apart only by that.
constexpr int kFormless = -1;

int FormOf(uint32_t type) {
  switch (type) {
    case morph::kRearrangement:
    case morph::kContextual:
    case morph::kLigature:
    case morph::kNoncontextual:
    case morph::kInsertion:
      return int(type);
    default:
      return kFormless;
  }
}

// What one reader says of one subtable; empty where it says nothing.
struct Verdict {
  std::optional<int> form;
  std::optional<bool> accepted;
  std::optional<uint32_t> states, entries;
};

// By chain and subtable index.
using Reading = std::map<std::pair<uint32_t, uint32_t>, Verdict>;

struct Reader {
  const char* name;
  std::function<Reading(const Bytes& font, uint32_t tag)> read;
};

// The text a FILE* writer leaves.
class MemoryOutput {
 public:
  MemoryOutput() : file_(open_memstream(&buffer_, &size_)) {}
  ~MemoryOutput() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(buffer_);
  }
  MemoryOutput(const MemoryOutput&) = delete;
  MemoryOutput& operator=(const MemoryOutput&) = delete;
  FILE* file() const { return file_; }
  std::string Text() {
    std::fflush(file_);
    return std::string(buffer_, size_);
  }

 private:
  char* buffer_ = nullptr;
  size_t size_ = 0;
  FILE* file_;
};

// The number after `name="` (or after `name` and a tab, for kolmcompare's fields) on the line.
std::optional<uint32_t> NumberAfter(const std::string& line, const std::string& name) {
  const size_t at = line.find(name);
  if (at == std::string::npos) return std::nullopt;
  return uint32_t(std::strtoul(line.c_str() + at + name.size(), nullptr, 0));
}

// kolmxml's dump: each subtable element names its form; a state table writes nStates and
// nEntries; a dump that fails leaves the subtable it failed in unclosed.
Reading KolmxmlReading(const Bytes& bytes, uint32_t tag) {
  hostile::FontFromBytes font(bytes);
  if (font.font() == nullptr) return {};
  hostile::CapturedDiagnostics diagnostics;
  MemoryOutput output;
  const int32_t code = hostile::DumpTag(font.font(), tag, hostile::DumpOptions{}, output.file());
  diagnostics.Take();
  static const std::pair<const char*, int> kForms[] = {
      {"<rearrangementSubtable>", morph::kRearrangement}, {"<contextualSubtable>", morph::kContextual},
      {"<ligatureSubtable>", morph::kLigature},           {"<noncontextualSubtable>", morph::kNoncontextual},
      {"<insertionSubtable>", morph::kInsertion}};
  Reading reading;
  uint32_t chain = 0;
  Verdict* open = nullptr;
  std::istringstream lines(output.Text());
  for (std::string line; std::getline(lines, line);) {
    if (auto index = NumberAfter(line, "Chain chainIndex=\"")) chain = *index;
    if (auto index = NumberAfter(line, "Subtable subtableIndex=\"")) {
      open = &reading[{chain, *index}];
      open->form = kFormless;
    }
    if (open == nullptr) continue;
    for (const auto& [element, form] : kForms) {
      if (line.find(element) != std::string::npos) open->form = form;
    }
    if (auto states = NumberAfter(line, "<stateTable nStates=\"")) open->states = states;
    if (auto entries = NumberAfter(line, "EntryTable nEntries=\"")) open->entries = entries;
    if (line.find("</morxSubtable>") != std::string::npos || line.find("</mortSubtable>") != std::string::npos) {
      open->accepted = true;
      open = nullptr;
    }
  }
  if (open != nullptr && code != 0) open->accepted = false;
  return reading;
}

// kolmcompare's dumper: every subtable's Type, and the subtables it dumps as ligature subtables; a
// 'mort' ligature subtable's state table shows its State count when it was read, and stops short
// of it when it was refused.
Reading KolmcompareReading(const Bytes& bytes, uint32_t tag) {
  hostile::FontFromBytes font(bytes);
  if (font.font() == nullptr) return {};
  USNBlock usn;
  ClearUSN(&usn);
  KmemHandle table = KolmGetFontTableHandle(font.font(), tag, nullptr, &usn);
  if (usn.code != 0 || table == nullptr) return {};
  MemoryOutput output;
  try {
    std::unique_ptr<kolmcompare::TTableDumper> dumper;
    if (tag == kolm::tag::morx) {
      dumper = std::make_unique<kolmcompare::TMORXTableDumper>(table, output.file(), font.font());
    } else {
      dumper = std::make_unique<kolmcompare::TMORTTableDumper>(table, output.file(), font.font());
    }
    dumper->SetTableTag(tag);
    dumper->Report();
  } catch (const kolmcompare::TKolmCompareException&) {
    return {};
  }
  Reading reading;
  int64_t chain = -1, subtable = -1;
  Verdict* current = nullptr;
  std::istringstream lines(output.Text());
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("\t\tDefault flags for this chain:", 0) == 0) {
      ++chain;
      subtable = -1;
    } else if (line.rfind("\t\t\tLength:\t", 0) == 0) {
      current = &reading[{uint32_t(chain), uint32_t(++subtable)}];
    } else if (current != nullptr && line.rfind("\t\t\t\tType:\t", 0) == 0) {
      current->form = FormOf(*NumberAfter(line, "Type:\t"));
    } else if (current != nullptr && line.find("\tLigature subtable:") != std::string::npos) {
      // The dumper takes the subtable for a ligature subtable, whatever its Type line said.
      current->form = morph::kLigature;
      if (tag == kolm::tag::mort) current->accepted = false;
    } else if (current != nullptr && line.find("State count:\t") != std::string::npos) {
      current->accepted = true;
      current->states = NumberAfter(line, "State count:\t");
    }
  }
  return reading;
}

// kolmcheck's 'mort' test names a subtable's type where its findings do: an undefined type, and
// the attachment type.
Reading KolmcheckReading(const Bytes& bytes, uint32_t tag) {
  if (tag != kolm::tag::mort) return {};
  kolmtest::ScratchDir folder;
  const std::string path = folder.File("damaged.ttf");
  EXPECT_TRUE(kolmtest::WriteFile(path, bytes));
  MemoryOutput output;
  kolmcheck::ResetSettings();
  kolmcheck::Settings().output = output.file();
  const char* argv[] = {"kolmcheck", "-r", "ewn", "-t", "mort", path.c_str()};
  kolmcheck::RunKolmCheck(6, argv);
  kolmcheck::ResetSettings();
  Reading reading;
  std::istringstream lines(output.Text());
  for (std::string line; std::getline(lines, line);) {
    unsigned chain = 0, subtable = 0, type = 0;
    if (std::sscanf(line.c_str(), " Error: Morph chain %u, subtable %u: undefined subtable type 0x%x", &chain, &subtable,
                    &type) == 3) {
      reading[{chain, subtable}].form = FormOf(type);
    } else if (std::sscanf(line.c_str(), " Warning: Morph chain %u, subtable %u: attachment subtables are not supported",
                           &chain, &subtable) == 2 &&
               line.find("attachment") != std::string::npos) {
      reading[{chain, subtable}].form = kFormless;
    }
  }
  return reading;
}

// The tracer's trace of an empty text, so that each machine takes only its end-of-text step: a
// subtable it runs names its kind; a state table it opens shows its column header next, one it
// refuses the out-of-range note at once. The insertion machine writes no rows: the note after it
// may as well come from its one step, so only its running clean says the table was read. The
// tracer says nothing of a subtable it does not run (a vertical one, a type without a machine)
// and no counts.
Reading TracerReading(const Bytes& bytes, uint32_t) {
  hostile::FontFromBytes font(bytes);
  if (font.font() == nullptr) return {};
  static const std::pair<const char*, int> kForms[] = {
      {"Parsing a rearrangement table", morph::kRearrangement}, {"Parsing a contextual table", morph::kContextual},
      {"Parsing a ligature table", morph::kLigature},           {"Parsing a swash table", morph::kNoncontextual},
      {"Parsing an insertion table", morph::kInsertion}};
  const uint16_t text[] = {kolm::trace::kTextEnd};
  std::ostringstream trace;
  USNBlock usn;
  ClearUSN(&usn);
  kolm::trace::TraceMetamorphosis(font.font(), 0, nullptr, text, trace, &usn);
  Reading reading;
  uint32_t chain = 0, subtable = 0;
  Verdict* parsed = nullptr;
  std::istringstream lines(trace.str());
  for (std::string line; std::getline(lines, line);) {
    if (parsed != nullptr && morph::IsStateType(uint32_t(*parsed->form))) {
      const bool noted = line.find("Subtable data out of range") != std::string::npos;
      if (!noted || parsed->form != morph::kInsertion) parsed->accepted = !noted;
    }
    parsed = nullptr;
    if (auto index = NumberAfter(line, "Executing chain ")) chain = *index;
    if (auto index = NumberAfter(line, "Executing subtable ")) subtable = *index;
    for (const auto& [text, form] : kForms) {
      if (line == text) {
        parsed = &reading[{chain, subtable}];
        parsed->form = form;
      }
    }
  }
  return reading;
}

const std::vector<Reader>& Readers() {
  static const std::vector<Reader> readers = {
      {"kolmxml", KolmxmlReading},
      {"kolmcompare", KolmcompareReading},
      {"kolmcheck", KolmcheckReading},
      {"tracer", TracerReading},
  };
  return readers;
}

template <typename T>
std::string Text(const std::optional<T>& value) {
  if (!value) return "-";
  std::ostringstream out;
  out << *value;
  return out.str();
}

// Where two readers both say something of the same subtable, they say the same.
void ExpectAgreement(const std::string& what, const std::vector<std::pair<const char*, Reading>>& readings) {
  for (size_t a = 0; a < readings.size(); ++a) {
    for (size_t b = a + 1; b < readings.size(); ++b) {
      for (const auto& [key, first] : readings[a].second) {
        const auto other = readings[b].second.find(key);
        if (other == readings[b].second.end()) continue;
        const Verdict& second = other->second;
        const std::string where = what + ": chain " + std::to_string(key.first) + " subtable " +
                                  std::to_string(key.second) + ", " + readings[a].first + " and " + readings[b].first;
        const auto same = [&](const auto& x, const auto& y, const char* field) {
          if (x && y) {
            EXPECT_EQ(Text(x), Text(y)) << where << ": " << field;
          }
        };
        same(first.form, second.form, "form");
        same(first.accepted, second.accepted, "accepted");
        same(first.states, second.states, "states");
        same(first.entries, second.entries, "entries");
      }
    }
  }
}

std::vector<std::pair<const char*, Reading>> ReadAll(const Bytes& font, uint32_t tag) {
  std::vector<std::pair<const char*, Reading>> readings;
  for (const Reader& reader : Readers()) readings.emplace_back(reader.name, reader.read(font, tag));
  return readings;
}

uint32_t TagOf(bool extended) { return extended ? kolm::tag::morx : kolm::tag::mort; }

// The fixture with its ligature subtable's coverage changed: the types the readers once read
// three ways.
DamagedFont CoverageCase(bool extended, uint32_t coverage) {
  const kolmtest::MetamorphosisFixture fixture = kolmtest::FixtureWithCoverage(extended, 2, coverage);
  char what[64];
  std::snprintf(what, sizeof what, "ligature coverage 0x%X", coverage);
  return DamagedFont{what, kolmtest::FixtureFont(TagOf(extended), fixture.table), {TagOf(extended)}};
}

// The sound fixture: each reader says what it can of the six subtables, and they agree.
TEST(MetamorphosisAgreement, SoundFixtureIsReadAlike) {
  for (bool extended : {true, false}) {
    const uint32_t tag = TagOf(extended);
    const auto readings = ReadAll(kolmtest::FixtureFont(tag, kolmtest::FixtureMetamorphosis(extended).table), tag);
    const Reading& xml = readings[0].second;
    ASSERT_EQ(xml.size(), 6u) << hostile::TagText(tag);
    for (uint32_t s : {0u, 1u, 2u, 5u}) {
      EXPECT_EQ(xml.at({0, s}).states, 2u) << s;
      EXPECT_EQ(xml.at({0, s}).entries, 3u) << s;
    }
    EXPECT_EQ(xml.at({0, 3}).form, kFormless);
    const Reading& compare = readings[1].second;
    ASSERT_EQ(compare.size(), 6u) << hostile::TagText(tag);
    EXPECT_EQ(compare.at({0, 4}).form, int(morph::kNoncontextual));
    // The tracer runs every machine but the vertical noncontextual one, and opens each state table.
    const Reading& tracer = readings[3].second;
    ASSERT_EQ(tracer.size(), 4u) << hostile::TagText(tag);
    for (uint32_t s : {0u, 1u, 2u, 5u}) {
      EXPECT_EQ(tracer.at({0, s}).form, int(s));
      EXPECT_EQ(tracer.at({0, s}).accepted, true) << s;
    }
    if (!extended) {
      EXPECT_EQ(compare.at({0, 2}).states, 2u);
      const Reading& check = readings[2].second;
      ASSERT_EQ(check.size(), 2u);  // the attachment type and the insertion type the 'mort' test does not know
      EXPECT_EQ(check.at({0, 3}).form, kFormless);
      EXPECT_EQ(check.at({0, 5}).form, int(morph::kInsertion));
    }
    ExpectAgreement(hostile::TagText(tag) + " fixture", readings);
  }
}

// The fixtures with every 16- and 32-bit field at its extremes, the tables cut short, and the
// ligature subtable's type byte set to values the layouts read differently.
TEST(MetamorphosisAgreement, DamagedFixturesAreReadAlike) {
  for (bool extended : {true, false}) {
    const uint32_t tag = TagOf(extended);
    const Bytes font = kolmtest::FixtureFont(tag, kolmtest::FixtureMetamorphosis(extended).table);
    std::vector<DamagedFont> cases = hostile::TableFieldExtremes(font, 1024);
    const std::vector<DamagedFont> cuts = hostile::TableLengthCuts(font);
    cases.insert(cases.end(), cuts.begin(), cuts.end());
    std::erase_if(cases, [tag](const DamagedFont& damaged) { return damaged.targets != std::vector{tag}; });
    for (uint32_t coverage : extended ? std::vector<uint32_t>{0x12, 0x0A, 0x80000002, 0x20000102}
                                      : std::vector<uint32_t>{0x000A, 0x0012, 0x00FA, 0x2002}) {
      cases.push_back(CoverageCase(extended, coverage));
    }
    for (const DamagedFont& damaged : cases) {
      ExpectAgreement(hostile::TagText(tag) + " " + damaged.what, ReadAll(damaged.bytes, tag));
      if (::testing::Test::HasFailure()) return;  // one disagreement says enough
    }
  }
}

}  // namespace
