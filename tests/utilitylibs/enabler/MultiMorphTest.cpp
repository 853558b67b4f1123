// The standard-feature analyses: the mapping of vChar lists (arrays, ligature lists, the
// framework's resources) to glyphs, the Morph Input File text of glyphs, and the analysis list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "EnableMultiScriptFont/EMFInternal.h"
#include "EnablerFixture.h"
#include "FontTableBuilder/FontTableBuilder.h"
#include "PlatformPaths.h"
#include "ResourceFork.h"

namespace {

using enablerfixture::Clear;
using enablerfixture::HandMap;
namespace platform = kolm::platform;

// Takes over the list: copies it, then disposes of it, so a list can be passed here once. The
// count is in 16-bit values, not in pairs or quads, and must be 0 for a null list.
std::vector<uint16_t> Glyphs(const uint16_t* list, size_t count) {
  std::vector<uint16_t> out(list, list + count);
  USNBlock usn = Clear();
  if (list) KmemDisposePtr(const_cast<uint16_t*>(list), &usn);
  return out;
}

// kA and ka differ in case alone, as do kB and kb; the tests below rely on the difference.
enum : int32_t { kA = 'A', kB = 'B', ka = 'a', kb = 'b', kf = 'f', ki = 'i', kl = 'l' };
constexpr int32_t kFi = 0xFB01, kFl = 0xFB02, kFfi = 0xFB03, kFf = 0xFB00;

TEST(MapArrays, KeepOnlyPositionsWhoseEveryVCharMaps) {
  HandMap map({{kA, 10}, {ka, 11}, {kb, 12}, {kf, 13}});
  USNBlock usn = Clear();
  // Starts at a wrong value so that the call has to set the count to 0 itself. An empty list
  // answers null without an error code.
  uint32_t count = 99;
  const int32_t empty[] = {-1};
  EXPECT_EQ(MapSingleArray(map.get(), empty, &count, &usn), nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(usn.code, 0);

  // A negative vChar and one at or past the map's range never map.
  const int32_t singles[] = {kA, -5, kB, 0x10FFFF, ka, -1};
  uint16_t* single = MapSingleArray(map.get(), singles, &count, &usn);
  EXPECT_EQ(Glyphs(single, count), (std::vector<uint16_t>{10, 11}));

  // Just the first array carries the closing -1; the others are read as far as the first one goes
  // and must be at least as long. The pair b, B is dropped because B has no glyph, which leaves
  // (11, 10) and (13, 10). The count is in pairs, hence 4 glyphs for a count of 2.
  const int32_t lower[] = {ka, kb, kf, -1}, upper[] = {kA, kB, kA};
  uint16_t* pairs = MapPairedArrays(map.get(), lower, upper, &count, &usn);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(Glyphs(pairs, 4), (std::vector<uint16_t>{11, 10, 13, 10}));

  // The second position is lost to the unmapped B in q2 alone, although its other three vChars
  // map.
  const int32_t q0[] = {kA, ka, -1}, q1[] = {ka, ka}, q2[] = {kb, kB}, q3[] = {kf, kf};
  uint16_t* quads = MapQuadArrays(map.get(), q0, q1, q2, q3, &count, &usn);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(Glyphs(quads, 4), (std::vector<uint16_t>{10, 11, 12, 13}));
  EXPECT_EQ(usn.code, 0);
}

// A ligature list as a 'vlig' resource holds it.
std::vector<uint8_t> LigatureData(const std::vector<std::vector<uint16_t>>& entries,
                                  bool terminated = true) {
  // An entry is the number of components, then the ligature and its components: fi from f and i is
  // 2, FB01, 66, 69 in hex, 8 bytes in all. A count of 0 ends the list, so an entry needs at least
  // one component after the ligature.
  kolmtest::BigEndian b;
  for (const auto& e : entries) {
    b.U16(uint16_t(e.size() - 1));
    for (uint16_t v : e) b.U16(v);
  }
  if (terminated) b.U16(0);
  return b;
}

TEST(MapList, LeavesOutEntriesWithAnUnmappedVCharWhole) {
  HandMap map({{kf, 1}, {ki, 2}, {kFi, 3}, {kFl, 4}, {kFfi, 5}});
  const auto data = LigatureData({{kFi, kf, ki}, {kFl, kf, kl}, {kFfi, kf, kf, ki}});
  USNBlock usn = Clear();
  uint32_t count = 0;
  uint16_t* list = MapList(map.get(), data.data(), uint32_t(data.size()), &count, &usn);
  EXPECT_EQ(usn.code, 0);
  EXPECT_EQ(count, 2u);
  // In the mapped list the leading number counts the ligature too, so the stored 2 becomes 3 and
  // the stored 3 becomes 4. The fl entry is gone because l has no glyph, though fl itself has one.
  // The two entries left take 4 and 5 values.
  EXPECT_EQ(Glyphs(list, 9), (std::vector<uint16_t>{3, 3, 1, 2, 4, 5, 1, 1, 2}));
}

TEST(MapList, RefusesDataThatEndsEarly) {
  HandMap map({{kf, 1}, {ki, 2}, {kFi, 3}});
  // One list ends after a whole entry but lacks the closing 0; the other stops 6 bytes into an
  // entry of 8. Neither may yield the part that could be read.
  const auto unterminated = LigatureData({{kFi, kf, ki}}, false);
  auto cut = LigatureData({{kFi, kf, ki}});
  cut.resize(6);  // inside the entry
  for (const auto& data : {unterminated, cut}) {
    USNBlock usn = Clear();
    // Starts at 7 to show that a refusal resets the count.
    uint32_t count = 7;
    EXPECT_EQ(MapList(map.get(), data.data(), uint32_t(data.size()), &count, &usn), nullptr);
    EXPECT_EQ(usn.code, kEMFErrMissingResource);
    EXPECT_EQ(count, 0u);
  }
}

TEST(MapResources, ReadTheFrameworksLists) {
  // Lowercase a, b with uppercase A, B, for a font without B: the single pair (a, A).
  HandMap map({{ka, 1}, {kb, 2}, {kA, 3}, {kf, 4}, {ki, 5}, {kFi, 6}, {kFf, 7}});
  USNBlock usn = Clear();
  uint32_t count = 0;
  uint16_t* pairs = MakeLowerUppers(map.get(), &count, &usn);
  EXPECT_EQ(usn.code, 0);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(Glyphs(pairs, 2), (std::vector<uint16_t>{1, 3}));

  // The common ligatures of a font with f, i, fi and ff: ff and fi; fl, ffi and ffl lack a glyph.
  uint16_t* ligatures = MapListResource(map.get(), kEMFCommonLigatures, &count, &usn);
  EXPECT_EQ(usn.code, 0);
  ASSERT_EQ(count, 2u);
  // Entries keep the order of the resource: 3 glyphs with ff as 7 made from f and f, then 3 glyphs
  // with fi as 6 made from f and i.
  EXPECT_EQ(Glyphs(ligatures, 8), (std::vector<uint16_t>{3, 7, 4, 4, 3, 6, 4, 5}));
}

TEST(MapResources, AMissingResourceFailsAndHoldsNothing) {
  // The isolated, initial, medial and final forms of one Arabic letter, as glyphs 1 to 4.
  HandMap map({{0x0628, 1}, {0xFE91, 2}, {0xFE92, 3}, {0xFE90, 4}});
  USNBlock usn = Clear();
  // The third of the four lists doesn't exist, so the call fails although the lists before it do.
  // The count must drop from 5 to 0.
  uint32_t count = 5;
  EXPECT_EQ(MapQuadResources(map.get(), kEMFArabicIsolatedList, kEMFArabicInitialList, 999,
                             kEMFArabicFinalList, &count, &usn),
            nullptr);
  EXPECT_EQ(usn.code, kEMFErrMissingResource);
  EXPECT_EQ(count, 0u);
  // The failure's code stays in the block until it is cleared, and the check for 0 below needs a
  // clean start.
  usn = Clear();
  uint16_t* quads = MapQuadResources(map.get(), kEMFArabicIsolatedList, kEMFArabicInitialList,
                                     kEMFArabicMedialList, kEMFArabicFinalList, &count, &usn);
  EXPECT_EQ(usn.code, 0);
  // The shipped lists hold further letters, but this map has all four forms of a single one, so
  // one quad remains, in the order of the arguments.
  EXPECT_EQ(Glyphs(quads, 4 * count), (std::vector<uint16_t>{1, 2, 3, 4}));
}

// A resource file of the test's own, made current while it lives.
class CurrentResourceFile {
 public:
  // Creates an empty resource file in the scratch folder, stores each list as big-endian 32-bit
  // values, and then makes the file current. A closing -1 is not added here: a list without one is
  // stored just so, which the refusal tests need.
  explicit CurrentResourceFile(const std::vector<std::pair<int16_t, std::vector<int32_t>>>& lists) {
    const std::string path = dir_.File("lists.rsrc");
    EXPECT_EQ(platform::ResourceFile::CreateEmpty(path, platform::ForkPlace::kDataFork),
              platform::ForkStatus::kOk);
    EXPECT_EQ(platform::ResourceFile::Open(path, platform::ForkPlace::kDataFork,
                                           platform::ResourcePermission::kReadWrite, refNum_),
              platform::ForkStatus::kOk);
    for (const auto& [id, vChars] : lists) {
      kolmtest::BigEndian b;
      for (int32_t v : vChars) b.U32(uint32_t(v));
      platform::ResourceFile::Find(refNum_)->Add(kolm::emf::kVCharListType, id, nullptr, b);
    }
    previous_ = platform::UseResourceFile(refNum_);
  }
  // The earlier file is made current again before this one closes, so the current reference never
  // names a closed file.
  ~CurrentResourceFile() {
    platform::UseResourceFile(previous_);
    platform::ResourceFile::Close(refNum_, false);
  }

 private:
  // Members are destroyed after the destructor's body has run, so the folder outlives the open
  // file.
  kolmtest::ScratchDir dir_;
  int16_t refNum_ = 0;
  int16_t previous_ = 0;
};

TEST(MapResources, ListsMissingFromTheFrameworkComeFromTheCurrentResourceFile) {
  HandMap map({{ka, 1}, {kb, 2}});
  // List 1000 is well formed, 1001 lacks its -1, and 1002 has one vChar where 1000 has two.
  CurrentResourceFile file({{1000, {ka, kb, -1}}, {1001, {ka, kb}}, {1002, {kb, -1}}});
  USNBlock usn = Clear();
  uint32_t count = 0;
  uint16_t* list = MapSingleResource(map.get(), 1000, &count, &usn);
  EXPECT_EQ(usn.code, 0);
  EXPECT_EQ(Glyphs(list, count), (std::vector<uint16_t>{1, 2}));
  // A list without its -1, and a second list shorter than the first, are refused.
  EXPECT_EQ(MapSingleResource(map.get(), 1001, &count, &usn), nullptr);
  EXPECT_EQ(usn.code, kEMFErrMissingResource);
  usn = Clear();
  EXPECT_EQ(MapPairedResources(map.get(), 1000, 1002, &count, &usn), nullptr);
  EXPECT_EQ(usn.code, kEMFErrMissingResource);
}

TEST(MapResources, DeliverNoMessageForTheEnablersCodes) {
  HandMap map({{ka, 1}});
  kolmtest::RecordingUSN usn;
  uint32_t count = 0;
  // No list has the number 999. The code reaches the caller, but no message text may be delivered
  // for it.
  EXPECT_EQ(MapSingleResource(map.get(), 999, &count, &usn), nullptr);
  EXPECT_EQ(usn.usn.code, kEMFErrMissingResource);
  EXPECT_TRUE(usn.errors.empty());
}

// The text a call appends to a fresh in-memory buffer.
template <typename Append>
std::string Appended(Append append, int32_t* code = nullptr) {
  // Runs the given call on a new buffer and answers the text it wrote. After a failure the answer
  // is empty, and the code is available through the optional pointer.
  USNBlock usn = Clear();
  FTBHandle ftb = NewFTBHandle(64, &usn);
  append(ftb, &usn);
  if (code) *code = usn.code;
  std::string text;
  // The text is copied by its length before the buffer is disposed of; the data is itself a
  // handle, hence the double dereference.
  if (usn.code == 0) text.assign(reinterpret_cast<const char*>(*(*ftb)->data), (*ftb)->currentLength);
  USNBlock scratch = Clear();
  DisposeFTBHandle(ftb, &scratch);
  return text;
}

TEST(AppendText, GlyphsAsNamesOrNumbers) {
  enablerfixture::NamedFont font({"fi", "f", "i"});
  ASSERT_EQ(font.code(), 0);
  // An entry of 3 glyphs, the ligature 300 and its parts 70 and 76. Without a 'post' table they
  // are written as numbers, after a tab, separated by blanks and ended by a carriage return.
  const uint16_t entry[] = {3, 300, 70, 76};
  EXPECT_EQ(Appended([&](FTBHandle f, USNBlock* u) { AppendMappedList(f, entry, 1, nullptr, u); }),
            "\t300 70 76\r");
  // Two entries in a row, of 3 and of 2 glyphs; the second starts where the first one's length
  // says it ends.
  const uint16_t named[] = {3, 1, 2, 3, 2, 2, 2};
  EXPECT_EQ(
      Appended([&](FTBHandle f, USNBlock* u) { AppendMappedList(f, named, 2, font.post(), u); }),
      "\tfi f i\r\tf f\r");
  // A format 3 'post' names no glyph: numbers, as an empty token would break the file.
  const auto post3 = postfixture::PostHeader(0x00030000);
  USNBlock usn = Clear();
  KmemHandle unnamed = KmemNewHandle(uint32_t(post3.size()), &usn);
  std::memcpy(*unnamed, post3.data(), post3.size());
  // The fourth argument asks for a blank after the token: 1 gives "4 " and 0 gives "f" with
  // nothing behind it.
  EXPECT_EQ(Appended([&](FTBHandle f, USNBlock* u) {
              AppendGlyphNameOrNumber(f, 4, unnamed, 1, u);
              AppendGlyphNameOrNumber(f, 2, font.post(), 0, u);
            }),
            "4 f");
  KmemDisposeHandle(unnamed, &usn);
}

TEST(AppendText, AddLig2WritesOnlyWhenAllThreeMap) {
  HandMap map({{kFi, 5}, {kf, 1}, {ki, 2}});
  // The second call finds no glyph for fl or l and must leave the buffer untouched, without half a
  // line. A tab, not a blank, stands between the ligature and its parts here.
  EXPECT_EQ(Appended([&](FTBHandle f, USNBlock* u) {
              AddLig2(f, map.get(), kFi, kf, ki, u);
              AddLig2(f, map.get(), kFl, kf, kl, u);
            }),
            "\t5\t1 2\r");
}

TEST(MakeAnalysis, TheFrameworksListMakesNone) {
  enablerfixture::NamedFont font({"a", "A", "fi", "f", "i"});
  USNBlock usn = Clear();
  // Null together with code 0 means that there was nothing to analyze; callers have to look at the
  // code to tell this from a failure.
  EXPECT_EQ(MakeAnalysis(font.map(), font.post(), &usn), nullptr);
  EXPECT_EQ(usn.code, 0);
}

// Generators that stand in for real ones: each makes a temporary file or fails.
std::vector<std::string> gMade;
// Answers 1 for an analysis made. The selector is the running number taken before the path is
// added, so it equals the path's index in gMade.
uint8_t MakesFile(KolmFontMapData*, EMFAnalysis* analysis, PostTable, USNBlock*) {
  std::string path;
  // The file's name is all the test needs, so the descriptor is closed at once.
  close(platform::MakeTempFile("analysis", path));
  std::snprintf(analysis->file.path, sizeof analysis->file.path, "%s", path.c_str());
  analysis->type = 3;
  analysis->selector = uint16_t(gMade.size());
  gMade.push_back(path);
  return 1;
}
// Answers 0 with the code left alone, which means "nothing for this font" and not an error.
uint8_t MakesNothing(KolmFontMapData*, EMFAnalysis*, PostTable, USNBlock*) { return 0; }
// Answers 0 like MakesNothing; the code it sets is what makes this a failure.
uint8_t Fails(KolmFontMapData*, EMFAnalysis*, PostTable, USNBlock* usn) {
  usn->code = kEMFErrMissingResource;
  return 0;
}

TEST(MakeAnalysis, CollectsTheAnalysesOfTheGeneratorsThatRun) {
  HandMap map({{ka, 1}});
  // Script flag 2 is set, so the entry for 2 runs while the one for 3 is skipped.
  map.get()->scriptFlags[2] = 1;
  // The list of paths is shared by the tests and numbers the selectors, so each test starts it
  // afresh.
  gMade.clear();
  const EMFProcEntry list[] = {{kEMFRunAlways, MakesFile}, {kEMFRunAlways, MakesNothing},
                               {3, MakesFile},  // flag 3 is not set
                               {2, MakesFile},  {kEMFRunAlways, nullptr}, {kEMFRunAlways, Fails}};
  USNBlock usn = Clear();
  EMFAnalysisList* analyses = kolm::emf::MakeAnalysisFromList(list, map.get(), nullptr, &usn);
  ASSERT_NE(analyses, nullptr);
  // The null entry ends the list, so Fails behind it is not reached and the code stays 0.
  EXPECT_EQ(usn.code, 0);
  ASSERT_EQ(analyses->count, 2u);
  // The second analysis comes from the fourth entry: neither the generator that made nothing nor
  // the skipped one leaves a gap.
  EXPECT_EQ(analyses->analyses[1].selector, 1);
  EXPECT_EQ(std::string(analyses->analyses[1].file.path), gMade[1]);
  DisposeAnalysis(analyses, &usn);
  // Disposing of the list deletes the temporary files as well; access answers nonzero for a file
  // that is gone.
  for (const std::string& path : gMade) EXPECT_NE(access(path.c_str(), F_OK), 0) << path;
}

TEST(MakeAnalysis, AFailureDeletesTheFilesMadeSoFar) {
  HandMap map({{ka, 1}});
  gMade.clear();
  const EMFProcEntry list[] = {{kEMFRunAlways, MakesFile}, {kEMFRunAlways, Fails},
                               {kEMFRunAlways, MakesFile}, {kEMFRunAlways, nullptr}};
  USNBlock usn = Clear();
  EXPECT_EQ(kolm::emf::MakeAnalysisFromList(list, map.get(), nullptr, &usn), nullptr);
  EXPECT_EQ(usn.code, kEMFErrMissingResource);
  // One path shows that the run stopped at the failure, before the third entry could make a file.
  ASSERT_EQ(gMade.size(), 1u);
  // The caller gets no list to dispose of, so the file made before the failure must already be
  // deleted.
  EXPECT_NE(access(gMade[0].c_str(), F_OK), 0);
}

}  // namespace

namespace {

// Every list the framework ships exists, is well formed, and holds only vChars the glyph-name
// database knows (a font's map can hold no other).
TEST(VCharLists, EveryShippedVCharIsKnownToTheGlyphDatabase) {
  const auto fork = kolmtest::ReadFile(platform::ResourceFolder() + "/" +
                                       kolm::emf::kVCharListFile);
  platform::ResourceMap map;
  ASSERT_EQ(platform::ParseResourceMap(fork.data(), fork.size(), map), platform::ForkStatus::kOk);
  USNBlock usn = Clear();
  char name[256];
  auto known = [&](uint32_t vChar) {
    return KolmStandardGlyphNameForUnicode(vChar, name, &usn) == 1;
  };
  size_t lists = 0, ligatureLists = 0;
  for (const auto& resource : map.resources) {
    const auto& d = resource->data;
    if (resource->type == kolm::emf::kVCharListType) {
      ++lists;
      ASSERT_GE(d.size(), 4u);
      ASSERT_EQ(d.size() % 4, 0u);
      // The last four bytes are left out of the loop: they are the closing -1, checked after it,
      // which no glyph name stands for.
      for (size_t at = 0; at + 4 < d.size(); at += 4) {
        const uint32_t vChar = postfixture::Get32(d, at);
        EXPECT_TRUE(known(vChar)) << "vlst " << resource->id << " " << std::hex << vChar;
      }
      EXPECT_EQ(postfixture::Get32(d, d.size() - 4), 0xFFFFFFFFu);
    } else if (resource->type == kolm::emf::kLigatureListType) {
      ++ligatureLists;
      size_t at = 0;
      // Reads the number of components and stops at the closing 0 or where no further count fits.
      for (uint16_t n; at + 2 <= d.size() && (n = postfixture::Get16(d, at)) != 0;) {
        // An entry of n components holds n + 1 vChars with the ligature, so n = 2 takes 2 + 6 = 8
        // bytes. It is checked to lie within the data before any of it is read.
        ASSERT_LE(at + 2 + 2 * (n + 1u), d.size());
        for (size_t i = 0; i <= n; ++i) {
          const uint16_t vChar = postfixture::Get16(d, at + 2 + 2 * i);
          EXPECT_TRUE(known(vChar)) << "vlig " << resource->id << " " << std::hex << vChar;
        }
        at += 2 + 2 * (n + 1u);
      }
      // The closing 0 must be the last two bytes. A list that ran out without one fails here too,
      // as the position is then already at the end.
      EXPECT_EQ(at + 2, d.size()) << "vlig " << resource->id;
    }
  }
  // Adding or removing a shipped list means changing these counts.
  EXPECT_EQ(lists, 30u);
  EXPECT_EQ(ligatureLists, 7u);
  EXPECT_EQ(usn.code, 0);
  // The kashida without side bearings has a value of its own, under the name the enabler gives
  // the glyph it adds.
  KolmGlyphLookupResult lookup{};
  KolmDoNameLookup("kashidaautonosidebearingarabic", &lookup, &usn);
  EXPECT_TRUE(lookup.found);
  EXPECT_EQ(lookup.vChar, uint32_t(kEMFKashidaNoSideBearingsVChar));
}

}  // namespace
