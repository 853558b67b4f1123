// kchrexport: the command line, the run over a sidecar's keyboards, the encodings, the conversion
// of dead keys, completors, sequences and 'itlk' remappings, the XML writer checked against
// uchrcompile, the icons, and names and resources that must not lead it astray.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "KchrExport.h"
#include "KeyboardResources.h"
#include "RunProgram.h"
#include "TestSupport.h"
#include "UchrReader.h"

namespace {

using kolmtest::KchrData;
using kolmtest::KchrDeadKey;
using kolmtest::ResourceSpec;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kMacAcute = 0xAB;   // ´ in Mac OS Roman
constexpr uint8_t kMacEAcute = 0x8E;  // é

const std::string kExporter = std::string(KOLM_BINARY_DIR) + "/kchrexport/kchrexport";
const std::string kCompiler = std::string(KOLM_BINARY_DIR) + "/uchrcompile/uchrcompile";

// A Roman keyboard: a, e, and a dead key ´ whose completor e gives é; markup characters,
// U+F8FF and control characters on keys 20 to 36; shift (either or both keys) selects table
// 1 with A and E.
KchrData USExtended() {
  KchrData kchr;
  kchr.modifiers[0x02] = kchr.modifiers[0x20] = kchr.modifiers[0x22] = 1;
  kchr.tables.resize(2);
  kchr.tables[0][0] = 'a';
  kchr.tables[0][14] = 'e';
  const uint8_t more[] = {0xF0, '"', '&', '<', '>', 0x7F, 0x1B, 0x0D};
  for (size_t i = 0; i < sizeof more; ++i) kchr.tables[0][20 + i] = more[i];
  kchr.tables[0][36] = 0x0D;
  kchr.tables[1][0] = 'A';
  kchr.tables[1][14] = 'E';
  kchr.deadKeys.push_back({0, 1, {{'e', kMacEAcute}}, kMacAcute});
  return kchr;
}

struct Exported {
  int status;
  std::string out;
};

// Runs the exporter in this process; its messages are returned.
Exported Export(std::vector<std::string> args) {
  args.insert(args.begin(), "kchrexport");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  const int status = kchr::RunKchrExport(static_cast<int>(argv.size()), argv.data(), out);
  std::fclose(out);
  Exported run{status, std::string(buffer, size)};
  std::free(buffer);
  return run;
}

// A sidecar beside folder/kbd holding the resources; the keyboard file's path.
std::string Keyboards(const kolmtest::ScratchDir& folder, const std::vector<ResourceSpec>& specs) {
  const std::string path = folder.File("kbd");
  EXPECT_TRUE(kolmtest::WriteResourceSidecar(path, specs));
  return path;
}

std::string ReadText(const std::string& path) { return kolmtest::ReadText(path); }

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// The layout text without its date, which changes from run to run.
std::string WithoutDate(std::string text) {
  const size_t start = text.find("<!-- "), end = text.find(" Generated from");
  if (start != std::string::npos && end != std::string::npos) text.erase(start + 5, end - start - 5);
  return text;
}

// The XML of one conversion, written in memory.
std::string Written(const kchr::KeyboardConversion& conversion, bool utf8 = false,
                    const kchr::TextEncoding& encoding = {}) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* file = open_memstream(&buffer, &size);
  kchr::WriteKeyLayout(file, conversion, "K", 5, 0, encoding, {.utf8 = utf8, .date = "D"},
                       stdout);
  std::fclose(file);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

kchr::KeyboardConversion Converted(const KchrData& data,
                                   const std::vector<kchr::ItlkEntry>& itlk = {}) {
  kchr::KeyboardConversion conversion;
  std::string problem;
  EXPECT_TRUE(kchr::ParseKchr(data.Bytes(), conversion.kchr, problem)) << problem;
  conversion.itlk = itlk;
  kchr::EncodingSettings settings;
  EXPECT_TRUE(settings.Choose(0, problem)) << problem;
  EXPECT_TRUE(kchr::ConvertKeyboard(conversion, settings));
  return conversion;
}

// What key code types with no modifier key down in compiled 'uchr' data.
std::u16string CompiledKeyText(const std::string& data, unsigned code) {
  return kolmtest::UchrReader(data).KeyText(0, code);
}

TEST(KchrExport, CommandLine) {
  const kolmtest::RunResult usage = kolmtest::RunProgram(kExporter, {});
  EXPECT_EQ(usage.status, 255);
  EXPECT_EQ(usage.out, "### " + kExporter +
                           " - Usage: ResourceFileName -dir <output directory> -map <resID=mapping "
                           "file name> -enc <resID=base-variant-format> -noEsc\n");
  const kolmtest::RunResult bogus = kolmtest::RunProgram(kExporter, {"kbd", "-bogus"});
  EXPECT_EQ(bogus.status, 255);
  EXPECT_EQ(bogus.out, "unknown option: -bogus\n");

  kolmtest::ScratchDir folder;
  const std::string usageLine = "### kchrexport - Usage: ResourceFileName -dir <output directory> "
                            "-map <resID=mapping file name> -enc <resID=base-variant-format> "
                            "-noEsc\n";
  // A file without a resource fork; an all-zero fork of 256 MB, as a sidecar and as a .dfont,
  // whose header is refused before anything more is read.
  const std::string plain = folder.File("plain");
  ASSERT_TRUE(kolmtest::WriteFile(plain, {}));
  const std::string zeroSidecar = folder.File("zero");
  ASSERT_TRUE(kolmtest::WriteFile(zeroSidecar, {}));
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("._zero"), {}));
  ASSERT_EQ(truncate(folder.File("._zero").c_str(), off_t{256} << 20), 0);
  const std::string zeroDfont = folder.File("zero.dfont");
  ASSERT_TRUE(kolmtest::WriteFile(zeroDfont, {}));
  ASSERT_EQ(truncate(zeroDfont.c_str(), off_t{256} << 20), 0);
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{folder.File("none")}, 1,
       "unable to open res file " + folder.File("none") + ": No such file or directory\n"},
      {{folder.path()}, 1, "unable to open res file " + folder.path() + ": it is a folder\n"},
      {{plain}, 1,
       "unable to open res file " + plain + ": no sidecar \"" + folder.File("._plain") +
           "\" holds a resource fork, and the file is empty\n"},
      {{zeroSidecar}, 1,
       "unable to open res file " + zeroSidecar + ": its sidecar \"" + folder.File("._zero") +
           "\" is damaged or holds no resource map, and the file is empty\n"},
      {{zeroDfont}, 1,
       "unable to open res file " + zeroDfont + ": the file is no resource map, and no sidecar \"" +
           folder.File("._zero.dfont") + "\" holds a resource fork\n"},
      {{plain, "-dir"}, kchr::kUsageStatus, "-dir needs a value: an output folder\n" + usageLine},
      {{plain, "-map"}, kchr::kUsageStatus, "-map needs a value: resID=mapping file name\n" + usageLine},
      {{plain, "-enc", "0=4-0"}, kchr::kUsageStatus,
       "-enc value \"0=4-0\" is not resID=base-variant-format (a resource ID from -32768 to "
       "32767)\n" + usageLine},
      {{plain, "-enc", "40000=0-0-0"}, kchr::kUsageStatus,
       "-enc value \"40000=0-0-0\" is not resID=base-variant-format (a resource ID from -32768 "
       "to 32767)\n" + usageLine},
      {{plain, "-map", "x=file"}, kchr::kUsageStatus,
       "-map value \"x=file\" is not resID=mapping file name (a resource ID from -32768 to "
       "32767)\n" + usageLine},
  };
  for (const auto& c : cases) {
    const Exported run = Export(c.args);
    EXPECT_EQ(run.status, c.status) << c.args.back();
    EXPECT_EQ(run.out, c.out);
  }
  // Nothing was written beside the inputs.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++files;
  EXPECT_EQ(files, 4u);
  // A data-fork resource file is read as well as a sidecar.
  const std::string rsrc = folder.File("kbd.rsrc");
  ASSERT_TRUE(kolmtest::WriteResourceSidecar(
      rsrc, {{kolm::tag::KCHR, 0, "Fork", USExtended().Bytes()}}, true));
  const Exported fork = Export({rsrc});
  EXPECT_EQ(fork.status, 0);
  EXPECT_EQ(fork.out, "KCHR: Fork (ID = 0); encoding: Mac OS Roman (0-0-0)\n");
  EXPECT_TRUE(FileExists(folder.File("Fork.keylayout")));

  const std::string empty = Keyboards(folder, {{kolm::tag::kcs4, 0, "", Bytes(32)}});
  const Exported none = Export({empty});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "The file " + empty + " contains no KCHR resources, exiting");
}

