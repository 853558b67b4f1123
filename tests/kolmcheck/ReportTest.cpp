// The findings report: the level switches and the letters that set them, the report line, the
// values after a text, the status lines, and formats whose arguments come from a font.
#include <gtest/gtest.h>

#include <string>

#include "KolmCheckRun.h"
#include "Report.h"

namespace {

using checktest::CapturedOutput;
using kolmcheck::Settings;

// Snapshot of the four report switches. Field order matters: Current and the case table fill it by
// position, so {false, true, false, false} means warnings alone.
struct Levels {
  bool error, warning, notice, information;
  bool operator==(const Levels&) const = default;
};

Levels Current() {
  return {Settings().showError, Settings().showWarning, Settings().showNotice, Settings().showInformation};
}

// With value 1 the named letters go on and the rest off; with 0 the named ones go off and the rest
// on, so 0 with "e" leaves warning, notice and information. If value 1 brings no known letter,
// errors alone stay on. The answer is 1 for a string starting with a dash and for the five letters
// of "ewnix", though four of them are known.
TEST(Report, LettersSetTheSwitches) {
  struct Case {
    int value;
    const char* letters;
    Levels levels;
    int answer;
    const char* said;  // with -v on
  } cases[] = {
      {1, "w", {false, true, false, false}, 0, ""},
      {1, "ew", {true, true, false, false}, 0, ""},
      {0, "e", {false, true, true, true}, 0, ""},
      {0, "ewni", {false, false, false, false}, 0, ""},
      {0, "n", {true, true, false, true}, 0, ""},
      {1, "wx", {false, true, false, false}, 0, "##### Unknown option: x \n"},
      {1, "x", {true, false, false, false}, 0,
       "##### Unknown option: x \n##### No report options specified. Default options used.\n"},
      {1, "", {true, false, false, false}, 0, "##### No report options specified. Default options used.\n"},
      {1, "-v", {true, false, false, false}, 1, "##### No report options specified. Default options used.\n"},
      {1, "ewnix", {true, false, false, false}, 1, ""},
  };
  for (const Case& c : cases) {
    CapturedOutput output;
    Settings().verbose = true;
    EXPECT_EQ(kolmcheck::SetReportLevels(c.value, c.letters), c.answer) << c.letters;
    EXPECT_EQ(Current(), c.levels) << c.value << " " << c.letters;
    EXPECT_EQ(output.Text(), c.said) << c.letters;
  }
}

TEST(Report, EachLevelFollowsItsSwitch) {
  CapturedOutput output;
  // No switch has been touched yet: the warning stays out of the expected text, while the internal
  // error is printed.
  kolmcheck::ReportMessage(kolmcheck::kWarning, "hidden %d", 1);
  kolmcheck::ReportMessage(kolmcheck::kInternalError, "shown %d", 2);
  Settings().showError = false;
  Settings().showInformation = true;
  kolmcheck::ReportMessage(kolmcheck::kError, "hidden");
  // Status lines carry the Information label, hence the switch turned on above.
  kolmcheck::PrintTableStatus("cmap", kolmcheck::kTestingRequired);
  kolmcheck::PrintTableStatus("cmap", kolmcheck::kNotPresentRecommended);
  EXPECT_EQ(output.Text(),
            "    InternalError: shown 2\n"
            "    Information:  - cmap - Testing required table -\n"
            "    Information:  - cmap - Table not present (optional but recommended)\n");
}

TEST(Report, TextWithAValue) {
  CapturedOutput output;
  // A value of 0 adds nothing to the text; other values follow it as eight hex digits, so 255
  // becomes 0x000000FF.
  kolmcheck::ReportText("bad x", 0, kolmcheck::kError);
  kolmcheck::ReportText("bad x", 255, kolmcheck::kError);
  kolmcheck::ReportText("bad fvar version", 0x20000, kolmcheck::kError);
  kolmcheck::ReportText("100% %s", 0, kolmcheck::kError);  // printed as it stands
  EXPECT_EQ(output.Text(),
            "    Error: bad x\n    Error: bad x 0x000000FF\n    Error: bad fvar version 0x00020000\n"
            "    Error: 100% %s\n");
}

TEST(Report, FormatsOfTheMessageTables) {
  CapturedOutput output;
  kolmcheck::ReportMessage(kolmcheck::kError, "%.2f%%", 12.5);
  // The precision cuts "fpgmXX" to four characters. The %s and %n inside the second argument are
  // data and must come out unexpanded.
  kolmcheck::ReportMessage(kolmcheck::kError, "'%0.4s': name %#s", "fpgmXX", "Caf%s%n");
  // "&d" is no conversion, so it is printed literally and takes no argument.
  kolmcheck::ReportMessage(kolmcheck::kError, "bloc is too small for numberSizes &d");
  const std::string longName(5000, 'n');  // never cut
  kolmcheck::ReportMessage(kolmcheck::kError, "%s", longName.c_str());
  EXPECT_EQ(output.Text(), "    Error: 12.50%\n    Error: 'fpgm': name Caf%s%n\n"
                           "    Error: bloc is too small for numberSizes &d\n"
                           "    Error: " + longName + "\n");
}

}  // namespace
