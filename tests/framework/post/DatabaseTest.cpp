// Tests of the glyph-name database, its cache, and the glyph-piece database.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "Kolm.h"
#include "KolmDatabaseInternal.h"
#include "PlatformPaths.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Checks how glyph names are looked up in an XML database, how the parsed entries are cached on
// disk, and how a second file of glyph pieces becomes a value tree. The fixture points the library
// at two scratch folders, one for the data and one for the cache, and writes this XML into the
// first. The loaded databases outlive a single call, so a test that changes a file must unload
// before its next lookup. File ages are set by hand, because whether a cache is used depends on
// them.
const char kFixtureXML[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- a small glyph-name database -->
<characterDatabase>
  <charData name="Aacute" properties="0" vChar="0xC1" baseChar="0x41" flags="0x2"/>
  <charData name="A" properties="0" vChar="65" baseChar="65" flags="2"/>
  <charData name="afii10017" properties="0" vChar="0x0410" baseChar="0x0410" flags="1"/>
  <charData name="Acyrillic" properties="0" vChar="0x0410" baseChar="0x0410" flags="2"/>
  <charData name="eacute.alt" properties="0" vChar="0xE9" baseChar="0xE9" flags="0"/>
  <charData name="alef" properties="65537" vChar="0x05D0" baseChar="0x05D0" flags="0x10"/>
  <charData name="Amathbold" properties="0" vChar="0x1D400" baseChar="0x41" flags="0"/>
  <charData name="abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz" properties="0" vChar="0xE000" baseChar="0" flags="1"/>
</characterDatabase>
)";

class GlyphDatabase : public ::testing::Test {
 protected:
  // The folders are set before the unload, so the next lookup finds nothing in memory and reads
  // from this test's own folders. The XML is written last, and no cache exists yet.
  void SetUp() override {
    kolm::platform::SetResourceFolder(data_.path());
    kolm::platform::SetCacheFolder(cache_.path());
    kolm::database::UnloadGlyphDatabase();
    kolm::database::UnloadGlyphPieceDatabase();
    WriteXML(kFixtureXML);
  }
  // Drops what was loaded from the scratch folders, so that later tests in the same process do not
  // find these entries still in memory.
  void TearDown() override {
    kolm::database::UnloadGlyphDatabase();
    kolm::database::UnloadGlyphPieceDatabase();
    kolm::platform::SetResourceFolder("");
    kolm::platform::SetCacheFolder("");
  }
  void WriteXML(const std::string& text, int ageSeconds = 100) {
    // The temporary stream closes at the end of this statement. The age must be set after that,
    // since a later write would renew the file time.
    std::ofstream(xml()) << text;
    SetAge(xml(), ageSeconds);
  }
  static void SetAge(const std::string& path, int ageSeconds) {
    // A negative age gives a time in the future, which makes a file newer than a cache written
    // during the test.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
  }
  std::string xml() const { return data_.File("KolmDatabase.xml"); }
  // Must match the file name the library itself uses, since tests look for this file, plant a bad
  // one and delete it.
  std::string cacheFile() const { return cache_.File("org.kolm.KolmDatabase"); }

  // Looks a name up with a recording status block.
  KolmGlyphLookupResult Lookup(const char* name, kolmtest::RecordingUSN& usn) {
    // The nines are none of the values expected later, so a field the lookup leaves unwritten
    // shows up in the checks.
    KolmGlyphLookupResult r{9, 9, 9, 9};
    KolmDoNameLookup(name, &r, &usn);
    return r;
  }
  // For lookups that must not fail. A name that is not found also has to leave status 0, since
  // that is an ordinary result and not an error.
  KolmGlyphLookupResult Lookup(const char* name) {
    kolmtest::RecordingUSN usn;
    KolmGlyphLookupResult r = Lookup(name, usn);
    EXPECT_EQ(usn.usn.code, 0) << name;
    return r;
  }
  // Looks for the exact text among the recorded progress messages. The loading message is how a
  // test tells a parse of the XML from a read of the cache.
  static bool Reported(const kolmtest::RecordingUSN& usn, const std::string& text) {
    return std::find(usn.progress.begin(), usn.progress.end(), text) != usn.progress.end();
  }