// The whole road: a sidecar through the program to a layout file uchrcompile compiles and an
// icon file.
TEST(KchrExport, USExtendedKeyboard) {
  kolmtest::ScratchDir folder;
  const Bytes mask(64, 0x5A);
  const std::string kbd = Keyboards(folder, {{kolm::tag::KCHR, 0, "US Extended", USExtended().Bytes()},
                                             {kolm::tag::kcs_, 0, "", mask}});
  const kolmtest::RunResult run =
      kolmtest::RunProgram(kExporter, {"kbd", "-dir", "out/"}, {.folder = folder.path()});
  EXPECT_EQ(run.status, 1);  // no out/ folder yet
  EXPECT_EQ(run.out,
            "KCHR: US Extended (ID = 0); encoding: Mac OS Roman (0-0-0)\n"
            "Could not open output file for US Extended (\"out/USExtended.keylayout\": No such "
            "file or directory)\n");
  ASSERT_EQ(mkdir(folder.File("out").c_str(), 0755), 0);
  const kolmtest::RunResult made =
      kolmtest::RunProgram(kExporter, {"kbd", "-dir", "out/"}, {.folder = folder.path()});
  EXPECT_EQ(made.status, 0) << made.out;
  EXPECT_EQ(made.out, "KCHR: US Extended (ID = 0); encoding: Mac OS Roman (0-0-0)\n");

  const std::string layout = ReadText(folder.File("out/USExtended.keylayout"));
  EXPECT_EQ(WithoutDate(layout), ReadText(kolmtest::DataPath("keyboards/USExtended.keylayout")));
  EXPECT_NE(layout.find("<when state=\"1\" output=\"&#x00e9;\"/>"), std::string::npos);

  Bytes icons = kolmtest::ReadFile(folder.File("out/USExtended.icns"));
  Bytes head{'i', 'c', 'n', 's', 0, 0, 0, 0x50, 'i', 'c', 's', '#', 0, 0, 0, 0x48};
  ASSERT_EQ(icons.size(), 80u);
  EXPECT_EQ(Bytes(icons.begin(), icons.begin() + 16), head);
  EXPECT_EQ(Bytes(icons.begin() + 16, icons.end()), mask);

  // A bare file name, or an empty -dir, means the working folder (never the root).
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"kbd"}, std::vector<std::string>{"kbd", "-dir", ""}}) {
    ASSERT_EQ(unlink(folder.File("USExtended.keylayout").c_str()) == 0, args.size() > 1);
    EXPECT_EQ(kolmtest::RunProgram(kExporter, args, {.folder = folder.path()}).status, 0);
    EXPECT_TRUE(FileExists(folder.File("USExtended.keylayout")));
  }

  // In UTF-8 mode the compiled data is the same.
  ASSERT_EQ(mkdir(folder.File("utf8").c_str(), 0755), 0);
  const kolmtest::RunResult utf8 = kolmtest::RunProgram(
      kExporter, {"kbd", "-dir", "utf8", "-noEsc"}, {.folder = folder.path()});
  EXPECT_EQ(utf8.status, 0) << utf8.out;
  const std::string utf8Layout = ReadText(folder.File("utf8/USExtended.keylayout"));
  EXPECT_NE(utf8Layout.find("\t\t\t<when state=\"1\" output=\"\xC3\xA9\"/>"), std::string::npos);
  const kolmtest::RunResult compiledUtf8 =
      kolmtest::RunProgram(kCompiler, {folder.File("utf8/USExtended.keylayout")});
  EXPECT_EQ(compiledUtf8.status, 0) << compiledUtf8.err;

  const kolmtest::RunResult compiled =
      kolmtest::RunProgram(kCompiler, {folder.File("out/USExtended.keylayout")});
  EXPECT_EQ(compiledUtf8.out, compiled.out);
  EXPECT_EQ(compiled.status, 0) << compiled.err;
  EXPECT_EQ(CompiledKeyText(compiled.out, 0), u"a");
}

