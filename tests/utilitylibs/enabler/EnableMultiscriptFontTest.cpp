// The multiscript enabler: its steps on small TrueType fixtures, the log, the extra kashida glyph,
// the restored callbacks and the font left as it was after a failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "../addglyphs/AddGlyphsFixture.h"
#include "EnableMultiScriptFont/EMFInternal.h"
#include "EnablerFixture.h"
#include "KolmOwners.h"
#include "PlatformPaths.h"
#include "ResourceFork.h"

namespace {

using addglyphs::FixtureGlyph;
using addglyphs::FontFile;
using enablerfixture::Clear;
using enablerfixture::FileText;
namespace platform = kolm::platform;


// Byte offset of the 16-bit flags field in 'head': four 4-byte fields come before it.
constexpr size_t kHeadFlags = 16;

// A status block whose callbacks record, and what the caller installed in it.
struct CallerUSN {
  // Declared first, so its callbacks are in place before the constructor body copies them into the
  // members below.
  kolmtest::RecordingUSN recording;
  USNMessageProc errorProc, progressProc;
  intptr_t errorRefCon, progressRefCon;
  // Takes the procs and refcons before any run, so that ExpectCallersOwn has the caller's values
  // to compare with, whatever a run puts in their place meanwhile.
  CallerUSN() {
    errorProc = recording.usn.errorProc;
    progressProc = recording.usn.progressProc;
    errorRefCon = recording.usn.errorRefCon;
    progressRefCon = recording.usn.progressRefCon;
  }
  // Lets a test write &usn where a USNBlock* is wanted, as with a plain status block. The address
  // of the CallerUSN itself is therefore not to be had with &.
  USNBlock* operator&() { return &recording.usn; }
  // A proc and its refcon belong together: a run that sent its messages elsewhere must put back
  // all four, or the caller's proc would be called with a foreign refcon.
  void ExpectCallersOwn() const {
    EXPECT_EQ(recording.usn.errorProc, errorProc);
    EXPECT_EQ(recording.usn.progressProc, progressProc);
    EXPECT_EQ(recording.usn.errorRefCon, errorRefCon);
    EXPECT_EQ(recording.usn.progressRefCon, progressRefCon);
  }
};

// The braces zero the whole context first, so each input file and the log start with an empty
// path, and logRefNum and fontChanged start at 0. A test then fills in only what its step needs.
EMFEnablerContext Context(KmemHandle font, uint32_t flags) {
  EMFEnablerContext context{};
  context.font = font;
  context.flags = flags;
  context.familyResourceID = kKolmNoFamilyResource;
  return context;
}

// snprintf cuts a path that is too long for the field and still ends it with a null byte.
void SetPath(KolmFSSpec& spec, const std::string& path) {
  std::snprintf(spec.path, sizeof spec.path, "%s", path.c_str());
}

// Empty glyphs of the names (glyph 0 .notdef), with a 'name' table and the extra tables.
std::vector<kolmtest::SfntTable> NamedGlyphs(const std::vector<std::string>& names,
                                             std::vector<kolmtest::SfntTable> extra = {}) {
  // The .notdef glyph comes first, so names[i] becomes glyph i + 1; the tests that speak of glyph
  // numbers count on this.
  std::vector<FixtureGlyph> glyphs = {{".notdef", {}, 500, 0}};
  for (const std::string& name : names) glyphs.push_back({name, {}, 500, 0});
  // No 'cmap' is added here. A test that needs encodings passes one in extra or runs the step that
  // builds it.
  extra.push_back({kolmtest::Tag("name"), enablerfixture::NameTable()});
  return addglyphs::GlyfFont(glyphs, extra);
}

// Glyphs 1 to 5, thus A is glyph 2, the number the 'cmap' fixtures below give to 0x41. There is no
// Arabic glyph, so the justification step makes the simple table.
const std::vector<std::string> kLatin = {"space", "A", "B", "a", "b"};

TEST(EnableMultiscriptFont, ChecksAndSimpleJustificationWithTheLog) {
  FontFile file(NamedGlyphs(kLatin));
  ASSERT_NE(file.font(), nullptr);
  // Read before the run, since the expected value is these flags with one bit added: bits already
  // set must survive.
  const uint16_t headFlags = addglyphs::U16(file.Table(kolm::tag::head), kHeadFlags);
  kolmtest::ScratchDir dir;
  // The log exists and has a line in it already, which shows whether a run appends or starts the
  // file afresh.
  kolmtest::WriteFile(dir.File("run.log"), {'o', 'l', 'd', '\n'});
  EMFEnablerContext context = Context(file.font(), kEMFDoChecks | kEMFMakeJust);
  SetPath(context.logFile, dir.File("run.log"));
  CallerUSN usn;
  EnableMultiscriptFont(&context, &usn);
  ASSERT_EQ(usn.recording.usn.code, 0);
  usn.ExpectCallersOwn();
  EXPECT_EQ(context.fontChanged, 1);
  EXPECT_EQ(addglyphs::U16(file.Table(kolm::tag::head), kHeadFlags), headFlags | 0x0100);
  EXPECT_FALSE(file.Table(kolm::tag::just).empty());
  // The run's lines went to the log, after what it held, and not to the caller's callbacks.
  ASSERT_GT(context.logRefNum, 0);
  // The run leaves the log open and hands its number back in the context, so closing it falls to
  // the caller. Here that is done before the text is read.
  EXPECT_EQ(KolmCloseFork(context.logRefNum), 0);
  const std::string log = FileText(dir.File("run.log"));
  // Searching backwards from position 0 can match only at the start, so this says that the log
  // begins with the old line.
  EXPECT_EQ(log.rfind("old\n", 0), 0u);
  EXPECT_NE(log.find("##### Simple 'just' table generated\n"), std::string::npos) << log;
  EXPECT_TRUE(usn.recording.progress.empty());
}

TEST(EnableMultiscriptFont, ALogThatDoesNotOpenIsIgnored) {
  FontFile file(NamedGlyphs(kLatin));
  kolmtest::ScratchDir dir;
  EMFEnablerContext context = Context(file.font(), kEMFMakeJust);
  // ScratchDir gets no folder named "missing", so the log cannot be opened there; the run must go
  // on without it and leave no error code.
  SetPath(context.logFile, dir.File("missing/run.log"));
  CallerUSN usn;
  EnableMultiscriptFont(&context, &usn);
  ASSERT_EQ(usn.recording.usn.code, 0);
  EXPECT_EQ(context.logRefNum, 0);
  EXPECT_EQ(context.fontChanged, 1);
  // The run's lines reach the caller's own callback instead.
  EXPECT_NE(std::find(usn.recording.progress.begin(), usn.recording.progress.end(),
                      "##### Simple 'just' table generated\n"),
            usn.recording.progress.end());
  usn.ExpectCallersOwn();
}

// Calls the checking step directly with a hand-made map whose script flags are set one by one, so
// the result depends on the flags alone and not on how coverage is found.
TEST(EnableMultiscriptFont, ScriptFlagsSetTheHeadFlags) {
  struct Case {
    std::vector<int> scripts;
    uint16_t flags;
  };
  // 0x0100 is set in each case. Arabic or Hebrew adds 0x0280, which gives 0x0380; Gurmukhi adds
  // 0x0400 to that, which gives 0x0780. Flags of several scripts are joined, so Arabic with
  // Devanagari is 0x0780 too, while Roman and Greek add nothing.
  const Case cases[] = {{{}, 0x0100},
                        {{kEMFScriptArabic}, 0x0380},
                        {{kEMFScriptHebrew}, 0x0380},
                        {{kEMFScriptGurmukhi}, 0x0780},
                        {{kEMFScriptArabic, kEMFScriptDevanagari}, 0x0780},
                        {{kEMFScriptRoman, kEMFScriptGreek}, 0x0100}};
  for (const Case& c : cases) {
    // A new font for each case, as the flags are only ever added to: bits from an earlier case
    // would hide a missing one.
    FontFile file(NamedGlyphs(kLatin));
    const uint16_t before = addglyphs::U16(file.Table(kolm::tag::head), kHeadFlags);
    enablerfixture::HandMap map({});
    for (int s : c.scripts) map.get()->scriptFlags[s] = 1;
    EMFEnablerContext context = Context(file.font(), 0);
    USNBlock usn = Clear();
    kolm::emf::DoChecks(&context, map.get(), 0, &usn);
    EXPECT_EQ(usn.code, 0);
    EXPECT_EQ(addglyphs::U16(file.Table(kolm::tag::head), kHeadFlags), before | c.flags)
        << c.scripts.size();
  }
}

// The names of the characters of a script's 'SUFF' list, as "uniXXXX".
std::vector<std::string> ScriptNames(int script) {
  std::vector<uint8_t> bytes;
  USNBlock usn = Clear();
  // The list's resource ID is the first content ID plus the script's number, the same sum by which
  // the missing-list test further down finds the Hebrew list to remove.
  EXPECT_TRUE(kolm::emf::ReadListResource(kolm::tag::SUFF,
                                          int16_t(kEMFScriptContentsFirstID + script), bytes,
                                          &usn));
  std::vector<std::string> names;
  // Entries are four bytes each and start after the first four bytes. The bound leaves out a cut
  // entry at the end instead of reading past the data.
  for (size_t at = 4; at + 4 <= bytes.size(); at += 4) {
    char name[16];
    // At least four hexadecimal digits, padded with zeros: 0x0627 gives "uni0627".
    std::snprintf(name, sizeof name, "uni%04X", unsigned(postfixture::Get32(bytes, at)));
    names.push_back(name);
  }
  return names;
}

// Runs the two steps together: the first maps the glyphs by their names and finds which scripts
// are covered, the second turns that coverage into 'head' flags. No script flag is set by hand
// here, unlike in the test above.
TEST(EnableMultiscriptFont, CoveredScriptsFromTheUnicodeCmapStepSetTheHeadFlags) {
  std::vector<std::string> names = ScriptNames(kEMFScriptArabic);
  const std::vector<std::string> devanagari = ScriptNames(kEMFScriptDevanagari);
  names.insert(names.end(), devanagari.begin(), devanagari.end());
  FontFile file(NamedGlyphs(names));
  const uint16_t before = addglyphs::U16(file.Table(kolm::tag::head), kHeadFlags);
  EMFEnablerContext context = Context(file.font(), kEMFAddUnicodeCmap | kEMFDoChecks);
  CallerUSN usn;
  EnableMultiscriptFont(&context, &usn);
  ASSERT_EQ(usn.recording.usn.code, 0);
  EXPECT_EQ(context.fontChanged, 1);
  // The same bits as the Arabic and Devanagari case of the table above.
  EXPECT_EQ(addglyphs::U16(file.Table(kolm::tag::head), kHeadFlags), before | 0x0780);
  EXPECT_TRUE(file.HasTable(kolm::tag::cmap));
}

TEST(EnableMultiscriptFont, MorphStepCompilesReplacesAndRemoves) {
  kolmtest::ScratchDir dir;
  const std::string mif = postfixture::TextFile(dir, "case.mif",
                                                "Type\tNoncontextual\nName\tLetter Case\n"
                                                "Namecode\t3\nSetting\tUpper Case\n"
                                                "Settingcode\t1\nDefault\tno\n"
                                                "Orientation\tHV\nForward\tyes\n"
                                                "Exclusive\tno\n\na\tA\nb\tB\n")
                              .path;
  FontFile file(NamedGlyphs(kLatin));
  // Each call works on the same font with a new context, so the tables one run leaves are what the
  // next one meets; the order of the three runs matters. The slot is a pointer to the context
  // member that receives the path, or null when no file is named.
  auto run = [&](uint32_t flags, KolmFSSpec EMFEnablerContext::*slot) {
    EMFEnablerContext context = Context(file.font(), flags);
    if (slot) SetPath(context.*slot, mif);
    kolmtest::RecordingUSN usn;
    EnableMultiscriptFont(&context, &usn);
    EXPECT_EQ(usn.usn.code, 0) << (usn.errors.empty() ? "" : usn.errors[0]);
    return context.fontChanged;
  };
  // The Morph Input File alone is compiled into the font's tables.
  EXPECT_EQ(run(0, &EMFEnablerContext::morphInputFile), 1);
  EXPECT_TRUE(file.HasTable(kolm::tag::morx));
  EXPECT_TRUE(file.HasTable(kolm::tag::feat));
  // The analysis flag removes them, whether or not an analysis output file is named; the
  // framework's analyses generate nothing to compile.
  EXPECT_EQ(run(kEMFRunAnalysis, nullptr), 1);
  EXPECT_FALSE(file.HasTable(kolm::tag::morx));
  EXPECT_FALSE(file.HasTable(kolm::tag::feat));
  // A replacing file takes their place.
  EXPECT_EQ(run(0, &EMFEnablerContext::replacingMorphInputFile), 1);
  EXPECT_TRUE(file.HasTable(kolm::tag::morx));
}

TEST(EnableMultiscriptFont, AnArabicFontGetsTheGeneratedJustificationAndNoFileStays) {
  // Every character of the script's list gets a glyph, so that the 'cmap' step counts Arabic as
  // covered, and the justification step then takes the complex way.
  std::vector<std::string> names = ScriptNames(kEMFScriptArabic);
  names.insert(names.end(), {"space", "behinitialarabic", "behmedialarabic", "fathaarabic"});
  FontFile file(NamedGlyphs(names));
  // The complex generator leaves its temporary file to its caller, which here is the enabler.
  // Comparing the sets of files before and after shows that the enabler deletes it.
  const std::set<std::string> before = enablerfixture::BuilderFiles();
  EMFEnablerContext context = Context(file.font(), kEMFAddUnicodeCmap | kEMFMakeJust);
  kolmtest::RecordingUSN usn;
  EnableMultiscriptFont(&context, &usn);
  ASSERT_EQ(usn.usn.code, 0) << (usn.errors.empty() ? "" : usn.errors[0]);
  EXPECT_EQ(context.fontChanged, 1);
  EXPECT_FALSE(file.Table(kolm::tag::just).empty());
  EXPECT_NE(std::find(usn.progress.begin(), usn.progress.end(),
                      "##### Complex 'just' table generated\n"),
            usn.progress.end());
  EXPECT_EQ(enablerfixture::BuilderFiles(), before);
}

TEST(EnableMultiscriptFont, AFontWithKernFailsBeforeReadingKerningAndStaysAsItWas) {
  // The 'prop' step runs before and stores a table, which the failure takes back.
  FontFile file(NamedGlyphs(kLatin, {{kolmtest::Tag("kern"), {0, 0, 0, 0}}}));
  // The tables and the raw bytes are both kept: the first are compared on the open font, the
  // second after reopening, which also covers the file itself.
  const auto before = file.AllTables();
  const auto bytes = file.FileBytes();
  // Both steps are asked for, so there is a change to take back when the second one fails.
  EMFEnablerContext context = Context(file.font(), kEMFMakeProp | kEMFMakeKern);
  CallerUSN usn;
  EnableMultiscriptFont(&context, &usn);
  EXPECT_EQ(usn.recording.usn.code, kEMFErrKernExists);
  usn.ExpectCallersOwn();
  EXPECT_EQ(context.fontChanged, 0);
  EXPECT_EQ(file.AllTables(), before);
  file.Reopen(true);
  EXPECT_EQ(file.FileBytes(), bytes);
}

TEST(EnableMultiscriptFont, KerningNeedsEncodingsAndAMacintoshSubtable) {
  // Without any encoding the step fails; with only a Unicode one there are no character codes
  // the family's kerning could be read through, so the font gets no 'kern'.
  const auto unicodeOnly = postfixture::Cmap({{0, 3, postfixture::Format4({{0x41, 2}})}});
  struct Case {
    std::vector<kolmtest::SfntTable> extra;
    int32_t code;
  };
  // NamedGlyphs makes no 'cmap', so the first case lacks a table the step cannot do without. The
  // second has one with a Unicode subtable only, which is no error, just nothing to do.
  const Case cases[] = {{{}, kEMFErrMissingVitalTable},
                        {{{kolmtest::Tag("cmap"), unicodeOnly}}, 0}};
  for (const Case& c : cases) {
    FontFile file(NamedGlyphs(kLatin, c.extra));
    EMFEnablerContext context = Context(file.font(), kEMFMakeKern);
    USNBlock usn = Clear();
    EnableMultiscriptFont(&context, &usn);
    EXPECT_EQ(usn.code, c.code);
    // Holds for both cases: a step that ends without error but adds nothing must not report a
    // change.
    EXPECT_EQ(context.fontChanged, 0);
    EXPECT_FALSE(file.HasTable(kolm::tag::kern));
  }
}

TEST(KerningEncoding, PrefersMacintoshRomanThenAnyMacintoshSubtable) {
  const auto format4 = postfixture::Format4({{0x41, 2}});
  struct Case {
    std::vector<std::pair<uint16_t, uint16_t>> encodings;  // platform, script
    uint32_t chosen;
  };
  // The answer is the subtable's place counted from 1, and 0 means that none will do. In the first
  // case Macintosh Roman (1, 0) is third and wins over (1, 1) in second place; without it (1, 1)
  // is taken; a lone (3, 1) gives 0.
  const Case cases[] = {{{{0, 3}, {1, 1}, {1, 0}}, 3}, {{{0, 3}, {1, 1}}, 2}, {{{3, 1}}, 0}};
  for (const Case& c : cases) {
    std::vector<postfixture::Subtable> subtables;
    // All subtables share one mapping, so only the platform and script numbers can decide the
    // choice.
    for (auto [platform, script] : c.encodings) subtables.push_back({platform, script, format4});
    FontFile file(NamedGlyphs(kLatin, {{kolmtest::Tag("cmap"), postfixture::Cmap(subtables)}}));
    USNBlock usn = Clear();
    EXPECT_EQ(kolm::emf::KerningEncoding(file.font(), &usn), c.chosen) << c.encodings.size();
    EXPECT_EQ(usn.code, 0);
  }
}

TEST(EnableMultiscriptFont, MirrorPairsTooFarApartForThePropFormatAreLeftOut) {
  // Glyph 1 and its mirror 12 lie further apart than a property word can say; 13 and 14 do not.
  FontFile file(NamedGlyphs({"parenleft", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J",
                             "parenright", "bracketleft", "bracketright"}));
  EMFEnablerContext context = Context(file.font(), kEMFMakeProp);
  USNBlock usn = Clear();
  EnableMultiscriptFont(&context, &usn);
  ASSERT_EQ(usn.code, 0);
  EXPECT_EQ(context.fontChanged, 1);
  uint32_t length = 0;
  kolm::OwnedHandle prop(KolmGetFontTableHandle(file.font(), kolm::tag::prop, &length, &usn));
  // 15 words: the 14 named glyphs and .notdef, so the array is indexed by glyph number.
  kolm::OwnedPtrOf<uint16_t> words(KolmMakeArrayFromPropTable(prop.get(), 15, &usn));
  ASSERT_EQ(usn.code, 0);
  // The distance to the mirror glyph, in bits 8 to 11.
  EXPECT_EQ(words.get()[1] & kKolmPropMirrorOffsetMask, 0);
  EXPECT_EQ(words.get()[12] & kKolmPropMirrorOffsetMask, 0);
  EXPECT_EQ(words.get()[13] & kKolmPropMirrorOffsetMask, 0x0100);  // one glyph on
  // Minus one in four bits is 0xF, hence 0x0F00.
  EXPECT_EQ(words.get()[14] & kKolmPropMirrorOffsetMask, 0x0F00);  // one glyph back
}

TEST(EnableMultiscriptFont, AJustificationFailureTakesBackThePropTable) {
  FontFile file(NamedGlyphs(kLatin));
  const auto before = file.AllTables();
  kolmtest::ScratchDir dir;
  EMFEnablerContext context = Context(file.font(), kEMFMakeProp | kEMFMakeJust);
  // With a path in this slot the step compiles the caller's file. Q is neither H nor V, so the
  // compiler refuses it at its first line.
  SetPath(context.justificationInputFile,
          postfixture::TextFile(dir, "bad.jif", "Direction\tQ\n").path);
  CallerUSN usn;
  EnableMultiscriptFont(&context, &usn);
  EXPECT_EQ(usn.recording.usn.code, kEMFErrJIFDirectionNotHV);
  // Exactly one message: the enabler passes on the compiler's failure without reporting it a
  // second time.
  EXPECT_EQ(usn.recording.errors.size(), 1u);  // the compiler's own message
  EXPECT_EQ(context.fontChanged, 0);
  EXPECT_FALSE(file.HasTable(kolm::tag::prop));
  // The whole font is compared, not only 'prop', since a run may touch other tables too.
  EXPECT_EQ(file.AllTables(), before);
  usn.ExpectCallersOwn();
}

TEST(EnableMultiscriptFont, AMissingScriptListFailsTheCmapStep) {
  // A copy of the framework's lists without the Hebrew one, in a resource folder of its own.
  kolmtest::ScratchDir dir;
  // Asked for before the folder is changed below; afterwards the platform would answer the scratch
  // folder.
  const std::string shipped = platform::ResourceFolder();
  const std::string lists = dir.File(kolm::emf::kVCharListFile);
  // A copy, because the list is removed from the file in place and the shipped one must stay whole
  // for the other tests.
  kolmtest::WriteFile(lists, kolmtest::ReadFile(shipped + "/" + kolm::emf::kVCharListFile));
  // The glyph-name database is linked in beside the lists, so that the Hebrew list is the only
  // thing this folder lacks.
  ASSERT_EQ(symlink((shipped + "/KolmDatabase.xml").c_str(), dir.File("KolmDatabase.xml").c_str()),
            0);
  int16_t refNum = 0;
  ASSERT_EQ(platform::ResourceFile::Open(lists, platform::ForkPlace::kDataFork,
                                         platform::ResourcePermission::kReadWrite, refNum),
            platform::ForkStatus::kOk);
  platform::ResourceFile* file = platform::ResourceFile::Find(refNum);
  ASSERT_EQ(file->Remove(file->Get(kolm::tag::SUFF, kEMFScriptContentsFirstID + kEMFScriptHebrew)),
            platform::ForkStatus::kOk);
  // Closed before the run, so that the enabler opens the changed file anew and not one still held
  // for writing.
  ASSERT_EQ(platform::ResourceFile::Close(refNum), platform::ForkStatus::kOk);

  FontFile font(NamedGlyphs(kLatin));
  const auto before = font.AllTables();
  platform::SetResourceFolder(dir.path());
  EMFEnablerContext context = Context(font.font(), kEMFAddUnicodeCmap);
  USNBlock usn = Clear();
  EnableMultiscriptFont(&context, &usn);
  // The folder setting outlives the test, so it is reset straight after the run; ScriptNames and
  // other tests read the shipped lists.
  platform::SetResourceFolder("");
  EXPECT_EQ(usn.code, kEMFErrMissingResource);
  EXPECT_EQ(context.fontChanged, 0);
  EXPECT_EQ(font.AllTables(), before);
}

// A tatweel, and a glyph for the kashida without side bearings ("uF0747" names that character).
std::vector<kolmtest::SfntTable> KashidaFont(const addglyphs::Bytes& noSideBearings,
                                             uint16_t advance, int16_t bearing) {
  // Glyph 1 is the tatweel, a plain box with an advance of 300. Glyph 2 is the one under test,
  // with the outline and metrics the caller chooses.
  std::vector<FixtureGlyph> glyphs = {{".notdef", {}, 500, 0},
                                      {"tatweelarabic", addglyphs::SimpleGlyph(0, 0, 300, 50), 300, 0},
                                      {"uF0747", noSideBearings, advance, bearing}};
  return addglyphs::GlyfFont(glyphs, {{kolmtest::Tag("name"), enablerfixture::NameTable()}});
}

std::string LastGlyphName(FontFile& file) {
  USNBlock usn = Clear();
  // Room for the longest name a 'post' table can hold, 255 bytes, and the null byte.
  char name[256] = "";
  uint32_t length = 0;
  KmemHandle post = KolmGetFontTableHandle(file.font(), kolm::tag::post, &length, &usn);
  // An added glyph goes at the end, so the last number, the count less one, is the one to look up.
  KolmFindPSGlyphNameFromTable(post, uint16_t(file.GlyphCount() - 1), name, &usn);
  // The handle is the caller's to dispose of once the name has been copied out.
  KmemDisposeHandle(post, &usn);
  return name;
}

TEST(EnableMultiscriptFont, AddsAKashidaWithoutSideBearingsWhenTheFontLacksOne) {
  // The metrics alone would do, 300 wide with no bearing, but the outline is a composite of glyph
  // 1, so the glyph does not count as suitable.
  FontFile file(KashidaFont(addglyphs::CompositeGlyph({{1, 0, 0}}), 300, 0));
  // No flags at all: the kashida step runs whatever the caller asked for.
  EMFEnablerContext context = Context(file.font(), 0);
  USNBlock usn = Clear();
  EnableMultiscriptFont(&context, &usn);
  ASSERT_EQ(usn.code, 0);
  EXPECT_EQ(context.fontChanged, 1);
  ASSERT_EQ(file.GlyphCount(), 4u);
  EXPECT_EQ(LastGlyphName(file), "kashidaautonosidebearingarabic");

  // The font's 'addg' record now names it: a second run adds nothing.
  file.Reopen(true);
  // A new context brings fontChanged back to 0; otherwise the 1 from the first run could pass for
  // a change made by the second.
  context = Context(file.font(), 0);
  EnableMultiscriptFont(&context, &usn);
  EXPECT_EQ(usn.code, 0);
  EXPECT_EQ(context.fontChanged, 0);
  EXPECT_EQ(file.GlyphCount(), 4u);
}

TEST(EnableMultiscriptFont, ASuitableKashidaWithoutSideBearingsIsKept) {
  // A simple glyph at 0 whose advance is its width: nothing to add. One with a side bearing is
  // unsuitable.
  struct Case {
    addglyphs::Bytes outline;
    uint16_t advance;
    int16_t bearing;
    uint32_t glyphs;
  };
  // The fixture has 3 glyphs, so 3 means kept and 4 means one was added. The box from 0 to 300
  // fits an advance of 300; with 320 there are 20 units free on the right; the box that starts at
  // 20 has them on the left.
  const Case cases[] = {{addglyphs::SimpleGlyph(0, 0, 300, 50), 300, 0, 3},
                        {addglyphs::SimpleGlyph(0, 0, 300, 50), 320, 0, 4},
                        {addglyphs::SimpleGlyph(20, 0, 300, 50), 300, 20, 4}};
  for (const Case& c : cases) {
    FontFile file(KashidaFont(c.outline, c.advance, c.bearing));
    EMFEnablerContext context = Context(file.font(), 0);
    USNBlock usn = Clear();
    EnableMultiscriptFont(&context, &usn);
    EXPECT_EQ(usn.code, 0);
    EXPECT_EQ(file.GlyphCount(), c.glyphs) << c.advance << " " << c.bearing;
  }
}

TEST(KolmGenerateStandardMetamorphoses, WritesNothingWithTheShippedList) {
  FontFile file(NamedGlyphs(kLatin));
  // The C library deletes this file when it is closed, so there is nothing to clean up.
  FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  USNBlock usn = Clear();
  KolmGenerateStandardMetamorphoses(file.font(), out, &usn);
  EXPECT_EQ(usn.code, 0);
  // The stream was at 0 when the call began, so a position still at 0 means that nothing was
  // written.
  EXPECT_EQ(std::ftell(out), 0);
  std::fclose(out);
}

}  // namespace