  kolmtest::ScratchDir data_, cache_;
};

TEST_F(GlyphDatabase, FindsNamesAndTheirFields) {
  KolmGlyphLookupResult r = Lookup("Aacute");
  EXPECT_EQ(r.found, 1);
  EXPECT_EQ(r.unicode, 0xC1u);
  EXPECT_EQ(r.vChar, 0xC1u);
  EXPECT_EQ(r.properties, 0);
  // The fixture stores 65537, which is 0x10001, so only 1 remains.
  r = Lookup("alef");
  EXPECT_EQ(r.properties, 1);  // the low 16 bits
  r = Lookup("Zcaron");
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.unicode, 0xFFFFu);
  EXPECT_EQ(r.vChar, 0xFFFFu);
  EXPECT_EQ(r.properties, -1);
  // Stored names are cut to 47 characters, so a name of 48 or more never matches.
  EXPECT_EQ(Lookup("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz").found, 0);
}

TEST_F(GlyphDatabase, UnicodeNotations) {
  // The first four all spell 0x41 and find the entry "A"; the last has five digits and finds
  // Amathbold.
  for (const char* name : {"uni0041", "unicode0041", "0x0041", "u0041", "u1D400"}) {
    KolmGlyphLookupResult r = Lookup(name);
    EXPECT_EQ(r.found, 1) << name;
  }
  EXPECT_EQ(Lookup("u1D400").vChar, 0x1D400u);
  // A well-formed value without an entry: found is 0, yet the value itself comes back in both
  // fields. A plain unknown name gives 0xFFFF there instead.
  KolmGlyphLookupResult r = Lookup("0x10FFFF");
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.unicode, 0x10FFFFu);
  EXPECT_EQ(r.vChar, 0x10FFFFu);
  EXPECT_EQ(r.properties, -1);
  // Not value notations: eight digits after "uni", a letter that is no hex digit, only two digits
  // after "u", and a trailing letter.
  for (const char* name : {"uni00410042", "uni004G", "u12", "unicode0041x"}) {
    r = Lookup(name);
    EXPECT_EQ(r.found, 0) << name;
    EXPECT_EQ(r.unicode, 0xFFFFu) << name;  // searched as a name, not read as a value
  }
}

TEST_F(GlyphDatabase, CacheIsWrittenReadAndRebuilt) {
  kolmtest::RecordingUSN first;
  EXPECT_EQ(Lookup("Aacute", first).found, 1);
  EXPECT_TRUE(Reported(first, "Loading and caching the glyph name database..."));
  ASSERT_TRUE(fs::exists(cacheFile()));
  // The fixture has eight entries of 68 bytes each, so the file is 544 bytes with nothing else in
  // it.
  EXPECT_EQ(fs::file_size(cacheFile()), 8u * 68);

  // Without the unload the next lookup would be answered from memory and would say nothing about
  // the cache file.
  kolm::database::UnloadGlyphDatabase();
  kolmtest::RecordingUSN second;
  EXPECT_EQ(Lookup("Aacute", second).found, 1);
  EXPECT_FALSE(Reported(second, "Loading and caching the glyph name database..."));
  EXPECT_EQ(second.usn.code, 0);

  kolm::database::UnloadGlyphDatabase();
  SetAge(xml(), -100);  // touched: newer than the cache
  kolmtest::RecordingUSN third;
  EXPECT_EQ(Lookup("Aacute", third).found, 1);
  EXPECT_TRUE(Reported(third, "Loading and caching the glyph name database..."));
}