TEST(KchrExport, UTF8Mode) {
  kchr::KeyboardConversion conversion = Converted(USExtended());
  const std::string escaped = Written(conversion);
  const std::string utf8 = Written(conversion, true);
  EXPECT_NE(escaped.find("output=\"&#x00e9;\""), std::string::npos);
  EXPECT_NE(utf8.find("output=\"\xC3\xA9\""), std::string::npos);
  EXPECT_EQ(utf8.find("&#x00e9;"), std::string::npos);

  const struct {
    std::u16string text;
    bool utf8;
    std::string escaped;
  } cases[] = {
      {u"a>\"&<", false, "a>&#x0022;&#x0026;&#x003c;"},
      {u"\x01\xE9\xD83D\xDE00", false, "&#x0001;&#x00e9;&#x1f600;"},
      {u"\xE9\"\x01", true, "\xC3\xA9&#x0022;&#x0001;"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_TRUE(kchr::EscapeOutput(c.text, c.utf8, out, stdout));
    EXPECT_EQ(out, c.escaped);
  }
  char* buffer = nullptr;
  size_t size = 0;
  FILE* messages = open_memstream(&buffer, &size);
  std::string out;
  EXPECT_FALSE(kchr::EscapeOutput(u"\xD800", true, out, messages));
  std::fclose(messages);
  EXPECT_EQ(std::string(buffer, size), "Conversion error on d800\n");
  std::free(buffer);
}

// XML 1.0 has no way to write a control character other than tab and the line ends, not even as
// a reference; XML 1.1 takes the reference. A layout that types one declares 1.1, any other 1.0
// and is then well-formed to xmllint; uchrcompile reads both. U+0085 and U+2028, which XML 1.1
// reads as line ends, are references in either.
TEST(KchrExport, XmlVersionFollowsTheCharacters) {
  KchrData plain;
  const uint8_t keys[] = {'a', kMacEAcute, '<', '&', 0x7F, 0x0D, 0x09};
  std::copy(std::begin(keys), std::end(keys), plain.tables[0].begin());
  const struct {
    const char* what;
    std::vector<char16_t> extra;  // outputs of the keys from 10 on
    bool utf8;
    std::string version;
    std::string written;
  } cases[] = {
      {"letters, markup, DEL, CR, tab", {}, false, "1.0", "output=\"&#x007f;\""},
      {"the same as UTF-8", {}, true, "1.0", "output=\"\xC3\xA9\""},
      {"line ends of XML 1.1 as UTF-8", {0x85, 0x2028}, true, "1.0",
       "output=\"&#x0085;\"/>\n\t\t\t<key code=\"11\" output=\"&#x2028;\""},
      {"escape", {0x1B}, false, "1.1", "output=\"&#x001b;\""},
      {"backspace as UTF-8", {0x08}, true, "1.1", "output=\"&#x0008;\""},
  };
  for (const auto& c : cases) {
    kchr::KeyboardConversion conversion = Converted(plain);
    for (size_t k = 0; k < c.extra.size(); ++k) conversion.outputs[10 + k] = c.extra[k];
    const std::string text = Written(conversion, c.utf8);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "<?xml version=\"" + c.version + "\" encoding=\"UTF-8\"?>\n")
        << c.what;
    EXPECT_NE(text.find(c.written), std::string::npos) << c.what << "\n" << text;
    kolmtest::ScratchDir folder;
    const std::string path = folder.File("k.keylayout");
    ASSERT_TRUE(kolmtest::WriteFile(path, Bytes(text.begin(), text.end())));
    if (c.version == "1.0") {
      const kolmtest::RunResult lint = kolmtest::RunProgram("/usr/bin/xmllint", {"--noout", path});
      EXPECT_EQ(lint.status, 0) << c.what << lint.err;
      EXPECT_EQ(lint.err, "") << c.what;
    }
    const kolmtest::RunResult compiled = kolmtest::RunProgram(kCompiler, {path});
    ASSERT_EQ(compiled.status, 0) << c.what << compiled.err;
    const kolmtest::UchrReader reader(compiled.out);
    EXPECT_EQ(reader.KeyText(0, 1), u"\xE9") << c.what;
    EXPECT_EQ(reader.KeyText(0, 4), u"\x7F") << c.what;
    for (size_t k = 0; k < c.extra.size(); ++k) {
      EXPECT_EQ(reader.KeyText(0, 10 + k), std::u16string(1, c.extra[k])) << c.what;
    }
  }
}

TEST(KchrExport, ModifierCover) {
  const struct {
    std::vector<unsigned> combinations;
    std::vector<std::string> keys;
  } cases[] = {
      {{0x02, 0x20, 0x22}, {"anyShift"}},
      {{0x02}, {"shift"}},
      {{0x04, 0x06, 0x24, 0x26}, {"anyShift? caps"}},
      {{0x08, 0x48, 0x40, 0x0A, 0x4A, 0x42, 0x2A, 0x6A, 0x62, 0x28, 0x68, 0x60},
       {"anyShift? anyOption"}},
      {{0x01, 0x11}, {"control? command"}},
      {{0x01, 0x04}, {"caps", "command"}},
      {{0xFF}, {"shift rightShift option rightOption control rightControl command caps"}},
      {{0x7F, 0xFF}, {"shift rightShift option rightOption control rightControl? command caps"}},
  };
  for (const auto& c : cases) {
    std::array<uint8_t, 256> table{};
    for (unsigned m : c.combinations) table[m] = 1;
    EXPECT_EQ(kchr::ModifierCover(table, 1), c.keys) << c.keys.front();
  }
  std::array<uint8_t, 256> onlyNone{};
  onlyNone.fill(1);
  onlyNone[0] = 0;
  EXPECT_EQ(kchr::ModifierCover(onlyNone, 0), std::vector<std::string>{""});
  // A table that no combination selects gets no keyMapSelect.
  KchrData unused;
  unused.tables.resize(2);
  const std::string text = Written(Converted(unused));
  EXPECT_EQ(text.find("mapIndex=\"1\""), std::string::npos);
  EXPECT_NE(text.find("<keyMap index=\"1\">"), std::string::npos);
}

// Every modifier combination, all eight keys down (0xFF) too, selects in uchrcompile's data the
// table the 'KCHR' gives it, and every key of that table types its character.
TEST(KchrExport, EveryModifierCombinationRoundTrips) {
  KchrData allDown = USExtended();
  allDown.modifiers[0xFF] = 1;
  // Four tables spread over the combinations without a pattern a cover could lean on.
  KchrData scattered;
  scattered.tables.resize(4);
  for (unsigned m = 0, x = 7; m < 256; ++m, x = (x * 1103515245 + 12345) & 0x7FFFFFFF) {
    scattered.modifiers[m] = static_cast<uint8_t>((x >> 16) % 4);
  }
  for (size_t t = 0; t < 4; ++t) {
    for (size_t k = 0; k < 20; ++k) scattered.tables[t][k] = static_cast<uint8_t>('A' + t * 20 + k % 26);
  }
  const std::pair<const char*, KchrData> keyboards[] = {
      {"USExtended", USExtended()}, {"all keys down", allDown}, {"scattered", scattered}};
  for (const auto& [name, kchr] : keyboards) {
    kolmtest::ScratchDir folder;
    const Exported run = Export({Keyboards(folder, {{kolm::tag::KCHR, 0, "K", kchr.Bytes()}})});
    ASSERT_EQ(run.status, 0) << name << run.out;
    const kolmtest::RunResult compiled = kolmtest::RunProgram(kCompiler, {folder.File("K.keylayout")});
    ASSERT_EQ(compiled.status, 0) << name << compiled.err;
    const kolmtest::UchrReader reader(compiled.out);
    size_t keys = 0;
    for (unsigned m = 0; m < 256; ++m) {
      ASSERT_EQ(reader.KeyMapIndex(m), kchr.modifiers[m]) << name << " combination " << m;
      const auto& table = kchr.tables[kchr.modifiers[m]];
      for (unsigned k = 0; k < 128; ++k) {
        const uint8_t c = table[k];
        if (c < 'A' || c > 'z') continue;  // letters type themselves in Mac OS Roman
        EXPECT_EQ(reader.KeyText(m, k), std::u16string(1, c)) << name << " " << m << " " << k;
        ++keys;
      }
    }
    EXPECT_GT(keys, 256u) << name;
  }
}

