// linegauge fed damaged text scripts and damaged XML test cases made from its sound fixtures:
// each must end with a status of its own (0, 1 or a negative code) within the case bound.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CaseTimer.h"
#include "Damage.h"
#include "LineGauge.h"
#include "TestSupport.h"

namespace {

// Runs linegauge's input processing over variants of two fixtures, an XML document and a text
// script. Each test gathers mechanical damage to its fixture, adds hand-made or generated hostile
// inputs, and passes the list to one runner with a flag for the format. The runner writes each
// variant to the same scratch file, processes it and checks only the returned status, so what is
// written to the log is not examined.
std::string Fixture(const std::string& name) {
  const std::vector<uint8_t> bytes = kolmtest::ReadFile(kolmtest::DataPath("linegauge/" + name));
  return std::string(bytes.begin(), bytes.end());
}

// The options are set once and shared by all cases; only the log changes from case to case. The
// flag picks the file name, the input format and the output details together, so scripts run with
// all six of those details off.
void RunAll(const std::vector<hostile::DamagedDocument>& cases, bool xml) {
  kolmtest::ScratchDir folder;
  const std::string path = folder.File(xml ? "cases.xml" : "script.txt");
  linegauge::Options options;
  options.xml = xml;
  // Every detail but glyph names, whose lookups (the framework's, tested with it) cost the most.
  options.characters = options.charNames = options.glyphs = xml;
  options.glyphFlags = options.offsets = options.positions = xml;
  hostile::CaseTimer timer(hostile::kCaseBound);
  for (const hostile::DamagedDocument& damaged : cases) {
    timer.Start(damaged.what);
    kolmtest::WriteFile(path, std::vector<uint8_t>(damaged.text.begin(), damaged.text.end()));
    // Each case gets its own temporary log, closed as soon as processing returns, so a long list
    // of cases does not pile up open files.
    options.log = std::tmpfile();
    ASSERT_NE(options.log, nullptr);
    const int status = linegauge::ProcessInput(path, options);
    std::fclose(options.log);
    EXPECT_TRUE(status == 0 || status == 1 || status == linegauge::kInvalidFont ||
                status == linegauge::kParameterError)
        << damaged.what << ": " << status;
    if (::testing::Test::HasFailure()) return;  // one broken case says enough
  }
}

TEST(DamagedLineGaugeInputs, TestCaseDocuments) {
  const std::string sound = Fixture("cases.xml");
  std::vector<hostile::DamagedDocument> cases = hostile::DocumentTruncations(sound, 16);
  // Both generators share one signature, so a list of function pointers can call them in turn with
  // the same arguments.
  for (auto* make : {hostile::AttributeExtremes, hostile::ElementDropsAndRepeats}) {
    for (auto& damaged : make(sound, 8)) cases.push_back(std::move(damaged));
  }
  for (auto& damaged : hostile::HostileDocuments("linegauge")) cases.push_back(std::move(damaged));
  RunAll(cases, true);
}

TEST(DamagedLineGaugeInputs, TextScripts) {
  const std::string sound = Fixture("script.txt");
  std::vector<hostile::DamagedDocument> cases = hostile::DocumentTruncations(sound, 8);
  const std::string longLine(70000, 'w');
  // These aim at limits that cutting the fixture would not reach: 4294967296 is one more than 32
  // unsigned bits hold. The NUL case passes its length, 18, because a string built from the bare
  // literal would end after "second", at 12 bytes.
  const std::vector<std::pair<std::string, std::string>> hostileScripts = {
      {"a line past the line limit", "# Size: 12\n" + longLine + "\n"},
      {"one unbroken word at a width of 1", "# Width: 1\nunbroken\n"},
      {"a negative width and size", "# Width: -300\n# Size: -12\nwords and more words\n"},
      {"overflowing numbers", "# Width: 99999999999999999999\n# FontID: 4294967296\ntext\n"},
      {"a family name past 255 bytes", "# Font: " + std::string(400, 'F') + "\ntext\n"},
      {"only directives, no values", "#\n# Font:\n# FontID:\n# Style:\n# Tag:\ntext\n"},
      {"CR and CR LF line ends", "# Width: 50\r\nsome words here\rmore words\r\n"},
      {"a NUL byte", std::string("first\nsecond\0line\n", 18)},
      {"high bytes", "first\n\xFF\xFE\xA9\xC0 \x80\x7F\n"},
  };
  for (const auto& [what, text] : hostileScripts) cases.push_back({what, text});
  RunAll(cases, false);
}

}  // namespace
