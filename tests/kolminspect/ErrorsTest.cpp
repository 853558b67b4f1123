// The analyser's failure reports, its code translations and its exceptions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "KolmInspectErrors.h"
#include "KolmInspectExceptions.h"
#include "LogCapture.h"
#include "ToolErrors.h"

namespace kolminspect {
namespace {

// The text goes in with its length byte first and a closing null after it: "out.xml" gives 7, then
// eight bytes from extraText + 1. Tests can therefore read it back as a C string. The length must
// fit one byte and the text must fit the array, since neither is checked here.
USNBlock BlockWith(int32_t code, const char* extra = "") {
  USNBlock usn;
  ClearUSN(&usn);
  usn.code = code;
  size_t length = std::strlen(extra);
  usn.extraText[0] = static_cast<unsigned char>(length);
  std::memcpy(usn.extraText + 1, extra, length + 1);
  return usn;
}

TEST(ReportError, PrintsTheMessageAndTheExtraTextOnceAndMarksTheBlockReported) {
  inspecttest::LogCapture log;
  USNBlock usn = BlockWith(-27, "out.xml");
  ReportError(&usn);
  EXPECT_EQ(log.Take(), "##### ERROR: Could not open an output file.\n\tout.xml\n");
  // The first report changes the code from -27 to -26, one of the silent codes, and that makes the
  // second call print nothing.
  EXPECT_EQ(usn.code, -26);
  ReportError(&usn);
  EXPECT_EQ(log.Take(), "");
}

TEST(ReportError, AddsTheRecordedSourceLocation) {
  inspecttest::LogCapture log;
  USNBlock usn = BlockWith(-31);
  kolm::tools::SetSourceLocation(&usn, "Analysis.cpp", 42);
  ReportError(&usn);
  EXPECT_EQ(log.Take(),
            "##### ERROR: An error occurred while analyzing the font.\n"
            "\tSource file Analysis.cpp, line 42\n");
}

TEST(ReportError, SilentCodesPrintNothingAndStayInTheBlock) {
  // 0 is success and -26 is what an earlier report leaves behind. -40 lies just past the last
  // message, so it must not be used to index the table.
  for (int32_t code : {0, 1, -13, -26, -40, -171}) {
    inspecttest::LogCapture log;
    USNBlock usn = BlockWith(code, "ignored");
    ReportError(&usn);
    EXPECT_EQ(log.Take(), "") << code;
    EXPECT_EQ(usn.code, code);
  }
}

TEST(MessageTable, RunsFromMinusOneToMinusThirtyNineThenEnds) {
  // Code -n is entry n - 1, so -1 reads entry 0 and -39 reads entry 38. Inserting a message in the
  // middle would shift the ones after it.
  EXPECT_STREQ(KolmInspectErrors[0], "An internal error occurred.");
  EXPECT_STREQ(KolmInspectErrors[38],
               "The 'Mark?' field of a contextual action is neither 'yes' nor 'no'.");
  EXPECT_STREQ(KolmInspectErrors[39], "END OF LIST");
}

TEST(MapFrameworkStatus, TranslatesFrameworkCodes) {
  // The translation is not one to one: -5 and -193 both become -12, so the framework code cannot
  // be recovered from the result.
  const struct {
    int32_t framework, tool;
  } cases[] = {{-1, -1},   {-2, -2},   {-3, -4},    {-7, -5},    {-18, -10}, {-33, -14},
               {-38, -15}, {-97, -38}, {-100, -39}, {-171, -34}, {-5, -12},  {-193, -12}};
  for (const auto& c : cases) {
    USNBlock usn = BlockWith(c.framework);
    MapFrameworkStatus(&usn);
    EXPECT_EQ(usn.code, c.tool) << c.framework;
  }
  USNBlock success = BlockWith(0);
  MapFrameworkStatus(&success);
  EXPECT_EQ(success.code, 0);
}

TEST(MapTextEncodingStatus, AnyFailureIsAnOperatingSystemError) {
  EXPECT_EQ(MapTextEncodingStatus(0), 0);
  EXPECT_EQ(MapTextEncodingStatus(-8749), -29);
}

TEST(Exceptions, TheKolmExceptionKeepsACopyOfTheBlock) {
  USNBlock usn = BlockWith(-10, "cmap");
  try {
    throw TKolmInspectKolmException(&usn);
  } catch (const TKolmInspectException& base) {
    // The handler catches the base class, as callers may, and the cast shows that the derived
    // object arrives unsliced.
    const auto* kolm = dynamic_cast<const TKolmInspectKolmException*>(&base);
    ASSERT_NE(kolm, nullptr);
    // Changing the caller's block after the throw tells a copy from a kept pointer: a pointer
    // would now give 0 instead of -10.
    usn.code = 0;
    EXPECT_EQ(kolm->GetErrorCode(), -10);
    EXPECT_STREQ(reinterpret_cast<const char*>(kolm->GetUSN().extraText + 1), "cmap");
  }
}

}  // namespace
}  // namespace kolminspect
