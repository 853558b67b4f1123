// The keyboard-layout compiler fed damaged documents made from a sound one: cut at every tag,
// elements dropped or repeated, attribute values set to hostile values. Each compile must either
// give data or fail with a message and no data, within the case bound.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CaseTimer.h"
#include "TestSupport.h"
#include "UchrCompiler.h"

namespace {

// Turns one sound layout into many broken ones by plain string search, with no XML parser, so the
// variants need not be well formed. A case pairs a label for timer and failure output with the
// complete text to compile. Each test builds its whole list first, then hands it to one shared
// loop that compiles every text afresh and stops at the first case that fails.
struct Damaged {
  std::string what;
  std::string text;
};

std::string SoundText() {
  std::vector<uint8_t> bytes = kolmtest::ReadFile(kolmtest::DataPath("keyboards/Golden.keylayout"));
  return std::string(bytes.begin(), bytes.end());
}

void CheckAll(const std::vector<Damaged>& cases) {
  hostile::CaseTimer timer(hostile::kCaseBound);
  for (const Damaged& damaged : cases) {
    timer.Start(damaged.what);
    // A new stream and result for each case, so neither messages nor data of an earlier compile
    // can satisfy or spoil the checks below.
    std::ostringstream errors;
    uchr::CompiledLayout result;
    const int status = uchr::CompileKeyboardLayout(damaged.text, errors, result);
    if (status == 0) {
      EXPECT_FALSE(result.data.empty()) << damaged.what;
      EXPECT_EQ(errors.str(), "") << damaged.what;
    } else {
      EXPECT_EQ(status, -1) << damaged.what;
      // Searching backwards from position 0 can match only at the start, so this requires the
      // message to begin with the prefix.
      EXPECT_EQ(errors.str().rfind("uchr XML compiler: ", 0), 0u) << damaged.what;
      EXPECT_TRUE(result.data.empty()) << damaged.what;
    }
    if (::testing::Test::HasFailure()) return;  // one broken case says enough
  }
}

TEST(DamagedKeyboardLayouts, CutAtEveryTag) {
  const std::string text = SoundText();
  std::vector<Damaged> cases;
  for (size_t at = 0; (at = text.find('<', at)) != std::string::npos; ++at) {
    // The cut falls just before the '<', so the tag itself and all after it are gone.
    cases.push_back({"cut at " + std::to_string(at), text.substr(0, at)});
  }
  CheckAll(cases);
}

TEST(DamagedKeyboardLayouts, ElementsDroppedOrRepeated) {
  const std::string text = SoundText();
  std::vector<Damaged> cases;
  for (size_t start = 0; (start = text.find('<', start)) != std::string::npos; ++start) {
    const size_t end = text.find('>', start);
    if (end == std::string::npos) break;
    const std::string tag = text.substr(start, end + 1 - start);
    // With "ab<c>d", start is 2 and end is 4: dropping gives "abd" and repeating gives
    // "ab<c><c>d". Only the single tag changes, so a matching start or end tag elsewhere stays and
    // loses its balance.
    cases.push_back({"tag at " + std::to_string(start) + " dropped",
                     text.substr(0, start) + text.substr(end + 1)});
    cases.push_back({"tag at " + std::to_string(start) + " repeated",
                     text.substr(0, end + 1) + tag + text.substr(end + 1)});
  }
  CheckAll(cases);
}

TEST(DamagedKeyboardLayouts, AttributesAtHostileValues) {
  const std::string text = SoundText();
  const std::vector<std::string> values = {
      "", "0", "-1", "254", "255", "256", "32767", "32768", "65535", "65536", "4294967296",
      "-2147483649", "none", "&", "&#x;", "&#x110000;", "&#99999999999;", "&#xD800;",
      std::string(300, '7')};
  std::vector<Damaged> cases;
  for (size_t at = 0; (at = text.find("=\"", at)) != std::string::npos; at += 2) {
    const size_t end = text.find('"', at + 2);
    for (const std::string& value : values) {
      // The text from at + 2 up to the closing quote is replaced and both quotes stay. The label
      // keeps 20 characters of the value, which shortens the 300-digit one.
      cases.push_back({"value at " + std::to_string(at) + " set to \"" + value.substr(0, 20) + "\"",
                       text.substr(0, at + 2) + value + text.substr(end)});
    }
  }
  CheckAll(cases);
}

}  // namespace