TEST(KchrExport, EncodingChoice) {
  const struct {
    int16_t id;
    int16_t script;
    int16_t region;
  } ids[] = {{0, 0, kchr::kNotSet}, {16384, 0, kchr::kNotSet}, {17000, 0, kchr::kNotSet},
             {18432, 5, kchr::kNotSet}, {24, 0, 24}, {66, 0, 68}, {-2, 0, kchr::kNotSet}};
  for (const auto& c : ids) {
    EXPECT_EQ(kchr::ScriptForResourceID(c.id), c.script) << c.id;
    EXPECT_EQ(kchr::RegionForResourceID(c.id), c.region) << c.id;
  }
  kchr::TextEncoding turkish;
  ASSERT_TRUE(kchr::EncodingForScript(0, 24, turkish));
  EXPECT_EQ(kchr::DescribeEncoding(turkish), "Mac OS Turkish (35-0-0)");
  EXPECT_EQ(kchr::DescribeEncoding({.mapping = true}), "user defined");

  kolmtest::ScratchDir folder;
  const std::string map = folder.File("map.txt");
  ASSERT_TRUE(kolmtest::WriteFile(map, {'#', ' ', 'x', '\n', '\n', 'c', '0', ' ', '0', '0', 'c',
                                        '5', '\r', '\n'}));
  std::array<char16_t, 256> table{};
  std::string problem;
  ASSERT_TRUE(kchr::ReadMappingFile(map, table, problem)) << problem;
  EXPECT_EQ(table[0xC0], 0x00C5);
  EXPECT_EQ(table[0xDB], 0x20AC);
  EXPECT_EQ(table['a'], u'a');
  for (const std::string bad : {"1ff 41\n", "zz\n", "41\n"}) {
    ASSERT_TRUE(kolmtest::WriteFile(map, Bytes(bad.begin(), bad.end())));
    EXPECT_FALSE(kchr::ReadMappingFile(map, table, problem)) << bad;
  }
  EXPECT_FALSE(kchr::ReadMappingFile(folder.File("missing"), table, problem));
}

// A resource file holding a Greek keyboard that converts, one whose encoding has no converter and
// one cut short: the Greek layout and its icons are written and put in place, the others are
// named with the cause, and the run fails.
TEST(KchrExport, FailuresAreReported) {
  kolmtest::ScratchDir folder;
  KchrData greek;
  greek.tables[0][0] = 0xE1;  // α in Mac OS Greek
  Bytes cut = USExtended().Bytes();
  cut.resize(300);
  const std::string kbd = Keyboards(
      folder, {{kolm::tag::KCHR, 18432, "Hebrew", USExtended().Bytes()},
               {kolm::tag::KCHR, 20, "Greek", greek.Bytes()},
               {kolm::tag::KCHR, 1, "Cut", cut},
               {kolm::tag::kcs_, 20, "", Bytes(64, 0x5A)}});
  const Exported mixed = Export({kbd});
  EXPECT_EQ(mixed.status, 1);
  EXPECT_EQ(mixed.out,
            "Could not create encoding converter for Hebrew: Mac OS Hebrew (5-0-0), which has no "
            "converter\n"
            "KCHR: Greek (ID = 20); encoding: Mac OS Greek (6-0-0)\n"
            "KCHR Cut (ID = 1) is damaged: 2 tables need 518 bytes, the resource has 300; "
            "skipped\n");
  const kolmtest::RunResult compiled = kolmtest::RunProgram(kCompiler, {folder.File("Greek.keylayout")});
  ASSERT_EQ(compiled.status, 0) << compiled.err;
  EXPECT_EQ(CompiledKeyText(compiled.out, 0), u"\x03B1");
  EXPECT_EQ(kolmtest::ReadFile(folder.File("Greek.icns")).size(), 80u);
  EXPECT_FALSE(FileExists(folder.File("Hebrew.keylayout")));
  EXPECT_FALSE(FileExists(folder.File("Cut.keylayout")));

  // A mapping file that cannot be read is named, and so is why.
  const std::string two = Keyboards(folder, {{kolm::tag::KCHR, 0, "Good", USExtended().Bytes()},
                                             {kolm::tag::KCHR, 1, "Mapped", USExtended().Bytes()}});
  const Exported run = Export({two, "-map", "1=" + folder.File("missing.txt")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "KCHR: Good (ID = 0); encoding: Mac OS Roman (0-0-0)\n"
            "Could not create encoding converter for Mapped: user defined by the mapping file " +
                folder.File("missing.txt") + ", which cannot be opened\n");
  EXPECT_TRUE(FileExists(folder.File("Good.keylayout")));
  const std::string bad = folder.File("bad.txt");
  ASSERT_TRUE(kolmtest::WriteFile(bad, {'c', '0', ' ', 'z', '\n'}));
  const Exported badLine = Export({two, "-map", "1=" + bad});
  EXPECT_NE(badLine.out.find("Could not create encoding converter for Mapped: user defined by the "
                             "mapping file " + bad + ", whose line \"c0 z\" is not a byte and a "
                             "value in hexadecimal\n"),
            std::string::npos)
      << badLine.out;
  const Exported tibetan = Export({two, "-enc", "0=26-0-0"});
  EXPECT_NE(tibetan.out.find("Could not create encoding converter for Good: Mac OS Tibetan "
                             "(26-0-0), which has no converter\n"),
            std::string::npos)
      << tibetan.out;

  // -enc picks another encoding for one ID; its keyboard ID is negated.
  const Exported picked = Export({two, "-enc", "0=6-0-0", "-enc", "1=0-0-0"});
  EXPECT_EQ(picked.status, 0) << picked.out;
  EXPECT_NE(picked.out.find("KCHR: Good (ID = 0); encoding: Mac OS Greek (6-0-0)\n"),
            std::string::npos);
  EXPECT_NE(picked.out.find("KCHR: Mapped (ID = 1); encoding: Mac OS Roman (0-0-0)\n"),
            std::string::npos);
}

// An output that would replace a file the run reads (the resource file, a mapping file) is
// refused with both named, before any file is written: every file stays as it was, also those of
// the other keyboards.
TEST(KchrExport, OutputsNamingInputsLeaveEveryFileAsItWas) {
  kolmtest::ScratchDir folder;
  ASSERT_EQ(mkdir(folder.File("out").c_str(), 0755), 0);
  const std::string kept = folder.File("out/Good.keylayout");
  const std::string map = folder.File("out/Mapped.keylayout");
  const std::string resources = folder.File("out/Named.keylayout");
  ASSERT_TRUE(kolmtest::WriteFile(kept, {'o', 'l', 'd'}));
  ASSERT_TRUE(kolmtest::WriteFile(map, {'c', '0', ' ', '4', 'e', '0', '0', '\n'}));
  ASSERT_TRUE(kolmtest::WriteResourceSidecar(
      resources, {{kolm::tag::KCHR, 2, "Named", USExtended().Bytes()}}, true));
  const std::string icons = folder.File("out/Iconic.icns");
  ASSERT_TRUE(kolmtest::WriteResourceSidecar(icons,
                                             {{kolm::tag::KCHR, 3, "Iconic", USExtended().Bytes()},
                                              {kolm::tag::kcs_, 3, "", Bytes(64, 0x5A)}},
                                             true));
  const std::string kbd =
      Keyboards(folder, {{kolm::tag::KCHR, 0, "Good", USExtended().Bytes()},
                         {kolm::tag::KCHR, 1, "Mapped", USExtended().Bytes()}});
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{kbd, "-dir", folder.File("out"), "-map", "1=" + map},
       "The layout file \"" + map + "\" is the mapping file \"" + map + "\"; nothing was written.\n"},
      {{resources, "-dir", folder.File("out")},
       "The layout file \"" + resources + "\" is the resource file \"" + resources +
           "\"; nothing was written.\n"},
      {{icons, "-dir", folder.File("out")},
       "The icon file \"" + icons + "\" is the resource file \"" + icons +
           "\"; nothing was written.\n"},
  };
  for (const auto& c : cases) {
    const Bytes before[] = {kolmtest::ReadFile(kept), kolmtest::ReadFile(map),
                            kolmtest::ReadFile(resources), kolmtest::ReadFile(icons)};
    const Exported run = Export(c.args);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_TRUE(run.out.ends_with(c.message)) << run.out;
    EXPECT_EQ(run.out.find("Could not"), std::string::npos) << run.out;
    EXPECT_EQ(kolmtest::ReadFile(kept), before[0]);
    EXPECT_EQ(kolmtest::ReadFile(map), before[1]);
    EXPECT_EQ(kolmtest::ReadFile(resources), before[2]);
    EXPECT_EQ(kolmtest::ReadFile(icons), before[3]);
  }
}

