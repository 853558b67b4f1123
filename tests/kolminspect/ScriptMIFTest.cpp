// The script-specific sections of the default Morph Input File: scripts from the resources folder
// and the shared folder, the glyph-list gate and the template engine, on the small Latin font.
#include <gtest/gtest.h>

#include <string>

#include "FontAnalysis.h"
#include "InspectFixtures.h"
#include "KolmInspectErrors.h"
#include "LogCapture.h"
#include "ScriptMIF.h"

namespace kolminspect {
namespace {

// Checks the script-specific sections of the default Morph Input File against data folders that
// each test fills itself. A test creates a DataFolders, writes its script lists, glyph lists and
// templates, and then calls WriteSections, which analyses the small Latin font and returns the
// text, log and error code together. The files must be in place before that call. Banner builds
// the heading expected at the start of a section.
struct Result {
  std::string text, log;
  int32_t code;
};

// The unnamed parameter makes the caller hold a DataFolders while the writer runs. The log capture
// comes first so that it also catches messages from the analysis.
Result WriteSections(const inspecttest::DataFolders&) {
  inspecttest::LogCapture log(true);
  inspecttest::AnalysedFont font(inspecttest::LatinTables());
  TFontAnalysis analysis(font.entry());
  inspecttest::StreamCapture out;
  USNBlock usn;
  ClearUSN(&usn);
  WriteScriptSpecificMIF(analysis, out.file(), &usn);
  return {out.Take(), log.Take(), usn.code};
}

std::string Banner(const std::string& title) {
  return "\n//====================================================\n//\t" + title +
         "\n//====================================================\n\n";
}

TEST(ScriptMIF, TemplatesExpandWithTheFontsGlyphNames) {
  inspecttest::DataFolders data;
  const kolmtest::ScratchDir& bundle = data.resources();
  const kolmtest::ScratchDir& shared = data.shared();
  inspecttest::WritePlist(bundle.File("ScriptsWithMIFs.plist"), "<array><string>Latin</string></array>");
  inspecttest::WritePlist(bundle.File("Latin.glyphlist"), "<array><string>e</string></array>");
  inspecttest::WritePlist(bundle.File("Latin.mifl"),
                          "<array><string>plain</string></array>");
  // Both lines with a # leave nothing in the output. $$ stands for one dollar sign, so $$5 comes
  // out as $5 and is not looked up as a glyph name.
  inspecttest::WriteText(bundle.File("plain.mift"),
                         "# a comment of the template\n"
                         "!# a conditional comment: the template has a condition that holds\n"
                         "Type\tNoncontextual\n"
                         "\t$e\t$eacute\n"
                         "\t$zcaron x $nosuchglyphname y\n"
                         "$$x costs $$5\n");
  inspecttest::WritePlist(shared.File("ScriptsWithMIFs.plist"),
                          "<array><string>Extra</string><string>Cyrillic</string></array>");
  inspecttest::WritePlist(shared.File("Extra.glyphlist"), "<array/>");
  inspecttest::WritePlist(shared.File("Extra.mifl"),
                          "<array><string>never</string><string>either</string></array>");
  inspecttest::WriteText(shared.File("never.mift"), "!$zcaron\nunconditional line\n");
  // One condition that holds is enough: the font lacks zcaron but has e, so the second line passes
  // and its own text is written as well, giving "e", a tab and "only e".
  inspecttest::WriteText(shared.File("either.mift"), "!$zcaron\n!$e\tonly e\nplain $hyphen\n");
  // There is no Cyrillic.mifl: the font lacks afii10017, so the script is skipped without that
  // list and the code stays 0, though its banner is still expected.
  inspecttest::WritePlist(shared.File("Cyrillic.glyphlist"), "<array><string>afii10017</string></array>");

  Result r = WriteSections(data);
  EXPECT_EQ(r.code, 0) << r.log;
  EXPECT_EQ(r.text, Banner("Script-specific actions for Latin") +
                        "Type\tNoncontextual\n"
                        "\te\teacute\n"
                        "\t x  y\n"  // unknown or missing glyphs dropped, their blanks kept
                        "$x costs $5\n" +
                        Banner("User Script-specific actions for Extra") +
                        // "never" applies nowhere; "either" through its second condition
                        "e\tonly e\n"
                        "plain hyphen\n" +
                        Banner("User Script-specific actions for Cyrillic"));
  EXPECT_NE(r.log.find("Skipping script Cyrillic\n"), std::string::npos) << r.log;
}

TEST(ScriptMIF, MissingDataFiles) {
  {
    // The resources folder must list its scripts; the shared folder need not exist.
    inspecttest::DataFolders data;
    Result r = WriteSections(data);
    EXPECT_EQ(r.code, static_cast<int32_t>(ErrorCode::kAlreadyReported));
    const std::string message =
        "##### ERROR: Could not find a required database file in the Kolm.framework.\n";
    EXPECT_TRUE(r.log.ends_with(message)) << r.log;
    // find gives the first occurrence, so finding it at the very end rules out an earlier copy.
    EXPECT_EQ(r.log.find(message), r.log.size() - message.size()) << "reported once";
    EXPECT_EQ(r.text, "");
  }
  {
    // A template the resources folder's list names must be there: the sections end at it.
    inspecttest::DataFolders data;
    inspecttest::WritePlist(data.resources().File("ScriptsWithMIFs.plist"),
                            "<array><string>A</string><string>B</string></array>");
    inspecttest::WritePlist(data.resources().File("A.glyphlist"), "<array/>");
    inspecttest::WritePlist(data.resources().File("A.mifl"), "<array><string>gone</string></array>");
    // The empty glyph list lets B pass the gate, so B's banner would show up if the writer went on
    // after A's missing template.
    inspecttest::WritePlist(data.resources().File("B.glyphlist"), "<array/>");
    Result r = WriteSections(data);
    EXPECT_EQ(r.code, static_cast<int32_t>(ErrorCode::kAlreadyReported));
    EXPECT_EQ(r.text, Banner("Script-specific actions for A"));
  }
}

}  // namespace
}  // namespace kolminspect
