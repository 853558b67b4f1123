// kolmfamilyread and kolmfamilywrite on damaged suitcases: 'FOND' resources cut short or with
// their counts and offsets at extremes, resource forks cut short, and dumps cut at every line.
// Every run ends with status 0 or 1 within its bound, without a crash or a sanitizer report; a
// failed fuse leaves the suitcase as it was. A section word without its label ends the fuse too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaseTimer.h"
#include "FamilyFixtures.h"
#include "KolmFamilyRead.h"
#include "KolmFamilyWrite.h"
#include "ResourceFork.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace {

constexpr int16_t kFamilyID = -25536;  // the sample family's ID, 40000

int Read(const std::string& suitcase, const std::string& output) {
  const char* argv[] = {"kolmfamilyread", "-o", output.c_str(), suitcase.c_str()};
  return kolmfamilyread::RunKolmFamilyRead(4, const_cast<char**>(argv));
}

int Write(const std::string& suitcase, const std::string& dump) {
  const char* argv[] = {"kolmfamilywrite", "-d", dump.c_str(), suitcase.c_str()};
  return kolmfamilywrite::RunKolmFamilyWrite(4, const_cast<char**>(argv));
}

// The sample family with each 16-bit word set to each extreme, and the header's three table
// offsets to values past the end.
std::vector<std::vector<uint8_t>> FieldExtremes(const std::vector<uint8_t>& sound) {
  std::vector<std::vector<uint8_t>> cases;
  for (size_t at = 0; at + 1 < sound.size(); at += 2) {
    for (uint16_t value : {0x0000, 0x7FFF, 0x8000, 0xFFFF}) {
      std::vector<uint8_t> fond = sound;
      fond[at] = uint8_t(value >> 8);
      fond[at + 1] = uint8_t(value);
      cases.push_back(fond);
    }
  }
  for (size_t field : {16, 20, 24}) {
    for (uint32_t value : {uint32_t(sound.size()), uint32_t(sound.size() - 1), 0x7FFFFFFFu, 0xFFFFFFFFu}) {
      std::vector<uint8_t> fond = sound;
      for (int k = 0; k < 4; ++k) fond[field + k] = uint8_t(value >> (24 - 8 * k));
      cases.push_back(fond);
    }
  }
  return cases;
}

TEST(DamagedFamilyResources, DumpOfDamagedFamilies) {
  const std::vector<uint8_t> sound = kolmtest::SampleFamily();
  std::vector<std::vector<uint8_t>> cases = FieldExtremes(sound);
  for (size_t length = 0; length < sound.size(); ++length) cases.emplace_back(sound.begin(), sound.begin() + length);
  kolmtest::ScratchDir folder;
  const std::string suitcase = folder.File("Suitcase");
  hostile::CaseTimer timer(hostile::kCaseBound);
  for (size_t k = 0; k < cases.size(); ++k) {
    const std::string what = "damaged family " + std::to_string(k);
    ASSERT_TRUE(kolmtest::WriteFamilySuitcase(suitcase, {{kFamilyID, "Damaged", cases[k]}}));
    timer.Start(what + ": kolmfamilyread");
    const int read = Read(suitcase, folder.File("dump.txt"));
    EXPECT_TRUE(read == 0 || read == 1) << what;
    // What was dumped in full goes back in.
    if (read == 0) {
      timer.Start(what + ": kolmfamilywrite");
      const int write = Write(suitcase, folder.File("dump.txt"));
      EXPECT_TRUE(write == 0 || write == 1) << what;
    }
    if (::testing::Test::HasFailure()) return;  // one broken case says enough
  }
}