// The layout compiled by uchrcompile, read back.
kolmtest::UchrReader Compiled(const kchr::KeyboardConversion& conversion,
                              const kolmtest::ScratchDir& folder) {
  const std::string text = Written(conversion);
  const std::string path = folder.File("k.keylayout");
  EXPECT_TRUE(kolmtest::WriteFile(path, Bytes(text.begin(), text.end())));
  const kolmtest::RunResult compiled = kolmtest::RunProgram(kCompiler, {path});
  EXPECT_EQ(compiled.status, 0) << compiled.err << text;
  return kolmtest::UchrReader(compiled.out);
}

// What a dead key and then a key type, no modifier key down for either.
std::u16string DeadThen(const kolmtest::UchrReader& reader, unsigned dead, unsigned key) {
  const auto [nothing, state] = reader.Press(0, 0, dead);
  EXPECT_EQ(nothing, u"") << dead;
  EXPECT_NE(state, 0u) << dead;
  return reader.Press(state, 0, key).first;
}

TEST(KchrExport, DeadKeysAndCompletors) {
  KchrData kchr = USExtended();
  kchr.tables[0][5] = kMacAcute;  // a key that types ´ itself
  // Dead keys with the same terminator share a state only when their completions are the same
  // too: key 2 (e gives x) has a state of its own, key 4 (e gives é) shares key 1's. A completor
  // that is a dead key's terminator (´ after the dead key `) is kept.
  kchr.deadKeys.push_back({0, 2, {{'e', 'x'}}, kMacAcute});
  kchr.deadKeys.push_back({0, 3, {{kMacAcute, 'y'}}, '`'});
  kchr.deadKeys.push_back({0, 4, {{'e', kMacEAcute}}, kMacAcute});
  const kchr::KeyboardConversion conversion = Converted(kchr);
  EXPECT_EQ(conversion.stateCount, 3u);
  EXPECT_EQ(conversion.outputs[1], conversion.outputs[4]);
  EXPECT_NE(conversion.outputs[1], conversion.outputs[2]);
  const std::string text = Written(conversion);
  EXPECT_NE(text.find("\t\t<action id=\"e\">\n\t\t\t<when state=\"none\" output=\"e\"/>\n"
                      "\t\t\t<when state=\"1\" output=\"&#x00e9;\"/>\n"
                      "\t\t\t<when state=\"2\" output=\"x\"/>\n\t\t</action>\n"),
            std::string::npos)
      << text;
  // Actions that would share a name are told apart by a number.
  EXPECT_NE(text.find("<key code=\"2\" action=\"&#x00b4; 2\"/>"), std::string::npos) << text;
  EXPECT_NE(text.find("<key code=\"5\" action=\"&#x00b4; 3\"/>"), std::string::npos) << text;
  EXPECT_NE(text.find("\t<terminators>\n\t\t<when state=\"1\" output=\"&#x00b4;\"/>\n"
                      "\t\t<when state=\"2\" output=\"&#x00b4;\"/>\n"
                      "\t\t<when state=\"3\" output=\"`\"/>\n\t</terminators>\n"),
            std::string::npos);
  EXPECT_NE(text.find("<keyboard group = \"0\" id=\"5\" name=\"K\" maxout=\"2\">"),
            std::string::npos);
  EXPECT_EQ(Written(conversion, false, {.base = 6}).find("id=\"5\""), std::string::npos);

  kolmtest::ScratchDir folder;
  const kolmtest::UchrReader reader = Compiled(conversion, folder);
  EXPECT_EQ(DeadThen(reader, 1, 14), u"\xE9");
  EXPECT_EQ(DeadThen(reader, 2, 14), u"x");
  EXPECT_EQ(DeadThen(reader, 4, 14), u"\xE9");
  EXPECT_EQ(DeadThen(reader, 3, 5), u"y");
  EXPECT_EQ(DeadThen(reader, 3, 14), u"`e");
  EXPECT_EQ(reader.KeyText(0, 5), u"\xB4");
}

