// kchrexport fed damaged keyboard resources made from sound ones: each 'KCHR' (both record
// forms), 'itlk' and 'kcs#' cut at every length and its count and record bytes set to extremes.
// Each run must end with status 0 or 1, within the case bound, never reading outside the data.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CaseTimer.h"
#include "KchrExport.h"
#include "KeyboardResources.h"
#include "TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kolmtest::ResourceSpec;

kolmtest::KchrData SoundKchr(uint16_t version) {
  kolmtest::KchrData kchr;
  kchr.version = version;
  kchr.modifiers[0x02] = kchr.modifiers[0x20] = kchr.modifiers[0x22] = 1;
  kchr.tables.resize(2);
  for (size_t k = 0; k < 40; ++k) {
    kchr.tables[0][k] = static_cast<uint8_t>('a' + k % 26);
    kchr.tables[1][k] = static_cast<uint8_t>(0x80 + k);
  }
  kchr.tables[0][1] = kchr.tables[0][2] = 0;
  kchr.deadKeys.push_back({0, 1, {{'e', 0x8E}, {'a', 0x87}}, 0xAB});
  kchr.deadKeys.push_back({0, 2, {{1, 3}, {0, 4}}, '`'});
  return kchr;
}

std::vector<ResourceSpec> SoundResources(uint16_t version) {
  return {{kolm::tag::KCHR, 0, "Sound", SoundKchr(version).Bytes()},
          {kolm::tag::itlk, 0, "", kolmtest::ItlkBytes({{4, {0, 5, 0, 0x7F, 2, 6}},
                                                        {5, {0, 5, 0, 0x7F, 2, 6}},
                                                        {7, {2, 0, 0x02, 0x70, 0, 0x10}}})},
          {kolm::tag::kcs_, 0, "", Bytes(64, 0x33)},
          {kolm::tag::kcs4, 0, "", Bytes(128, 0x44)}};
}

// The resource's bytes cut to every shorter length, and the bytes at the given offsets set to
// 0x00, 0x80 and 0xFF.
std::vector<std::pair<std::string, Bytes>> Damaged(const Bytes& sound,
                                                   const std::vector<size_t>& offsets) {
  std::vector<std::pair<std::string, Bytes>> out;
  for (size_t length = 0; length < sound.size(); ++length) {
    out.push_back({"cut to " + std::to_string(length), Bytes(sound.begin(), sound.begin() + length)});
  }
  for (size_t at : offsets) {
    if (at >= sound.size()) continue;
    for (uint8_t value : {0x00, 0x80, 0xFF}) {
      Bytes bytes = sound;
      bytes[at] = value;
      out.push_back({"byte " + std::to_string(at) + " = " + std::to_string(value), bytes});
    }
  }
  return out;
}

std::vector<size_t> Range(size_t from, size_t to) {
  std::vector<size_t> out;
  for (size_t at = from; at < to; ++at) out.push_back(at);
  return out;
}

int Export(const std::string& kbd, const std::string& folder) {
  std::string argv0 = "kchrexport", file = kbd, dir = "-dir", out = folder;
  char* argv[] = {argv0.data(), file.data(), dir.data(), out.data()};
  FILE* messages = std::fopen("/dev/null", "w");
  const int status = kchr::RunKchrExport(4, argv, messages);
  std::fclose(messages);
  return status;
}

void CheckDamagedResource(uint16_t version, size_t which, const std::vector<size_t>& offsets) {
  kolmtest::ScratchDir folder;
  const std::string kbd = folder.File("kbd");
  const std::vector<ResourceSpec> sound = SoundResources(version);
  hostile::CaseTimer timer(hostile::kCaseBound);
  for (const auto& [what, bytes] : Damaged(sound[which].data, offsets)) {
    std::vector<ResourceSpec> specs = sound;
    specs[which].data = bytes;
    timer.Start(what);
    ASSERT_TRUE(kolmtest::WriteResourceSidecar(kbd, specs)) << what;
    const int status = Export(kbd, folder.path());
    EXPECT_TRUE(status == kchr::kRunSucceeded || status == kchr::kRunFailed) << what;
    if (::testing::Test::HasFailure()) return;  // one broken case says enough
  }
}

// Header, table count, the end of the tables and the dead-key records.
std::vector<size_t> KchrOffsets(uint16_t version) {
  std::vector<size_t> offsets = Range(0, 4);
  for (size_t at : Range(256, 262)) offsets.push_back(at);
  const size_t records = 260 + 2 * 128;
  for (size_t at : Range(records - 2, SoundKchr(version).Bytes().size())) offsets.push_back(at);
  return offsets;
}

TEST(DamagedKeyboardResources, Kchr) {
  CheckDamagedResource(0, 0, KchrOffsets(0));
}

TEST(DamagedKeyboardResources, KchrWithSequenceRecords) {
  CheckDamagedResource(kchr::kSequenceVersion, 0, KchrOffsets(kchr::kSequenceVersion));
}

TEST(DamagedKeyboardResources, ItlkAndIcons) {
  CheckDamagedResource(0, 1, Range(0, 26));
  CheckDamagedResource(0, 2, {0, 63});
}

}  // namespace
