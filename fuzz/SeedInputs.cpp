// The seeds of the structure-aware targets, written in their layouts (FuzzLayouts.h): real fonts,
// keyboards, families and documents of the test data behind the choices each target reads.
#include "SeedFonts.h"

#include <cstdio>
#include <string>
#include <vector>

#include "FuzzLayouts.h"
#include "HostileInput.h"
#include "KolmFamilyRead.h"

namespace fuzzing {
namespace {

using Bytes = std::vector<uint8_t>;

// A tag as a part of a file name.
std::string TagFileName(uint32_t tag) {
  // The loop takes the tag's highest byte first, so the name reads in the tag's own order. A slash
  // would split the path and a space is awkward in a file name, so both become '_': the four
  // characters "cvt " give "cvt_".
  std::string name;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char(tag >> shift);
    name.push_back(c == '/' || c == ' ' ? '_' : c);
  }
  return name;
}

// Collects the seeds of one target under seeds/target/ and remembers whether a write failed. The
// writers below drop the result of each Write and return ok() at the end, so one failed seed does
// not stop the others of its folder.
class SeedFolder {
 public:
  SeedFolder(const std::string& seeds, const std::string& target) : folder_(seeds + "/" + target + "/") {
    // The error is dropped because a folder that could not be made shows itself in the failed
    // writes that follow.
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
  }
  bool Write(const std::string& name, const Bytes& bytes) {
    // WriteInput stands before && so that a file is still written after an earlier failure. The
    // result is the state of the folder so far, not of this file alone: once false, it stays
    // false.
    ok_ = WriteInput(folder_ + name, bytes.data(), bytes.size()) && ok_;
    return ok_;
  }
  // Takes a structured input and lets it lay itself out through its own Write. The call with
  // out.bytes then reaches the overload above, since a plain function is preferred to a template
  // that matches equally well.
  template <typename Input>
  bool Write(const std::string& name, const Input& input) {
    InputWriter out;
    input.Write(out);
    return Write(name, out.bytes);
  }
  bool ok() const { return ok_; }