// An unshifted dead key whose a gives à and a shifted one whose a gives á, with the same
// no-match character: through both programs, shift and the dead key then a types á.
TEST(KchrExport, ShiftedDeadKeyKeepsItsCompletions) {
  constexpr uint8_t kMacAGrave = 0x88, kMacAAcute = 0x87;
  KchrData kchr;
  kchr.modifiers[0x02] = kchr.modifiers[0x20] = kchr.modifiers[0x22] = 1;
  kchr.tables.resize(2);
  kchr.tables[0][0] = 'a';
  kchr.tables[1][0] = 'A';
  kchr.deadKeys.push_back({0, 33, {{'a', kMacAGrave}}, '`'});
  kchr.deadKeys.push_back({1, 33, {{'a', kMacAAcute}}, '`'});
  kolmtest::ScratchDir folder;
  const Exported run = Export({Keyboards(folder, {{kolm::tag::KCHR, 0, "K", kchr.Bytes()}})});
  ASSERT_EQ(run.status, 0) << run.out;
  const kolmtest::RunResult compiled = kolmtest::RunProgram(kCompiler, {folder.File("K.keylayout")});
  ASSERT_EQ(compiled.status, 0) << compiled.err;
  const kolmtest::UchrReader reader(compiled.out);
  for (const auto& [shift, typed] : {std::pair<unsigned, std::u16string>{0, u"\xE0"},
                                     std::pair<unsigned, std::u16string>{0x02, u"\xE1"}}) {
    const auto [nothing, state] = reader.Press(0, shift, 33);
    EXPECT_EQ(nothing, u"");
    EXPECT_EQ(reader.Press(state, 0, 0).first, typed) << shift;
    EXPECT_EQ(reader.Press(state, 0, 1).first, u"`") << shift;  // a key that types nothing
    EXPECT_EQ(reader.Press(state, 0x02, 0).first, u"`A") << shift;
  }
}

// Mac OS Roman for the bytes the random layouts use: printable ASCII and 0x80 to 0x8F.
char16_t MacRoman(uint8_t byte) {
  static constexpr char16_t kHigh[] = {0xC4, 0xC5, 0xC7, 0xC9, 0xD1, 0xD6, 0xDC, 0xE1,
                                       0xE0, 0xE2, 0xE4, 0xE3, 0xE5, 0xE7, 0xE9, 0xE8};
  return byte >= 0x80 ? kHigh[byte - 0x80] : byte;
}

// What the 'KCHR' itself types: a dead key (a zero byte with a record, the first one for its
// table and key) waits; the next key's byte is looked up in its record's completors in order,
// else the no-match character comes before the key's own.
struct KchrTyping {
  const KchrData& kchr;

  const KchrDeadKey* Record(size_t table, unsigned key) const {
    if (kchr.tables[table][key] != 0) return nullptr;
    for (const KchrDeadKey& record : kchr.deadKeys) {
      if (record.table == table && record.key == key) return &record;
    }
    return nullptr;
  }
  std::u16string After(const KchrDeadKey& dead, uint8_t byte) const {
    for (const auto& [completor, substitute] : dead.completors) {
      if (completor == byte) return std::u16string(1, MacRoman(substitute));
    }
    return {MacRoman(dead.noMatch), MacRoman(byte)};
  }
};

// Random keyboards whose dead keys often share their no-match character with different
// completions (and sometimes the same ones), whose completors are characters keys type, the
// no-match characters among them: every key of every table, and every dead key followed by
// every key that types a character in every table, type in uchrcompile's data what the 'KCHR'
// types; every modifier combination selects its table.
TEST(KchrExport, RandomLayoutsTypeWhatTheKchrTypes) {
  uint32_t seed = 88;
  const auto next = [&](uint32_t below) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 8) % below;
  };
  const auto character = [&] {
    const uint32_t pick = next(0x5E + 16);
    return static_cast<uint8_t>(pick < 0x5E ? 0x21 + pick : 0x80 + pick - 0x5E);
  };
  size_t sequences = 0, shared = 0;
  for (int layout = 0; layout < 12; ++layout) {
    KchrData kchr;
    kchr.tables.resize(2 + next(3));
    for (unsigned m = 0; m < 256; ++m) kchr.modifiers[m] = static_cast<uint8_t>(next(kchr.tables.size()));
    for (auto& table : kchr.tables) {
      for (uint8_t& byte : table) byte = next(8) == 0 ? 0 : character();
    }
    const uint8_t noMatches[] = {character(), character(), '`'};
    const size_t records = 6 + next(10);
    for (size_t r = 0; r < records; ++r) {
      KchrDeadKey dead;
      if (r > 0 && next(6) == 0) {
        dead = kchr.deadKeys[next(r)];  // the same completions as another dead key
      } else {
        dead.noMatch = noMatches[next(3)];
        for (size_t c = 1 + next(6); c > 0; --c) {
          const uint8_t completor = next(4) == 0 ? noMatches[next(3)]
                                                 : kchr.tables[next(kchr.tables.size())][next(128)];
          if (completor != 0) dead.completors.push_back({completor, character()});
        }
      }
      dead.table = static_cast<uint8_t>(next(kchr.tables.size()));
      dead.key = static_cast<uint8_t>(next(128));
      kchr.tables[dead.table][dead.key] = 0;
      kchr.deadKeys.push_back(dead);
    }
    const kchr::KeyboardConversion conversion = Converted(kchr);
    kolmtest::ScratchDir folder;
    const kolmtest::UchrReader reader = Compiled(conversion, folder);
    if (::testing::Test::HasFailure()) return;
    const KchrTyping typing{kchr};
    // A modifier combination for each table.
    std::vector<unsigned> combination(kchr.tables.size(), 256);
    for (unsigned m = 0; m < 256; ++m) {
      ASSERT_EQ(reader.KeyMapIndex(m), kchr.modifiers[m]) << layout << " " << m;
      if (combination[kchr.modifiers[m]] == 256) combination[kchr.modifiers[m]] = m;
    }
    std::set<std::pair<uint8_t, std::vector<std::array<uint8_t, 2>>>> noMatchesAndCompletors;
    for (size_t t = 0; t < kchr.tables.size(); ++t) {
      if (combination[t] == 256) continue;
      for (unsigned k = 0; k < 128; ++k) {
        const KchrDeadKey* dead = typing.Record(t, k);
        const auto [text, state] = reader.Press(0, combination[t], k);
        const uint8_t byte = kchr.tables[t][k];
        if (!dead) {
          EXPECT_EQ(text, byte ? std::u16string(1, MacRoman(byte)) : u"") << layout << " " << t << " " << k;
          EXPECT_EQ(state, 0u);
          continue;
        }
        EXPECT_EQ(text, u"") << layout << " " << t << " " << k;
        ASSERT_NE(state, 0u) << layout << " " << t << " " << k;
        noMatchesAndCompletors.insert({dead->noMatch, dead->completors});
        for (size_t t2 = 0; t2 < kchr.tables.size(); ++t2) {
          if (combination[t2] == 256) continue;
          for (unsigned k2 = 0; k2 < 128; ++k2) {
            const uint8_t second = kchr.tables[t2][k2];
            if (second == 0) continue;  // a dead key, or a key that types nothing
            EXPECT_EQ(reader.Press(state, combination[t2], k2).first, typing.After(*dead, second))
                << "layout " << layout << ": table " << t << " key " << k << ", then table "
                << t2 << " key " << k2;
            ++sequences;
          }
        }
      }
    }
    std::set<uint8_t> distinct;
    for (const auto& [noMatch, completors] : noMatchesAndCompletors) distinct.insert(noMatch);
    shared += noMatchesAndCompletors.size() - distinct.size();
  }
  EXPECT_GT(sequences, 30000u);
  EXPECT_GT(shared, 12u);  // dead keys that share a no-match character but not their completions
}