// Two installations (or two checkouts) share the user's cache folder: a cache made from one copy
// of the data must not pass for another copy, even one older than the cache.
TEST_F(GlyphDatabase, ACacheMadeFromAnotherCopyOfTheDataIsRebuilt) {
  kolmtest::RecordingUSN first;
  EXPECT_EQ(Lookup("Aacute", first).found, 1);
  EXPECT_EQ(Lookup("Bacute", first).found, 0);

  kolm::database::UnloadGlyphDatabase();
  std::string other = kFixtureXML;
  // Both names have the same length, so the size of the XML does not change. As its new time is
  // also before the cache's, neither a size check nor a newer-than-cache check could tell the
  // copies apart.
  other.replace(other.find("\"Aacute\""), 8, "\"Bacute\"");
  WriteXML(other, 1000);  // older than the cache
  kolmtest::RecordingUSN second;
  EXPECT_EQ(Lookup("Bacute", second).found, 1);
  EXPECT_EQ(Lookup("Aacute", second).found, 0);
  EXPECT_TRUE(Reported(second, "Loading and caching the glyph name database..."));
}

TEST_F(GlyphDatabase, MalformedCacheNewerThanItsSourceIsRebuilt) {
  // Written just now, so it is newer than the XML, which is 100 seconds old; age alone would
  // accept it. Since 70 is not a multiple of 68 it must be dropped, and the lookup still succeeds
  // with status 0.
  std::ofstream(cacheFile()) << std::string(70, 'x');  // not a whole number of entries
  kolmtest::RecordingUSN usn;
  EXPECT_EQ(Lookup("Aacute", usn).found, 1);
  EXPECT_EQ(usn.usn.code, 0);
  EXPECT_EQ(fs::file_size(cacheFile()), 8u * 68);
}

TEST_F(GlyphDatabase, PreferredNames) {
  USNBlock usn;
  ClearUSN(&usn);
  char name[256];
  // The result is 1 for a name from the database and 0 for one made from the value. Amathbold has
  // flags 0, so it is passed over; the made name is "u" with five digits here and "uni" with four
  // below 0x10000.
  EXPECT_EQ(KolmStandardGlyphNameForUnicode(0x1D400, name, &usn), 0);
  EXPECT_STREQ(name, "u1D400");
  EXPECT_EQ(KolmStandardGlyphNameForUnicode(0xE9, name, &usn), 0);  // only a rank-0 entry
  EXPECT_STREQ(name, "uni00E9");
  EXPECT_EQ(KolmStandardGlyphNameForUnicode(0x5D0, name, &usn), 0);  // flag 0x10 is no rank
  EXPECT_STREQ(name, "uni05D0");
  // Two entries share this value. Acyrillic with flags 2 wins over afii10017 with flags 1,
  // although it comes later in the XML.
  EXPECT_EQ(KolmStandardGlyphNameForUnicode(0x410, name, &usn), 1);
  EXPECT_STREQ(name, "Acyrillic");
  // A null buffer is allowed when only the answer is wanted.
  EXPECT_EQ(KolmStandardGlyphNameForUnicode(0xC1, nullptr, &usn), 1);
  EXPECT_EQ(usn.code, 0);
}

TEST_F(GlyphDatabase, MalformedXMLIsRefused) {
  struct Case {
    const char* xml;
    int32_t code;
    const char* extra;
  };
  // In order: an unknown element, an entry outside the root element, a missing attribute, an
  // attribute that is no number, and XML that breaks off. Only the last gives the parser's own
  // code, -3.
  for (const Case& c : std::vector<Case>{
           {"<characterDatabase><bogus/></characterDatabase>", -175, "bogus"},
           {"<charData name='A' properties='0' vChar='65' baseChar='65' flags='2'/>", -175,
            "charData"},
           {"<characterDatabase><charData name='A' vChar='65' baseChar='65' flags='2'/>"
            "</characterDatabase>", -175, nullptr},
           {"<characterDatabase><charData name='A' properties='x' vChar='65' baseChar='65' "
            "flags='2'/></characterDatabase>", -175, nullptr},
           {"<characterDatabase><charData", -3, nullptr}}) {
    kolm::database::UnloadGlyphDatabase();
    // A cache left by an earlier round could answer in place of the bad XML. Removing a file that
    // does not exist is no error.
    fs::remove(cacheFile());
    WriteXML(c.xml);
    USNBlock usn;
    ClearUSN(&usn);
    KolmGlyphLookupResult r{};
    KolmDoNameLookup("A", &r, &usn);
    EXPECT_EQ(usn.code, c.code) << c.xml;
    if (c.extra) {
      // The text to compare starts one element into extraText.
      EXPECT_STREQ(reinterpret_cast<char*>(usn.extraText + 1), c.extra);
    }
  }
}