TEST(DamagedFamilyResources, CutResourceForks) {
  kolmtest::ScratchDir folder;
  const std::string suitcase = folder.File("Suitcase");
  ASSERT_TRUE(kolmtest::WriteFamilySuitcase(
      suitcase, {{1, "One", kolmtest::MinimalFamily(1)}, {kFamilyID, "Big", kolmtest::SampleFamily()}}));
  const std::string sidecar = kolm::platform::SidecarPath(suitcase);
  const std::vector<uint8_t> sound = kolmtest::ReadFile(sidecar);
  // The dump of the second family alone, which would replace it in the sound fork.
  kolmtest::ScratchDir dumps;
  const std::string single = dumps.File("Single");
  ASSERT_TRUE(kolmtest::WriteFamilySuitcase(single, {{kFamilyID, "Big", kolmtest::SampleFamily()}}));
  ASSERT_EQ(Read(single, dumps.File("sound.txt")), 0);
  hostile::CaseTimer timer(hostile::kCaseBound);
  for (size_t length = 0; length < sound.size(); length += 7) {
    ASSERT_TRUE(kolmtest::WriteFile(sidecar, std::vector<uint8_t>(sound.begin(), sound.begin() + length)));
    const std::vector<uint8_t> before = kolmtest::ReadFile(sidecar);
    timer.Start("sidecar cut to " + std::to_string(length));
    const int read = Read(suitcase, dumps.File("dump.txt"));
    const int write = Write(suitcase, dumps.File("sound.txt"));
    EXPECT_TRUE(read == 0 || read == 1) << length;
    EXPECT_EQ(write, 1) << length;
    EXPECT_EQ(kolmtest::ReadFile(sidecar), before) << length;
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(DamagedFamilyResources, DumpsCutAtEveryLine) {
  kolmtest::ScratchDir folder;
  const std::string suitcase = folder.File("Suitcase");
  ASSERT_TRUE(kolmtest::WriteFamilySuitcase(suitcase, {{kFamilyID, "Big", kolmtest::SampleFamily()}}));
  ASSERT_EQ(Read(suitcase, folder.File("sound.txt")), 0);
  const std::string text = kolmtest::ReadText(folder.File("sound.txt"));
  const std::string dump = folder.File("cut.txt");
  hostile::CaseTimer timer(hostile::kCaseBound);
  for (size_t at = 0; at != std::string::npos; at = text.find('\n', at + 1)) {
    // Cut at the line's end, and in the middle of its value.
    for (size_t cut : {at, at > 3 ? at - 3 : 0}) {
      ASSERT_TRUE(kolmtest::WriteFile(dump, std::vector<uint8_t>(text.begin(), text.begin() + cut)));
      timer.Start("dump cut at " + std::to_string(cut));
      const int write = Write(suitcase, dump);
      EXPECT_TRUE(write == 0 || write == 1) << cut;
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Each section word at the end of a sound dump, with no label behind it (or a label in the
// wrong case): the reader must move on, and refuses it; a bare "name" once parsed for ever.
TEST(DamagedFamilyResources, SectionWordsWithoutTheirLabels) {
  kolmtest::ScratchDir folder;
  const std::string suitcase = folder.File("Suitcase");
  ASSERT_TRUE(kolmtest::WriteFamilySuitcase(suitcase, {{kFamilyID, "Big", kolmtest::SampleFamily()}}));
  ASSERT_EQ(Read(suitcase, folder.File("sound.txt")), 0);
  const std::string text = kolmtest::ReadText(folder.File("sound.txt"));
  const std::vector<uint8_t> before = kolmtest::ReadFile(kolm::platform::SidecarPath(suitcase));
  const std::string dump = folder.File("dump.txt");
  hostile::CaseTimer timer(hostile::kCaseBound);
  for (const std::string word : {"name", "NAME", "name for character code 0x41: 'A'", "entry", "font", "widths",
                                 "bounding", "kerning data for style: B"}) {
    const std::string edited = text + word + "\n";
    ASSERT_TRUE(kolmtest::WriteFile(dump, std::vector<uint8_t>(edited.begin(), edited.end())));
    timer.Start("dump ending in \"" + word + "\"");
    testing::internal::CaptureStderr();
    const int write = Write(suitcase, dump);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(write, 1) << word;
    EXPECT_NE(said.find("ERROR"), std::string::npos) << word;
    EXPECT_EQ(kolmtest::ReadFile(kolm::platform::SidecarPath(suitcase)), before) << word;
  }
}

}  // namespace