// A character that does not convert and a completor with more than 32 entries end the
// conversion; the problem is printed, the keyboard is not written and the run fails.
TEST(KchrExport, ConversionProblemsArePrinted) {
  KchrData lead = USExtended();
  // In Shift-JIS the dead key's é (0x8E) and 0x82 are lone lead bytes: the dead key on key 1
  // stops the conversion first.
  lead.tables[0][3] = 0x82;
  KchrData overflow;
  overflow.tables[0][0] = 'e';
  for (uint8_t key = 1; key <= 33; ++key) {
    overflow.deadKeys.push_back({0, key, {{'e', static_cast<uint8_t>('A' + key)}},
                                 static_cast<uint8_t>(0xA0 + key)});
  }
  const struct {
    KchrData kchr;
    std::vector<std::string> options;
    std::string problem;
  } cases[] = {
      {lead, {"-enc", "0=1-0-0"},
       "Conversion err: -1 on 8E table 0, vKey 1\nKCHR K (ID = 0) did not convert whole; not "
       "written\n"},
      {overflow, {}, "State entry overflow 210062 \nKCHR K (ID = 0) did not convert whole; not "
       "written\n"},
  };
  for (const auto& c : cases) {
    kolmtest::ScratchDir folder;
    std::vector<std::string> args{Keyboards(folder, {{kolm::tag::KCHR, 0, "K", c.kchr.Bytes()}})};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Exported run = Export(args);
    EXPECT_EQ(run.status, 1) << c.problem;
    EXPECT_NE(run.out.find(c.problem), std::string::npos) << run.out;
    EXPECT_FALSE(FileExists(folder.File("K.keylayout"))) << c.problem;
  }
}

// Version 0x0F00: a record's pairs name characters that the key types together.
TEST(KchrExport, SequenceRecords) {
  KchrData kchr;
  kchr.version = 0x0F00;
  kchr.tables[0][0] = 'a';
  kchr.tables[0][1] = 'b';
  kchr.deadKeys.push_back({0, 5, {{0, 1}, {0, 0}}, 0});
  const kchr::KeyboardConversion conversion = Converted(kchr);
  ASSERT_EQ(conversion.sequences.size(), 1u);
  EXPECT_EQ(conversion.sequences[0], u"ba");
  const std::string text = Written(conversion);
  EXPECT_NE(text.find("\t\t\t<!-- gap, 2 through 4 -->\n\t\t\t<key code=\"5\" output=\"ba\"/>\n"),
            std::string::npos);
  EXPECT_EQ(text.find("<actions>"), std::string::npos);
  EXPECT_NE(text.find("maxout=\"2\""), std::string::npos);
}

TEST(KchrExport, ItlkGroups) {
  KchrData kchr;
  kchr.tables[0][10] = 'x';
  kchr.tables[0][50] = 'y';
  // Types 4, 5, 7 and 8 remap key 10 to key 50 alike; type 3 is left out.
  const std::array<uint8_t, 6> swap{0, 10, 0, 0x7F, 0, 50};
  std::vector<kchr::ItlkEntry> itlk;
  for (uint16_t type : {5, 4, 3, 8, 7}) itlk.push_back({type, swap});
  const kchr::KeyboardConversion conversion = Converted(kchr, itlk);
  ASSERT_EQ(conversion.groups.size(), 1u);
  EXPECT_EQ(conversion.groups[0].name, "mSet_4_5_7_8");
  const std::string text = Written(conversion);
  const std::string layouts =
      "\t<layouts>\n"
      "\t\t<layout first=\"0\" last=\"3\" modifiers=\"commonModifiers\" mapSet=\"ANSI\" />\n"
      "\t\t<layout first=\"4\" last=\"5\" modifiers=\"commonModifiers\" mapSet=\"mSet_4_5_7_8\" />\n"
      "\t\t<layout first=\"7\" last=\"8\" modifiers=\"commonModifiers\" mapSet=\"mSet_4_5_7_8\" />\n"
      "\t</layouts>\n";
  EXPECT_NE(text.find(layouts), std::string::npos);
  EXPECT_NE(text.find("\t<keyMapSet id=\"mSet_4_5_7_8\">\n"
                      "\t\t<keyMap index=\"0\" baseMapSet=\"ANSI\" baseIndex=\"0\">\n"
                      "\t\t\t<key code=\"10\" output=\"y\"/>\n\t\t</keyMap>\n\t</keyMapSet>\n\n"),
            std::string::npos);
  // Different remappings keep their groups apart.
  itlk[1].remap[5] = 51;
  EXPECT_EQ(Converted(kchr, itlk).groups.size(), 2u);
}

// Names become file names inside the output folder, apart from each other, and reach the XML
// escaped; a mapping to U+4E00 reaches uchrcompile's data as that character.
TEST(KchrExport, NamesAndMappings) {
  kolmtest::ScratchDir folder;
  KchrData kchr = USExtended();
  kchr.tables[0][0] = 0xC0;
  const std::string kbd =
      Keyboards(folder, {{kolm::tag::KCHR, 1, "A B", kchr.Bytes()},
                         {kolm::tag::KCHR, 2, "AB", kchr.Bytes()},
                         {kolm::tag::KCHR, 3, "../x\"&<--", kchr.Bytes()}});
  const std::string map = folder.File("map");
  ASSERT_TRUE(kolmtest::WriteFile(map, {'c', '0', ' ', '4', 'e', '0', '0', '\n'}));
  ASSERT_EQ(mkdir(folder.File("out").c_str(), 0755), 0);
  const Exported run = Export({kbd, "-dir", folder.File("out"), "-map", "1=" + map});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("KCHR: A B (ID = 1); encoding: user defined\n"), std::string::npos);
  const std::string stems[] = {"AB", "AB-2", "_._x\"&<--"};
  for (const std::string& stem : stems) {
    const std::string path = folder.File("out/" + stem + ".keylayout");
    ASSERT_TRUE(FileExists(path)) << stem;
    const kolmtest::RunResult compiled = kolmtest::RunProgram(kCompiler, {path});
    EXPECT_EQ(compiled.status, 0) << stem << compiled.err;
    EXPECT_EQ(CompiledKeyText(compiled.out, 0), stem == "AB" ? u"\x4E00" : u"\xBF") << stem;
  }
  const std::string hostile = ReadText(folder.File("out/_._x\"&<--.keylayout"));
  EXPECT_NE(hostile.find("name=\"../x&#x0022;&#x0026;&#x003c;--\""), std::string::npos);
  EXPECT_NE(hostile.find("KCHR: \"../x\"&<- -\" -->"), std::string::npos);

  // Control characters in a name: those XML can refer to (tab, line ends, DEL) as references,
  // the others as "?"; a keyboard whose keys give no control character is then well-formed XML
  // to an independent parser.
  KchrData letters;
  letters.tables.resize(1);
  letters.tables[0][0] = 'a';
  const std::string controls = Keyboards(
      folder, {{kolm::tag::KCHR, 4, std::string("T\tN\0S\x01\x1F\x7F", 8), letters.Bytes()}});
  const Exported named = Export({controls, "-dir", folder.File("out")});
  EXPECT_EQ(named.status, 0) << named.out;
  const std::string layout = folder.File("out/T_N_S___.keylayout");
  ASSERT_TRUE(FileExists(layout)) << named.out;
  EXPECT_NE(ReadText(layout).find("name=\"T&#x0009;N?S??&#x007f;\""), std::string::npos);
  const kolmtest::RunResult parsed = kolmtest::RunProgram(
      "/usr/bin/python3",
      {"-c",
       "import sys, xml.dom.minidom\n"
       "print(repr(xml.dom.minidom.parse(sys.argv[1]).documentElement.getAttribute('name')))",
       layout});
  EXPECT_EQ(parsed.status, 0) << parsed.err;
  EXPECT_EQ(parsed.out, "'T\\tN?S??\\x7f'\n");
  EXPECT_EQ(kolmtest::RunProgram(kCompiler, {layout}).status, 0);
  EXPECT_NE(ReadText(folder.File("out/AB.keylayout")).find("id=\"-1\""), std::string::npos);
}