TEST_F(GlyphDatabase, MissingSourceGivesMinus173) {
  // SetUp wrote the XML but nothing has been looked up, so there is no cache to fall back on
  // either.
  fs::remove(xml());
  USNBlock usn;
  ClearUSN(&usn);
  KolmGlyphLookupResult r{};
  KolmDoNameLookup("A", &r, &usn);
  EXPECT_EQ(usn.code, -173);
}

TEST_F(GlyphDatabase, TheShippedDatabaseLoads) {
  // Takes effect because SetUp has unloaded the databases and nothing has been looked up since.
  // The cache still goes to the scratch folder.
  kolm::platform::SetResourceFolder(kolmtest::DataPath("../../resources"));
  KolmGlyphLookupResult r = Lookup("Aacute");
  EXPECT_EQ(r.found, 1);
  EXPECT_EQ(r.vChar, 0xC1u);
  USNBlock usn;
  ClearUSN(&usn);
  char name[256];
  EXPECT_EQ(KolmStandardGlyphNameForUnicode(0x20, name, &usn), 1);
  EXPECT_STREQ(name, "space");
  EXPECT_EQ(KolmStandardGlyphNameForUnicode(0xC1, name, &usn), 1);
  EXPECT_STREQ(name, "Aacute");
  const KolmPlistValue* pieces = KolmGetGlyphPieceDatabase(&usn);
  ASSERT_TRUE(pieces);
  EXPECT_EQ(pieces->kind, kKolmPlistArray);
  EXPECT_EQ(usn.code, 0);
}

TEST_F(GlyphDatabase, GlyphPiecesAreReadAsAValueTree) {
  std::ofstream(data_.File("KolmGlyphPieces.plist"))
      << "<?xml version='1.0'?><plist version='1.0'><array>"
         "<dict><key>name</key><string>Aacute</string><key>pieces</key>"
         "<array><integer>65</integer><integer>769</integer></array>"
         "<key>mark</key><true/></dict></array></plist>";
  USNBlock usn;
  ClearUSN(&usn);
  const KolmPlistValue* root = KolmGetGlyphPieceDatabase(&usn);
  ASSERT_TRUE(root);
  ASSERT_EQ(root->count, 1u);
  // A dictionary's values are its items in file order, each carrying its own key, so items[1] is
  // the "pieces" array and its items[1] is 769.
  const KolmPlistValue& dict = root->items[0];
  ASSERT_EQ(dict.kind, kKolmPlistDictionary);
  ASSERT_EQ(dict.count, 3u);
  EXPECT_STREQ(dict.items[0].key, "name");
  EXPECT_STREQ(dict.items[0].text, "Aacute");
  EXPECT_EQ(dict.items[1].items[1].integer, 769);
  EXPECT_EQ(dict.items[2].kind, kKolmPlistBoolean);
  EXPECT_EQ(KolmGetGlyphPieceDatabase(&usn), root);  // loaded once

  // The tree is released here, so root is not used again below.
  kolm::database::UnloadGlyphPieceDatabase();
  // The XML is well formed, but its top value is a dictionary where an array is required. The
  // result is null with -173, the same code as for a missing name database.
  std::ofstream(data_.File("KolmGlyphPieces.plist")) << "<plist><dict/></plist>";
  EXPECT_EQ(KolmGetGlyphPieceDatabase(&usn), nullptr);
  EXPECT_EQ(usn.code, -173);
}

}  // namespace