 private:
  std::string folder_;
  bool ok_ = true;
};

// Whether the font's table directory holds the tag.
bool HasTable(const Bytes& font, uint32_t tag) {
  // Walks the sfnt header: four bytes of version, two of table count, six of search fields, then
  // records of 16 bytes. The check of the bytes left ends the walk in a directory cut short,
  // whatever count the header claims.
  InputReader in(font.data(), font.size());
  in.U32();
  const uint16_t count = in.U16();
  in.Bytes(6);
  for (uint16_t i = 0; i < count && in.left() >= 16; ++i) {
    if (in.U32() == tag) return true;
    // The tag is already read, so this skips the other 12 bytes of the record (checksum, offset
    // and length) to reach the next tag.
    in.Bytes(12);
  }
  return false;
}

// Makes a resource whose data is named by a number in the target's stock, which keeps the seed
// small. Without a name argument the resource has no name, which differs from having an empty one.
ResourceRecipe Resource(uint32_t type, int16_t id, int stock, std::optional<std::string> name = std::nullopt) {
  ResourceRecipe resource;
  resource.type = type;
  resource.id = id;
  resource.stock = stock;
  resource.name = std::move(name);
  return resource;
}

// Makes a resource that carries its own bytes, with -1 in place of a stock number. An enumerator
// or int as third argument picks the overload above, since a vector is not made implicitly from a
// number.
ResourceRecipe Resource(uint32_t type, int16_t id, Bytes data, std::optional<std::string> name = std::nullopt) {
  ResourceRecipe resource = Resource(type, id, -1, std::move(name));
  resource.data = std::move(data);
  return resource;
}

// Each patch is an offset and a byte value, meant for the resource map that the listed resources
// give. The offsets therefore depend on the number and order of those resources: changing the list
// moves what a patch hits.
ForkRecipe Fork(std::vector<ResourceRecipe> resources, std::vector<std::pair<uint16_t, uint8_t>> patches = {}) {
  ForkRecipe fork;
  fork.resources = std::move(resources);
  fork.patches = std::move(patches);
  return fork;
}

// Gives the whole fork as bytes, with no resource list and no patches.
ForkRecipe RawFork(Bytes bytes) {
  ForkRecipe fork;
  fork.raw = std::move(bytes);
  return fork;
}

// Both overloads give numbers for ResourceRecipe::stock in the suitcase targets, one for a stock
// item and one for a test font by name. The 'KCHR' seeds use their enumerators directly, as these
// index KchrStock.
int Stock(SuitcaseStockItem item) { return StockNumber(item); }
int Stock(const std::string& fontName) { return FontNumber(fontName); }

// ---- trace ----

TraceInput Trace(uint8_t font, uint8_t direction, size_t firstMapped, size_t mappedCount) {
  // The text holds positions in the font's character map, not code points, so one recipe suits any
  // font. The target takes each position modulo the map's size: with 10 mapped characters,
  // position 12 picks the third, at index 2.
  TraceInput input;
  input.font = font;
  input.direction = direction;
  for (size_t i = 0; i < mappedCount; ++i) input.text.push_back({true, uint32_t(firstMapped + i)});
  return input;
}

bool WriteTraceSeeds(const std::string& seeds) {
  SeedFolder folder(seeds, "trace");
  // These are indexes into kTraceDirections and must follow that table when its order changes. The
  // target reduces them modulo the table's size, so a stale index would quietly choose another
  // direction.
  constexpr uint8_t kRightToLeftOverride = 7, kRightToLeftIsolate = 9;
  for (const SeedFont& font : AllFonts()) {
    if (!HasTable(font.bytes, kolm::tag::morx) && !HasTable(font.bytes, kolm::tag::mort)) continue;
    // The number must differ from TraceInput::kFontInInput, which the target tests first and takes
    // to mean that the font follows in the input.
    const uint8_t number = FontNumber(font.name);
    folder.Write(font.name + ".mapped", Trace(number, 0, 0, 64));
    TraceInput features = Trace(number, 0, 0, 64);
    // Pairs of feature type and selector, handed to the tracer in this order; type 1 comes twice,
    // with different selectors. The target's second run, without a trace, takes no features.
    features.features = {{1, 2}, {3, 2}, {11, 0}, {14, 5}, {0, 0}, {1, 0}};
    folder.Write(font.name + ".features", features);
    folder.Write(font.name + ".rtl", Trace(number, kRightToLeftOverride, 0, 32));
    // Mapped letters among Hebrew and Arabic ones, an unassigned code point, supplementary
    // characters, marks and embeddings, and brackets to mirror.
    TraceInput mixed = Trace(number, kRightToLeftIsolate, 0, 12);
    for (uint32_t c : {0x05D0u, 0x05D1u, 0x0627u, 0x0644u, 0x0378u, 0x1F600u, 0x10400u, 0x200Fu, 0x202Bu, 0x28u,
                       0x29u, 0x5Bu, 0x202Cu, 0x2067u, 0x0031u, 0x0032u, 0x2069u, 0xFFFEu}) {
      // The false marks a code point to be used as it stands. One above U+FFFF becomes two units
      // in the target: 0x1F600 less 0x10000 is 0xF600, which gives 0xD83D and 0xDE00.
      mixed.text.push_back({false, c});
    }
    // Goes on from position 12, where the first run of mapped characters stopped, so the foreign
    // characters stand between two mapped runs.
    for (uint32_t i = 12; i < 24; ++i) mixed.text.push_back({true, i});
    folder.Write(font.name + ".mixed", mixed);
  }
  // Fonts given in the input, and a lone surrogate.
  for (const std::string name : {"TestMORXOne.ttf", "seed-mort.ttf"}) {
    // The order matters: the target reads the choices first and takes all the bytes left as the
    // font.
    InputWriter out;
    Trace(TraceInput::kFontInInput, 0, 0, 64).Write(out);
    out.Bytes(AllFonts()[FontNumber(name)].bytes);
    folder.Write(name + ".given", out.bytes);
  }
  TraceInput surrogate = Trace(FontNumber("TestMORXOne.ttf"), 0, 0, 4);
  // A value below 0x10000 goes into the text as one unit, so this high surrogate stays without its
  // low half, right before the end mark.
  surrogate.text.push_back({false, 0xD800});
  folder.Write("surrogate", surrogate);
  return folder.ok();
}

// ---- kchr ----

bool WriteKchrSeeds(const std::string& seeds) {
  SeedFolder folder(seeds, "kchr");
  using Input = KchrInput;
  // Copies of the stock's bytes, for resources that carry their data in the seed, where mutation
  // can reach it. The seed "three" mixes such data with stock numbers.
  const Bytes roman = KchrStock()[kRomanKchr], sequences = KchrStock()[kSequencesKchr];
  const Bytes itlk = KchrStock()[kSampleItlk];
  Input input;
  input.fork = Fork({Resource(kolm::tag::KCHR, 0, roman, "Fuzzed")});
  folder.Write("roman", input);
  // The input is reused, so this seed has the same fork as the one before and differs only in the
  // options.
  input.options = Input::kDfont;
  folder.Write("roman.dfont", input);
  // The form with sequences, for a Cyrillic ID, with its 'itlk', the icons and -noEsc.
  input.options = Input::kNoEscapes;
  // Script resource IDs start at 16384 with 512 for each script after Roman. Cyrillic is script 7,
  // so its first ID is 16384 + 6 * 512 = 19456, or 0x4C00. The 'itlk' and the icons take the same
  // ID as the keyboard they belong to.
  input.id = 0x4C00;
  input.fork = Fork({Resource(kolm::tag::KCHR, input.id, sequences, "Fuzzed"), Resource(kolm::tag::itlk, input.id, itlk),
                     Resource(kolm::tag::kcs_, input.id, KchrStock()[kIconMask]),
                     Resource(kolm::tag::kcs4, input.id, KchrStock()[kIcon4]),
                     Resource(kolm::tag::kcs8, input.id, KchrStock()[kIcon8])});
  folder.Write("cyrillic-sequences", input);
  // -enc: the Roman keyboard read as Mac OS Turkish (35-0-0); -map: a mapping file over Roman.
  input = Input();
  input.options = Input::kEncoding;
  input.encoding[0] = 35;
  input.fork = Fork({Resource(kolm::tag::KCHR, 0, roman, "Fuzzed")});
  folder.Write("roman-as-turkish", input);
  input = Input();
  input.options = Input::kMap;
  // The comment line and the empty line are part of the seed, so that it covers them besides the
  // two pairs of hexadecimal codes.
  input.mapping = "# two letters\nc0 00c5\n\n61 0041\n";
  input.fork = Fork({Resource(kolm::tag::KCHR, 0, sequences, "Fuzzed")});
  folder.Write("roman-mapped", input);
  // Three keyboards in one file, some from the stock, one without a name.
  input = Input();
  // The 'itlk' shares ID 0 with the Roman keyboard and the icon shares -2 with the last one, while
  // the keyboard 0x4C00 has neither a companion nor a name.
  input.fork = Fork({Resource(kolm::tag::KCHR, 0, kRomanKchr, "Roman"), Resource(kolm::tag::KCHR, 0x4C00, sequences),
                     Resource(kolm::tag::KCHR, -2, kSequencesKchr, "Negative"), Resource(kolm::tag::itlk, 0, kSampleItlk),
                     Resource(kolm::tag::kcs8, -2, kIcon8), Resource(kolm::tag::STR_, 0, Bytes{0, 1, 3, 'a', 'b', 'c'})});
  folder.Write("three", input);
  // The Roman fork given whole, and with its map changed: the type count, the first type's
  // reference offset and the first reference's data offset.
  input = Input();
  input.fork = Fork({Resource(kolm::tag::KCHR, 0, roman, "Fuzzed")});
  // Builds the fork from its own recipe and stores the result as raw bytes. The next assignment
  // replaces the whole recipe, so these bytes do not reach the patched seed.
  input.fork.raw = input.fork.Build(KchrStock());
  folder.Write("roman-raw", input);
  input.fork = Fork({Resource(kolm::tag::KCHR, 0, roman, "Fuzzed"), Resource(kolm::tag::itlk, 0, itlk)},
                    {{29, 0x01}, {37, 0x40}, {44, 0x02}});
  folder.Write("roman-patched", input);
  return folder.ok();
}

// ---- the families ----

// The dump kolmfamilyread writes of a suitcase holding one family; empty when it fails.
std::string FamilyDump(int16_t id, const std::string& name, const Bytes& family) {
  // One private file serves every call, so the dump must be read back before the next family is
  // written.
  const std::string suitcase = PrivateFile("dumped");
  std::string text;
  if (!kolmtest::WriteFamilySuitcase(suitcase, {{id, name, family}})) return text;
  KolmFSSpec spec{};
  std::snprintf(spec.path, sizeof spec.path, "%s", suitcase.c_str());
  if (FILE* file = std::tmpfile()) {
    if (kolmfamilyread::DumpAllFamilies(spec, file, false) == 0) {
      std::fflush(file);
      // After the dump the file position is the text's length. A failed ftell gives -1, which
      // becomes 0, and a short read clears the text, so the caller gets the whole dump or an empty
      // string.
      text.resize(size_t(std::max(0L, std::ftell(file))));
      std::rewind(file);
      if (std::fread(text.data(), 1, text.size(), file) != text.size()) text.clear();
    }
    std::fclose(file);
  }
  return text;
}

bool WriteFamilyWriteSeeds(const std::string& seeds) {
  SeedFolder folder(seeds, "familywrite");
  struct Family {
    const char* file;
    int16_t id;
    const char* name;
    SuitcaseStockItem item;
  };
  const Family families[] = {{"sample", kSampleFamilyID, "Sample", kSampleFamily},
                             {"minimal", kMinimalFamilyID, "Minimal", kMinimalFamily},
                             {"dfont", kDfontID, "Test TTF", kDfontFamily}};
  std::vector<ResourceRecipe> three;
  // All three families go into one fork, so a dump of one of them meets a file that also holds
  // families it does not describe.
  for (const Family& family : families) three.push_back(Resource(kolm::tag::FOND, family.id, Stock(family.item), family.name));
  for (const Family& family : families) {
    FamilyWriteInput input;
    input.dump = FamilyDump(family.id, family.name, SuitcaseStock()[Stock(family.item)]);
    // Without a dump the seed would have no document, so this ends the function at once, unlike a
    // failed write, and leaves the later families unwritten.
    if (input.dump.empty()) return false;
    input.fork = Fork(three);
    folder.Write(std::string(family.file) + ".suitcase", input);
    input.place = ForkFile::kDfont;
    folder.Write(std::string(family.file) + ".dfont", input);
    // The family alone beside a font, an attribute of its reference changed in the map.
    input.place = ForkFile::kSuitcase;
    // Two types put the first reference at 30 + 2 * 8 = 46 in the map. References take 12 bytes,
    // so the family's, the second, starts at 58, and its attribute byte, four bytes in, is at 62.
    // Another resource in this list would move it.
    input.fork = Fork({Resource(kolm::tag::sfnt, kDfontID, Stock(kDfontSfnt)),
                       Resource(kolm::tag::FOND, family.id, Stock(family.item), family.name)},
                      {{62, 0x20}});
    folder.Write(std::string(family.file) + ".patched", input);
  }
  // The test .dfont given whole.
  FamilyWriteInput input;
  input.place = ForkFile::kDfont;
  input.fork = RawFork(ReadTestFile("fonts/DFONT.dfont"));
  input.dump = FamilyDump(kDfontID, "Test TTF", SuitcaseStock()[Stock(kDfontFamily)]);
  folder.Write("dfont.raw", input);
  return folder.ok();
}

// ---- augment ----

bool WriteAugmentSeeds(const std::string& seeds) {
  SeedFolder folder(seeds, "augment");
  using Input = AugmentInput;
  // One input runs through the whole function, and each seed changes only some fields. Place,
  // fork, options and name keep their last values, so moving a block changes the seeds after it.
  Input input;
  input.place = ForkFile::kDfont;
  input.fork = RawFork(ReadTestFile("fonts/DFONT.dfont"));
  folder.Write("dfont", input);
  input.options = Input::kChecks | Input::kDescriptor;
  folder.Write("dfont.checks", input);
  // The .dfont's family over a test font, and over two: every font, and the second by name.
  const ResourceRecipe family = Resource(kolm::tag::FOND, kDfontID, Stock(kDfontFamily), "Test TTF");
  input.place = ForkFile::kSuitcase;
  input.options = Input::kChecks;
  input.fork = Fork({Resource(kolm::tag::sfnt, kDfontID, Stock("TestGLYFOne.ttf")), family});
  folder.Write("suitcase.checks", input);
  input.options = Input::kMorphInput | Input::kSmallLookups;
  folder.Write("suitcase.mif", input);
  input.options = Input::kAnalyses | Input::kVerbose;
  input.fork = Fork({Resource(kolm::tag::sfnt, kDfontID, Stock("prop-sample.ttf")), family});
  folder.Write("suitcase.analyses", input);
  input.options = Input::kAllFonts | Input::kChecks;
  // The second font takes the next ID, since two resources of one type need different IDs in a
  // map.
  input.fork = Fork({Resource(kolm::tag::sfnt, kDfontID, Stock("TestMORXOne.ttf")),
                     Resource(kolm::tag::sfnt, kDfontID + 1, Stock("TestKERNOne.otf")), family});
  folder.Write("suitcase.all", input);
  input.place = ForkFile::kDfont;
  input.options = Input::kFontName;
  input.name.choice = 1;
  input.fork = Fork({Resource(kolm::tag::sfnt, kDfontID, Stock("TestMORXOne.ttf")),
                     Resource(kolm::tag::sfnt, kDfontID + 1, Stock("TestMORXTwo.ttf")), family});
  folder.Write("dfont.second", input);
  input.name.choice = FontNameChoice::kText;
  // The name is read from the same file that becomes the fork below, so the text names a font that
  // is there. A file without names would make at(0) throw.
  input.name.text = FontNamesInFile(KOLM_TEST_DATA_DIR "/fonts/DFONT.dfont").at(0);
  input.fork = RawFork(ReadTestFile("fonts/DFONT.dfont"));
  folder.Write("dfont.named", input);
  return folder.ok();
}

// ---- compare ----

CompareFile GivenFile(const std::string& name) {
  CompareFile file;
  file.bytes = ReadTestFile("fonts/" + name);
  return file;
}

// Holds a recipe instead of file bytes, so the fonts inside can be chosen by stock number.
CompareFile DfontFile(ForkRecipe fork) {
  CompareFile file;
  file.form = CompareFile::kDfont;
  file.fork = std::move(fork);
  return file;
}

bool WriteCompareSeeds(const std::string& seeds) {
  SeedFolder folder(seeds, "compare");
  struct Pair {
    uint8_t options;
    const char* original;
    const char* modified;
  };
  // The option values 0 to 3 run through the list twice, so each meets two pairs. Two pairs
  // compare a file with itself, for the case without differences. The option number is part of the
  // seed's name.
  for (const Pair& pair : {Pair{0, "TestGVAROne.ttf", "TestGVARTwo.ttf"}, Pair{1, "TestMORXOne.ttf", "TestMORXTwo.ttf"},
                           Pair{2, "TestCMAP14.otf", "TestCMAPMacTurkish.ttf"}, Pair{3, "TestGLYFOne.ttf", "TestGLYFOne.ttf"},
                           Pair{0, "TestGLYFOne.ttf", "TestSFNTTwo.ttf"}, Pair{1, "aat-morx.ttf", "aat-feat.ttf"},
                           Pair{2, "TestTRAKOne.ttf", "TRAK.ttf"}, Pair{3, "TTC.ttc", "TTC.ttc"}}) {
    CompareInput input;
    input.options = pair.options;
    input.original = GivenFile(pair.original);
    input.modified = GivenFile(pair.modified);
    folder.Write(std::to_string(pair.options) + "." + pair.original + "." + pair.modified, input);
  }
  const Bytes dfont = ReadTestFile("fonts/DFONT.dfont");
  CompareInput input;
  input.original = DfontFile(RawFork(dfont));
  input.modified = DfontFile(RawFork(dfont));
  folder.Write("dfont.dfont", input);
  // A font of its own against the .dfont holding it, and two .dfont files of two fonts each, one
  // font in both.
  input.original.form = CompareFile::kStockFont;
  input.original.font = FontNumber("TestGLYFOne.ttf");
  input.modified = DfontFile(Fork({Resource(kolm::tag::sfnt, kDfontID, Stock("TestGLYFOne.ttf"))}));
  folder.Write("font.dfont", input);
  // ID 1 is the same font in both files and ID 2 is not, so one comparison covers an equal and a
  // changed font.
  input.options = CompareInput::kGlyphNames;
  input.original = DfontFile(Fork({Resource(kolm::tag::sfnt, 1, Stock("TestMORXOne.ttf")),
                                   Resource(kolm::tag::sfnt, 2, Stock("TestGVAROne.ttf"))}));
  input.modified = DfontFile(Fork({Resource(kolm::tag::sfnt, 1, Stock("TestMORXOne.ttf")),
                                   Resource(kolm::tag::sfnt, 2, Stock("TestGLYFOne.ttf"))}));
  folder.Write("two.two", input);
  // The collection's second font named.
  input.options = CompareInput::kFontName;
  // The choice counts from 0, so 1 is the second font. Assigning the options above also drops the
  // glyph names asked for by the seed before.
  input.name.choice = 1;
  input.original = GivenFile("TTC.ttc");
  input.modified = GivenFile("TTC.ttc");
  folder.Write("named.TTC.ttc", input);
  return folder.ok();
}

// ---- xmlfile ----

// The "._NAME" sidecar of a suitcase that holds the .dfont's map as its resource fork.
Bytes SidecarOf(const Bytes& dfont) {
  const std::string file = PrivateFile("sidecar");
  // Writes no bytes, to make the empty data fork, then adds the type and the resource fork. A
  // .dfont keeps in its data fork what a suitcase keeps in its resource fork, so its bytes serve
  // unchanged. The first failure ends the chain and gives empty bytes.
  if (!WriteInput(file, dfont.data(), 0) ||
      kolm::platform::WriteFileTypeCreator(file, {kolm::tag::FFIL, KOLM_FOUR_CHAR('D', 'M', 'O', 'V')}) != kolm::platform::ForkStatus::kOk ||
      kolm::platform::WriteResourceForkBytes(file, dfont.data(), dfont.size()) != kolm::platform::ForkStatus::kOk) {
    return {};
  }
  return ReadFile(kolm::platform::SidecarPath(file));
}

// A tag missing from kXmlFileTags gives 0, the number of the first entry, so a tag to be seeded
// must be in that table. For the list and the bitmaps the number is of no account: the target sets
// the tag itself.
uint8_t TagNumber(uint32_t tag) {
  for (size_t i = 0; i < std::size(kXmlFileTags); ++i) {
    if (kXmlFileTags[i] == tag) return uint8_t(i);
  }
  return 0;
}

XmlFileInput XmlFile(uint8_t place, const Bytes& file, XmlFileInput::Operation operation, uint32_t tag,
                     uint8_t flags = 0) {
  XmlFileInput input;
  input.place = place;
  // The low three bits hold the operation, one of eight, and the upper five the tag's number:
  // number 5 with operation 2 gives 5 * 8 + 2 = 42. Numbers above 31 would lose bits in the cast.
  input.operation = uint8_t(TagNumber(tag) << 3 | operation);
  input.flags = flags;
  input.file = file;
  return input;
}

bool WriteXmlFileSeeds(const std::string& seeds) {
  SeedFolder folder(seeds, "xmlfile");
  using Input = XmlFileInput;
  namespace tag = kolm::tag;
  struct File {
    std::string name;
    uint8_t place;
    Bytes bytes;
  };
  std::vector<File> files;
  // The collection must stay first, as the seeds with named fonts below take files[0].
  files.push_back({"TTC.ttc", uint8_t(FontPlace::kCollection), ReadTestFile("fonts/TTC.ttc")});
  for (const char* name : {"TestGLYFOne.ttf", "TestMORXTwo.ttf"}) {
    files.push_back({name, uint8_t(FontPlace::kDataFork), ReadTestFile(std::string("fonts/") + name)});
  }
  const Bytes dfont = ReadTestFile("fonts/DFONT.dfont");
  files.push_back({"DFONT.dfont", uint8_t(FontPlace::kDfont), dfont});
  files.push_back({"DFONT.sidecar", uint8_t(FontPlace::kSidecar), SidecarOf(dfont)});
  for (const File& file : files) {
    // The place's number starts the name. The literal prefixes "3." and "0." below repeat such
    // numbers by hand and must follow if FontPlace is renumbered.
    const std::string stem = std::to_string(file.place) + "." + file.name;
    folder.Write(stem + ".list", XmlFile(file.place, file.bytes, Input::kList, 0));
    folder.Write(stem + ".head", XmlFile(file.place, file.bytes, Input::kDump, tag::head, Input::kFontName));
    folder.Write(stem + ".cmap", XmlFile(file.place, file.bytes, Input::kDump, tag::cmap, Input::kFontName | Input::kNames));
    folder.Write(stem + ".kill-post", XmlFile(file.place, file.bytes, Input::kKill, tag::post, Input::kFontName));
    // The round trip dumps the table of every font and fuses the documents back, so no font is
    // named here.
    folder.Write(stem + ".name", XmlFile(file.place, file.bytes, Input::kRoundTrip, tag::name));
    folder.Write(stem + ".head-generic", XmlFile(file.place, file.bytes, Input::kRoundTrip, tag::head, Input::kGeneric));
    folder.Write(stem + ".auto-hmtx", XmlFile(file.place, file.bytes, Input::kAutoDump, tag::hmtx, Input::kUTF16));
    folder.Write(stem + ".auto-kill-kern", XmlFile(file.place, file.bytes, Input::kAutoKill, tag::kern));
    Input bitmaps = XmlFile(file.place, file.bytes, Input::kBitmaps, 0, Input::kFontName | Input::kDelta);
    bitmaps.bitmapSize = 12;
    bitmaps.delta = 2;
    folder.Write(stem + ".bitmaps", bitmaps);
  }
  // Each font of the collection named, and a name none has.
  Input named = XmlFile(uint8_t(FontPlace::kCollection), files[0].bytes, Input::kDump, tag::name, Input::kFontName);
  named.name.choice = 1;
  folder.Write("3.TTC.ttc.second", named);
  named.name.choice = FontNameChoice::kText;
  named.name.text = "No such font";
  folder.Write("3.TTC.ttc.unnamed", named);
  // Documents fused into the fonts they were dumped from, and 'glyf' with 'loca' long.
  for (const char* name : {"TestGLYFOne.ttf", "TestMORXTwo.ttf"}) {
    const Bytes& bytes = AllFonts()[FontNumber(name)].bytes;
    hostile::FontFromBytes font(bytes);
    if (font.font() == nullptr) return false;
    for (uint32_t table : {tag::head, tag::name, tag::cmap, tag::post, tag::glyf, tag::morx, tag::feat}) {
      // The two fonts do not need to hold every table of the list; one that is absent gives no
      // seed and no failure.
      if (!HasTable(bytes, table)) continue;
      Input fuse = XmlFile(uint8_t(FontPlace::kDataFork), bytes, Input::kFuse, table,
                           table == tag::glyf ? Input::kLongLoca | Input::kNamesFirst : 0);
      fuse.document = hostile::DumpToText(font.font(), table, {});
      // An empty dump is passed over, as it would leave nothing to fuse, and does not count as a
      // failure.
      if (!fuse.document.empty()) folder.Write(std::string("0.") + name + ".fuse-" + TagFileName(table), fuse);
    }
  }
  return folder.ok();
}

}  // namespace

bool WriteSeedInputs(const std::string& seeds) {
  // The chain stops at the first target that fails, so the folders after it are not written in
  // that run.
  return WriteTraceSeeds(seeds) && WriteKchrSeeds(seeds) && WriteFamilyWriteSeeds(seeds) &&
         WriteAugmentSeeds(seeds) && WriteCompareSeeds(seeds) && WriteXmlFileSeeds(seeds);
}

}  // namespace fuzzing