// tests/data/keyboards/USExtended.rsrc, the file of the README's example: a data-fork resource
// file holding the US Extended keyboard and its small icon, as this code builds it. The example
// runs on it as written.
TEST(KchrExport, TheReadmeExampleFile) {
  kolmtest::ScratchDir folder;
  const std::string built = folder.File("built.rsrc");
  ASSERT_TRUE(kolmtest::WriteResourceSidecar(
      built,
      {{kolm::tag::KCHR, 0, "US Extended", USExtended().Bytes()},
       {kolm::tag::kcs_, 0, "", Bytes(64, 0x5A)}},
      true));
  const std::string shipped = kolmtest::DataPath("keyboards/USExtended.rsrc");
  EXPECT_EQ(kolmtest::ReadFile(shipped), kolmtest::ReadFile(built));
  // fontTools reads it as a resource file.
  const kolmtest::RunResult listed = kolmtest::RunProgram(
      "/usr/bin/python3",
      {"-c",
       "import sys\nfrom fontTools.misc.macRes import ResourceReader\nr = ResourceReader(sys.argv[1])\n"
       "for t in r.keys():\n  for x in r[t]: print(t, x.id, x.name, len(x.data))",
       shipped});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "KCHR 0 US Extended " + std::to_string(USExtended().Bytes().size()) +
                            "\nkcs# 0 None 64\n");

  // mkdir -p out && kchrexport USExtended.rsrc -dir out/; uchrcompile out/USExtended.keylayout
  ASSERT_EQ(mkdir(folder.File("out").c_str(), 0755), 0);
  const kolmtest::RunResult run =
      kolmtest::RunProgram(kExporter, {shipped, "-dir", "out/"}, {.folder = folder.path()});
  EXPECT_EQ(run.status, 0) << run.out;
  const std::string layout = folder.File("out/USExtended.keylayout");
  EXPECT_EQ(WithoutDate(ReadText(layout)),
            ReadText(kolmtest::DataPath("keyboards/USExtended.keylayout")));
  EXPECT_TRUE(FileExists(folder.File("out/USExtended.icns")));
  const kolmtest::RunResult compiled = kolmtest::RunProgram(kCompiler, {layout});
  EXPECT_EQ(compiled.status, 0) << compiled.err;
  EXPECT_FALSE(compiled.out.empty());
}

TEST(KchrExport, Icons) {
  const Bytes mask(64, 1), four(128, 4), eight(256, 8);
  EXPECT_TRUE(kchr::BuildIconFamily(nullptr, nullptr, nullptr).empty());
  const Bytes simple = kchr::BuildIconFamily(nullptr, &four, &eight);
  ASSERT_EQ(simple.size(), 8u + 72 + 136 + 264);
  EXPECT_EQ(Bytes(simple.begin() + 8, simple.begin() + 16),
            (Bytes{'i', 'c', 's', '#', 0, 0, 0, 72}));
  EXPECT_EQ(simple[16], 0x00);
  EXPECT_EQ(simple[16 + 32], 0xFF);
  EXPECT_EQ(Bytes(simple.begin() + 80, simple.begin() + 84), (Bytes{'i', 'c', 's', '4'}));

  kolmtest::ScratchDir folder;
  const std::string kbd = Keyboards(folder, {{kolm::tag::KCHR, 0, "Plain", USExtended().Bytes()},
                                             {kolm::tag::KCHR, 7, "Colour", USExtended().Bytes()},
                                             {kolm::tag::kcs4, 7, "", four},
                                             {kolm::tag::kcs8, 7, "", eight}});
  const Exported run = Export({kbd});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "KCHR: Plain (ID = 0); encoding: Mac OS Roman (0-0-0)\n"
            "KCHR: Colour (ID = 7); encoding: Mac OS Roman (0-0-0)\n"
            "No 'kcs#' resource, generating simple 1-bit mask\n");
  EXPECT_FALSE(FileExists(folder.File("Plain.icns")));
  EXPECT_EQ(kolmtest::ReadFile(folder.File("Colour.icns")), simple);
}

// Counts that run past the resource: the keyboard is reported and skipped.
TEST(KchrExport, ShortResourcesAreSkipped) {
  Bytes tooManyTables = USExtended().Bytes();
  tooManyTables.resize(1024);
  tooManyTables[258] = 0;
  tooManyTables[259] = 200;
  KchrData manyCompletors = USExtended();
  Bytes completors = manyCompletors.Bytes();
  completors[260 + 256 + 2 + 2] = 0x40;  // the first record's completor count
  const struct {
    const char* what;
    std::vector<ResourceSpec> specs;
    std::string message;
  } cases[] = {
      {"200 tables", {{kolm::tag::KCHR, 0, "K", tooManyTables}},
       "KCHR K (ID = 0) is damaged: 200 tables need 25862 bytes, the resource has 1024; skipped\n"},
      {"completor count", {{kolm::tag::KCHR, 0, "K", completors}},
       "KCHR K (ID = 0) is damaged: dead-key record 0 with 16385 completors runs past the "
       "resource's 526 bytes; skipped\n"},
      {"itlk count",
       {{kolm::tag::KCHR, 0, "K", USExtended().Bytes()}, {kolm::tag::itlk, 0, "", {0, 2, 0, 4}}},
       "KCHR K (ID = 0) is damaged: 'itlk' of 2 entries needs 18 bytes, the resource has 4; "
       "skipped\n"},
  };
  for (const auto& c : cases) {
    kolmtest::ScratchDir folder;
    const Exported run = Export({Keyboards(folder, c.specs)});
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.out, c.message) << c.what;
    EXPECT_FALSE(FileExists(folder.File("K.keylayout"))) << c.what;
  }
}

}  // namespace
