// uchrcompile: the command line, the checks of the element tree with their messages, the bytes
// of the 'uchr' data, and documents that try to make the parser do more than read them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "KeyboardXmlReader.h"
#include "RunProgram.h"
#include "TestSupport.h"
#include "UchrCompiler.h"
#include "UchrElements.h"
#include "UchrReader.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Compiled {
  int status;
  std::string errors;
  Bytes data;
};

Compiled Compile(const std::string& text) {
  std::ostringstream errors;
  uchr::CompiledLayout result;
  const int status = uchr::CompileKeyboardLayout(text, errors, result);
  return {status, errors.str(), result.data};
}

// The parts of a small keyboard, each replaceable by a test.
struct Keyboard {
  std::string attributes = R"(group="0" id="5" name="Test")";
  std::string layouts = R"(<layouts><layout first="0" last="0" modifiers="m" mapSet="s"/></layouts>)";
  std::string modifierMaps =
      R"(<modifierMap id="m" defaultIndex="0"><keyMapSelect mapIndex="0"><modifier keys=""/></keyMapSelect></modifierMap>)";
  std::string keyMaps = R"(<keyMap index="0"><key code="0" output="a"/></keyMap>)";
  std::string rest;  // actions and terminators

  std::string Text() const {
    return "<?xml version=\"1.1\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE keyboard SYSTEM \"file://localhost/System/Library/DTDs/KeyboardLayout.dtd\">\n"
           "<keyboard " + attributes + ">\n" + layouts + "\n" + modifierMaps +
           "\n<keyMapSet id=\"s\">" + keyMaps + "</keyMapSet>\n" + rest + "</keyboard>\n";
  }
};

Keyboard WithKeyMaps(std::string keyMaps, std::string rest = "") {
  Keyboard keyboard;
  keyboard.keyMaps = std::move(keyMaps);
  keyboard.rest = std::move(rest);
  return keyboard;
}

uint32_t Get16(const Bytes& data, size_t offset) {
  return (data.at(offset) << 8) | data.at(offset + 1);
}

uint32_t Get32(const Bytes& data, size_t offset) {
  return (Get16(data, offset) << 16) | Get16(data, offset + 2);
}

// Actions whose highest state is `highest`: one numbered state reached by a key.
std::string StateUpTo(int highest) {
  return R"(<actions><action id="d"><when state="none" next=")" + std::to_string(highest) +
         R"("/></action></actions>)";
}

const std::string kUsage =
    "Usage: uchrcompile [-h] file\nCompiles XML keyboard \"file\" to standard output\n"
    "Options:\n\t-h\tproduce this message and exit\n";

TEST(UchrCompile, CommandLine) {
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string errors;
  } cases[] = {
      // The usage goes to standard output only when asked for; after a mistake it goes with the
      // error to standard error, never where the data was to go.
      {{}, 1, "", kUsage},
      {{"-h"}, 0, kUsage, ""},
      {{"-x"}, 1, "", "uchr XML compiler: Unknown option \"-x\"\n" + kUsage},
      {{"--"}, 1, "", kUsage},
      {{"-h", "file"}, 0, kUsage, ""},
      // A second file is not left unread without a word: nothing is compiled.
      {{kolmtest::DataPath("keyboards/Golden.keylayout"), "second.keylayout"}, 1, "",
       "uchr XML compiler: Only one file is compiled at a time: \"second.keylayout\" is not "
       "read\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words{"/usr/bin/uchrcompile"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    std::ostringstream out, errors;
    Bytes data;
    EXPECT_EQ(uchr::RunUchrCompile(static_cast<int>(argv.size()), argv.data(), out, errors, data),
              c.status)
        << words.size();
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(errors.str(), c.errors);
    EXPECT_TRUE(data.empty());
  }
}

TEST(UchrCompile, RefusedDocumentsSayWhy) {
  Keyboard layoutNotEmpty;
  layoutNotEmpty.layouts =
      R"(<layouts><layout first="0" last="0" modifiers="m" mapSet="s"></layout></layouts>)";
  Keyboard noBaseIndex = WithKeyMaps(
      R"(<keyMap index="0"><key code="0" output="a"/></keyMap><keyMap index="1" baseMapSet="s"/>)");
  noBaseIndex.keyMaps.replace(noBaseIndex.keyMaps.find("/>", 50), 2, "></keyMap>");
  Keyboard mapIndex256;
  mapIndex256.modifierMaps =
      R"(<modifierMap id="m" defaultIndex="0"><keyMapSelect mapIndex="256"><modifier keys=""/></keyMapSelect></modifierMap>)";
  Keyboard anyShiftCaps;
  anyShiftCaps.modifierMaps =
      R"(<modifierMap id="m" defaultIndex="0"><keyMapSelect mapIndex="0"><modifier keys="anyShift caps? bogus"/></keyMapSelect></modifierMap>)";
  Keyboard mapIndex255 = mapIndex256;
  mapIndex255.modifierMaps.replace(mapIndex255.modifierMaps.find("256"), 3, "255");
  Keyboard unknownLayoutAttribute;
  unknownLayoutAttribute.layouts =
      R"(<layouts><layout colour="red" first="0" last="0" modifiers="m" mapSet="s"/></layouts>)";
  Keyboard unknownAttribute;
  unknownAttribute.attributes += R"( colour="red")";
  Keyboard noName;
  noName.attributes = R"(group="0" id="5")";

  std::string manySequences;
  for (int k = 0; k < 20000; ++k) {
    manySequences += "<key code=\"" + std::to_string(k) + "\" output=\"" +
                     std::to_string(100 + k) + "\"/>";
  }

  const struct {
    const char* what;
    std::string text;
    std::string message;
  } cases[] = {
      {"layout with an end tag", layoutNotEmpty.Text(), "layout element must be empty\n"},
      {"no keyboard", "<?xml version=\"1.0\"?>\n<layouts/>\n", "Unexpected tag \"layouts\" in XML file\n"},
      {"key with output and action",
       WithKeyMaps(R"(<keyMap index="0"><key code="0" output="a" action="x"/></keyMap>)").Text(),
       "key has both output and action attributes\n"},
      {"baseMapSet without baseIndex", noBaseIndex.Text(),
       "baseKeyMap and baseIndex attributes must appear together\n"},
      {"gap in the keyMap indices",
       WithKeyMaps(R"(<keyMap index="0"><key code="0" output="a"/></keyMap><keyMap index="2"><key code="0" output="b"/></keyMap>)")
           .Text(),
       "keyMapSet: gap in table numbers\n"},
      {"highest state 65,536",
       WithKeyMaps(R"(<keyMap index="0"><key code="0" action="d"/></keyMap>)", StateUpTo(65536)).Text(),
       "Highest state number referenced (65536) exceeds implementation limit of 65,535\n"},
      // The first problem ends the compile: no element's own checks repeat a failed attribute.
      {"mapIndex 256", mapIndex256.Text(),
       "mapIndex \"256\" on keyMapSelect element is outside 0 to 254\n"},
      {"mapIndex 255", mapIndex255.Text(),
       "mapIndex \"255\" on keyMapSelect element is outside 0 to 254\n"},
      {"key code -1", WithKeyMaps(R"(<keyMap index="0"><key code="-1" output="a"/></keyMap>)").Text(),
       "code \"-1\" on key element is outside 0 to 32767\n"},
      {"key code 40000", WithKeyMaps(R"(<keyMap index="0"><key code="40000" output="a"/></keyMap>)").Text(),
       "code \"40000\" on key element is outside 0 to 32767\n"},
      {"keyMap index 300", WithKeyMaps(R"(<keyMap index="300"><key code="0" output="a"/></keyMap>)").Text(),
       "index \"300\" on keyMap element is outside 0 to 254\n"},
      {"keyMap index 255", WithKeyMaps(R"(<keyMap index="255"><key code="0" output="a"/></keyMap>)").Text(),
       "index \"255\" on keyMap element is outside 0 to 254\n"},
      {"unknown layout attribute", unknownLayoutAttribute.Text(),
       "Unknown attribute \"colour\" on layout element\n"},
      // Checks an element makes of itself together each report.
      {"key with neither code nor output",
       WithKeyMaps(R"(<keyMap index="0"><key/></keyMap>)").Text(),
       "key has neither output nor action\nNo virtual key code specified for key\n"},
      {"20,000 sequences", WithKeyMaps("<keyMap index=\"0\">" + manySequences + "</keyMap>").Text(),
       "Output sequences too long: offset 218406 in the sequence index exceeds 65,535\n"},
      // The column counts the line as written, before its "&" were escaped.
      {"malformed XML", "<?xml version=\"1.0\"?>\n<keyboard a=\"&#x41;&amp;\" b=1>\n",
       "XML parse error (39) AttValue: \" or ' expected on line 2, character 29\n"},
      {"illegal modifier name", anyShiftCaps.Text(),
       "Illegal modifier \"bogus\" in modifier element\n"},
      {"unknown keyboard attribute", unknownAttribute.Text(),
       "Unknown attribute \"colour\" on keyboard element\n"},
      {"keyboard without a name", noName.Text(), "keyboard element missing required attribute\n"},
      {"a next state of 0",
       WithKeyMaps(R"(<keyMap index="0"><key code="0" action="d"/></keyMap>)",
                   R"(<actions><action id="d"><when state="none" output="x"/><when state="1" next="0"/></action></actions>)")
           .Text(),
       "Reference to undefined next state \"0\"\n"},
      {"overlapping ranges",
       WithKeyMaps(R"(<keyMap index="0"><key code="0" action="d"/></keyMap>)",
                   R"(<actions><action id="d"><when state="none" output="x"/><when state="1" through="5" output="y"/><when state="4" output="z"/></action></actions>)")
           .Text(),
       "Duplicate or overlapping when states for action \"d\"\n"},
      {"numbered state, named next",
       WithKeyMaps(R"(<keyMap index="0"><key code="0" action="d"/></keyMap>)",
                   R"(<actions><action id="d"><when state="none" next="dead"/><when state="3" next="dead"/></action></actions>)")
           .Text(),
       "when element specifying range must have numeric next state\n"},
      {"undefined action",
       WithKeyMaps(R"(<keyMap index="0"><key code="0" action="nowhere"/></keyMap>)").Text(),
       "Reference to undefined action \"nowhere\"\n"},
  };
  for (const auto& c : cases) {
    const Compiled compiled = Compile(c.text);
    EXPECT_EQ(compiled.status, uchr::kFailed) << c.what;
    std::string expected;
    for (size_t start = 0, end; (end = c.message.find('\n', start)) != std::string::npos;
         start = end + 1) {
      expected += "uchr XML compiler: " + c.message.substr(start, end + 1 - start);
    }
    EXPECT_EQ(compiled.errors, expected) << c.what;
    EXPECT_TRUE(compiled.data.empty()) << c.what;
  }
}

// A relative keyMap whose base is relative too takes a key from the nearest keyMap of the chain
// that has it, also across keyMapSets, and its set's key table is as long as the chain needs. A
// chain that comes back to itself is refused, naming each keyMap of it.
TEST(UchrCompile, ChainedRelativeKeyMaps) {
  Keyboard chained = WithKeyMaps(
      R"(<keyMap index="0"><key code="0" output="a"/><key code="1" output="b"/><key code="5" output="f"/></keyMap>)"
      R"(<keyMap index="1" baseMapSet="s" baseIndex="0"><key code="0" output="A"/></keyMap>)"
      R"(<keyMap index="2" baseMapSet="s" baseIndex="1"><key code="2" output="C"/></keyMap>)",
      R"(<keyMapSet id="t"><keyMap index="0" baseMapSet="s" baseIndex="2"></keyMap></keyMapSet>)");
  chained.layouts =
      R"(<layouts><layout first="0" last="0" modifiers="m" mapSet="s"/><layout first="1" last="1" modifiers="m" mapSet="t"/></layouts>)";
  const Compiled compiled = Compile(chained.Text());
  ASSERT_EQ(compiled.status, 0) << compiled.errors;
  const kolmtest::UchrReader s(compiled.data), t(compiled.data, 1);
  const struct {
    const kolmtest::UchrReader& reader;
    uint32_t keyMap;
    std::u16string keys;  // what codes 0 to 5 type, '-' for nothing
  } cases[] = {{s, 1, u"Ab---f"}, {s, 2, u"AbC--f"}, {t, 0, u"AbC--f"}};
  for (const auto& c : cases) {
    std::u16string typed;
    for (unsigned code = 0; code <= 5; ++code) {
      const uint16_t entry = c.reader.KeyEntry(c.keyMap, code);
      typed += entry == 0xFFFF ? u'-' : static_cast<char16_t>(entry);
    }
    EXPECT_EQ(typed, c.keys) << c.keyMap;
  }

  const struct {
    const char* what;
    std::string keyMaps;
    std::string message;
  } cycles[] = {
      {"itself",
       R"(<keyMap index="0"><key code="0" output="a"/></keyMap><keyMap index="1" baseMapSet="s" baseIndex="1"><key code="0" output="b"/></keyMap>)",
       R"(keyMapSet "s" keyMap 1 -> keyMapSet "s" keyMap 1)"},
      {"two",
       R"(<keyMap index="0" baseMapSet="s" baseIndex="2"><key code="0" output="a"/></keyMap>)"
       R"(<keyMap index="1" baseMapSet="s" baseIndex="0"><key code="0" output="b"/></keyMap>)"
       R"(<keyMap index="2" baseMapSet="s" baseIndex="1"><key code="0" output="c"/></keyMap>)",
       R"(keyMapSet "s" keyMap 0 -> keyMapSet "s" keyMap 2 -> keyMapSet "s" keyMap 1 -> keyMapSet "s" keyMap 0)"},
      {"a chain into a cycle",
       R"(<keyMap index="0" baseMapSet="s" baseIndex="1"><key code="0" output="a"/></keyMap>)"
       R"(<keyMap index="1" baseMapSet="s" baseIndex="2"><key code="0" output="b"/></keyMap>)"
       R"(<keyMap index="2" baseMapSet="s" baseIndex="1"><key code="0" output="c"/></keyMap>)",
       R"(keyMapSet "s" keyMap 0 -> keyMapSet "s" keyMap 1 -> keyMapSet "s" keyMap 2 -> keyMapSet "s" keyMap 1)"},
  };
  for (const auto& c : cycles) {
    const Compiled refused = Compile(WithKeyMaps(c.keyMaps).Text());
    EXPECT_EQ(refused.status, uchr::kFailed) << c.what;
    EXPECT_EQ(refused.errors, "uchr XML compiler: Relative keyMaps take their keys from each "
                              "other in a cycle: " + c.message + "\n")
        << c.what;
    EXPECT_TRUE(refused.data.empty()) << c.what;
  }
}

const std::string kProgram = std::string(KOLM_BINARY_DIR) + "/uchrcompile/uchrcompile";

// Values that are not whole numbers of their attribute's range, numbers that name nothing, and
// files that hold no document: the program says which element, value and file, exits with a
// failure, and writes nothing to the file its standard output was opened on.
TEST(UchrCompile, BadValuesAreRefusedAndNothingIsWritten) {
  const auto withAttributes = [](const std::string& extra) {
    Keyboard keyboard;
    keyboard.attributes += " " + extra;
    return keyboard.Text();
  };
  const auto withModifierMap = [](const std::string& defaultIndex, const std::string& mapIndex) {
    Keyboard keyboard;
    keyboard.modifierMaps = R"(<modifierMap id="m" defaultIndex=")" + defaultIndex +
                            R"("><keyMapSelect mapIndex=")" + mapIndex +
                            R"("><modifier keys="shift"/></keyMapSelect></modifierMap>)";
    return keyboard.Text();
  };
  const auto withWhen = [](const std::string& attributes) {
    return WithKeyMaps(R"(<keyMap index="0"><key code="0" action="r"/></keyMap>)",
                       R"(<actions><action id="r"><when state="none" output="r"/><when )" +
                           attributes + "/></action></actions>")
        .Text();
  };
  Keyboard relative = WithKeyMaps(
      R"(<keyMap index="0"><key code="0" output="a"/></keyMap><keyMap index="1" baseMapSet="s" baseIndex="-1"></keyMap>)");
  Keyboard twoUnits = WithKeyMaps(R"(<keyMap index="0"><key code="0" output="ab"/></keyMap>)");
  twoUnits.attributes += R"( maxout="1")";
  Keyboard firstEmpty;
  firstEmpty.layouts = R"(<layouts><layout first="" last="0" modifiers="m" mapSet="s"/></layouts>)";

  kolmtest::ScratchDir folder;
  const struct {
    const char* what;
    std::string text;  // the document; none for the runs that name files of their own
    std::vector<std::string> args;
    int status;
    std::string errors;
  } cases[] = {
      {"maxout 2x", withAttributes(R"(maxout="2x")"), {}, 255,
       "maxout \"2x\" on keyboard element is not a whole decimal number\n"},
      {"maxout below the longest output", twoUnits.Text(), {}, 255,
       "maxout \"1\" on keyboard element is less than 2, the length of the longest output\n"},
      {"code 12abc", WithKeyMaps(R"(<keyMap index="0"><key code="12abc" output="a"/></keyMap>)").Text(),
       {}, 255, "code \"12abc\" on key element is not a whole decimal number\n"},
      {"empty first", firstEmpty.Text(), {}, 255,
       "first \"\" on layout element is not a whole decimal number\n"},
      {"defaultIndex 255", withModifierMap("255", "0"), {}, 255,
       "defaultIndex \"255\" on modifierMap element is outside 0 to 254\n"},
      {"baseIndex -1", relative.Text(), {}, 255,
       "baseIndex \"-1\" on keyMap element is outside 0 to 254\n"},
      {"multiplier -1", withWhen(R"(state="1" through="2" multiplier="-1" output="x")"), {}, 255,
       "multiplier \"-1\" on when element is outside 0 to 2147483647\n"},
      {"through 3.5", withWhen(R"(state="1" through="3.5" output="x")"), {}, 255,
       "through \"3.5\" on when element is not a whole decimal number\n"},
      {"mapIndex without its keyMap", withModifierMap("0", "1"), {}, 255,
       "keyMapSelect mapIndex 1 in modifierMap \"m\" has no keyMap in keyMapSet \"s\", whose "
       "keyMaps are 0 to 0\n"},
      {"defaultIndex without its keyMap", withModifierMap("3", "0"), {}, 255,
       "defaultIndex 3 of modifierMap \"m\" has no keyMap in keyMapSet \"s\", whose keyMaps are 0 "
       "to 0\n"},
      {"range output past U+FFFD", withWhen(R"(state="1" through="3" output="&#xFFFC;")"), {},
       255,
       "when entry for states 1 through 3 with output U+FFFC reaches U+FFFE: a range's outputs "
       "stay below U+FFFE\n"},
      {"empty file", "", {}, 255, "\"k.keylayout\" is empty: a keyboard-layout file holds a "
                                  "keyboard element\n"},
      {"blank file", " \n\t\n", {}, 255, "\"k.keylayout\" is empty: a keyboard-layout file holds "
                                         "a keyboard element\n"},
      {"folder", {}, {"sub"}, 255, "\"sub\" is a folder, not a keyboard-layout file\n"},
      {"missing file", {}, {"none.keylayout"}, 255,
       "Cannot read file \"none.keylayout\": No such file or directory\n"},
      {"unknown option", Keyboard().Text(), {"-z", "k.keylayout"}, 1,
       "Unknown option \"-z\"\n" + kUsage},
  };
  ASSERT_EQ(mkdir(folder.File("sub").c_str(), 0755), 0);
  const Bytes old{'o', 'l', 'd', '\n'};
  for (const auto& c : cases) {
    ASSERT_TRUE(kolmtest::WriteFile(folder.File("k.keylayout"), Bytes(c.text.begin(), c.text.end())));
    ASSERT_TRUE(kolmtest::WriteFile(folder.File("out.uchr"), old));
    std::vector<std::string> args{"-c", "exec \"$0\" \"$@\" 1<>out.uchr", kProgram};
    if (c.args.empty()) {
      args.push_back("k.keylayout");
    } else {
      args.insert(args.end(), c.args.begin(), c.args.end());
    }
    const kolmtest::RunResult run = kolmtest::RunProgram("/bin/sh", args, {.folder = folder.path()});
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_EQ(run.err, "uchr XML compiler: " + c.errors) << c.what;
    EXPECT_EQ(kolmtest::ReadFile(folder.File("out.uchr")), old) << c.what;
  }
  // The same road writes the data of a sound document.
  const std::string sound = Keyboard().Text();
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("k.keylayout"), Bytes(sound.begin(), sound.end())));
  const kolmtest::RunResult run = kolmtest::RunProgram(
      "/bin/sh", {"-c", "exec \"$0\" \"$@\" 1<>out.uchr", kProgram, "k.keylayout"},
      {.folder = folder.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(kolmtest::ReadFile(folder.File("out.uchr")), Compile(sound).data);
}

// A range entry's output moves with the state as its next state does: the reader adds
// (state - first state) x multiplier to the stored value, also when that value is a sequence
// index. Outputs that would read as sequence indices (U+8000 and up, once the keyboard has
// sequences) must still come out as the characters the range reaches.
TEST(UchrCompile, RangeOutputsFollowTheUchrRule) {
  const struct {
    const char* what;
    bool sequences;  // the keyboard has multi-character outputs
    std::string when;
    std::vector<std::u16string> outputs;  // in states 1, 2, 3
    std::vector<uint32_t> next;
  } cases[] = {
      {"U+8000 beside sequences", true, R"(output="&#x8000;")", {u"\x8000", u"\x8001", u"\x8002"},
       {0, 0, 0}},
      {"U+8000 alone", false, R"(output="&#x8000;")", {u"\x8000", u"\x8001", u"\x8002"}, {0, 0, 0}},
      {"multiplier 2 with next states", true, R"(output="&#x8000;" multiplier="2" next="10")",
       {u"\x8000", u"\x8002", u"\x8004"}, {10, 12, 14}},
      {"from U+7FFF up", true, R"(output="&#x7FFF;")", {u"\x7FFF", u"\x8000", u"\x8001"}, {0, 0, 0}},
      {"letters", true, R"(output="a")", {u"a", u"b", u"c"}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const std::string keys = c.sequences ? R"(<key code="1" output="ab"/><key code="2" output="cd"/>)" : "";
    const Compiled compiled = Compile(
        WithKeyMaps(R"(<keyMap index="0"><key code="0" action="r"/>)" + keys + "</keyMap>",
                    R"(<actions><action id="r"><when state="none" output="r"/><when state="1" through="3" )" +
                        c.when + "/></action></actions>")
            .Text());
    ASSERT_EQ(compiled.status, 0) << c.what << compiled.errors;
    const kolmtest::UchrReader reader(compiled.data);
    if (c.sequences) {
      EXPECT_EQ(reader.KeyText(0, 1), u"ab") << c.what;
    }
    for (uint32_t state = 1; state <= 3; ++state) {
      const auto [text, next] = reader.ActionText(0, state);
      EXPECT_EQ(text, c.outputs[state - 1]) << c.what << ", state " << state;
      EXPECT_EQ(next, c.next[state - 1]) << c.what << ", state " << state;
    }
  }
}

// A well-formed document always has one top-level element, so "no keyboard" shows only on a tree
// without elements.
TEST(UchrCompile, TreeWithoutKeyboard) {
  std::ostringstream errors;
  uchr::Uchr document(errors);
  EXPECT_EQ(document.Compile(uchr::XmlNode{}), uchr::kFailed);
  EXPECT_EQ(errors.str(), "uchr XML compiler: No keyboard defined in XML file\n");
}

TEST(UchrCompile, AcceptedLimits) {
  // Highest state 65,535; a named state beside numbered ones; "a12" is a name, never state 12.
  const Compiled highest = Compile(
      WithKeyMaps(R"(<keyMap index="0"><key code="0" action="d"/></keyMap>)", StateUpTo(65535))
          .Text());
  EXPECT_EQ(highest.status, 0) << highest.errors;
  const Compiled named = Compile(
      WithKeyMaps(R"(<keyMap index="0"><key code="0" action="d"/><key code="1" action="e"/></keyMap>)",
                  R"(<actions><action id="d"><when state="none" next="a12"/><when state="a12" output="x"/></action>)"
                  R"(<action id="e"><when state="none" next="12"/><when state="12" output="y"/></action></actions>)")
          .Text());
  ASSERT_EQ(named.status, 0) << named.errors;
  // States 12 and then a12 (13): the records' first entries hold those numbers.
  const uint32_t records = Get32(named.data, 12 + 16);
  const uint32_t d = Get32(named.data, records + 4), e = Get32(named.data, records + 8);
  EXPECT_EQ(Get16(named.data, d + 2), 13u);  // d's next state
  EXPECT_EQ(Get16(named.data, d + 8), 13u);
  EXPECT_EQ(Get16(named.data, e + 2), 12u);
}

TEST(UchrCompile, HeaderAndModifierTable) {
  const Compiled minimal = Compile(Keyboard().Text());
  ASSERT_EQ(minimal.status, 0) << minimal.errors;
  const Bytes start{0x10, 0x02, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0x01};
  EXPECT_EQ(Bytes(minimal.data.begin(), minimal.data.begin() + 12), start);
  // No dead keys, no terminators, single characters: the last three entry offsets are 0.
  EXPECT_EQ(Get32(minimal.data, 12 + 16), 0u);
  EXPECT_EQ(Get32(minimal.data, 12 + 20), 0u);
  EXPECT_EQ(Get32(minimal.data, 12 + 24), 0u);

  Keyboard twoLayouts;
  twoLayouts.attributes += R"( maxout="3")";
  twoLayouts.layouts =
      R"(<layouts><layout first="0" last="0" modifiers="m" mapSet="s"/><layout first="1" last="9" modifiers="m" mapSet="s"/></layouts>)";
  const Compiled withMaxout = Compile(twoLayouts.Text());
  ASSERT_EQ(withMaxout.status, 0) << withMaxout.errors;
  EXPECT_EQ(Get32(withMaxout.data, 4), 0x44u);
  EXPECT_EQ(Get16(withMaxout.data, 0x44), 0x2001u);
  EXPECT_EQ(Get32(withMaxout.data, 0x48), 3u);

  Keyboard anyOption;
  anyOption.modifierMaps =
      R"(<modifierMap id="m" defaultIndex="0"><keyMapSelect mapIndex="1"><modifier keys="anyOption"/></keyMapSelect></modifierMap>)";
  anyOption.keyMaps += R"(<keyMap index="1"><key code="0" output="b"/></keyMap>)";
  const Compiled option = Compile(anyOption.Text());
  ASSERT_EQ(option.status, 0) << option.errors;
  const uint32_t map = Get32(option.data, 12 + 8);
  ASSERT_EQ(Get32(option.data, map + 4), 0x49u);
  for (uint32_t c = 0; c < 0x49; ++c) {
    const bool claimed = c == 0x08 || c == 0x40 || c == 0x48;
    EXPECT_EQ(option.data.at(map + 8 + c), claimed ? 1 : 0) << c;
  }

  // anyShift with an optional caps lock: both shift keys in any mix, caps up or down.
  Keyboard shiftCaps;
  shiftCaps.modifierMaps =
      R"(<modifierMap id="m" defaultIndex="0"><keyMapSelect mapIndex="1"><modifier keys="anyShift caps?"/></keyMapSelect></modifierMap>)";
  shiftCaps.keyMaps = anyOption.keyMaps;
  const Compiled shift = Compile(shiftCaps.Text());
  ASSERT_EQ(shift.status, 0) << shift.errors;
  const uint32_t shiftMap = Get32(shift.data, 12 + 8);
  ASSERT_EQ(Get32(shift.data, shiftMap + 4), 0x27u);
  for (uint32_t c = 0; c < 0x27; ++c) {
    const bool claimed = (c & ~0x26u) == 0 && (c & 0x22u) != 0;
    EXPECT_EQ(shift.data.at(shiftMap + 8 + c), claimed ? 1 : 0) << c;
  }
}

TEST(UchrCompile, AttributeValuesDecodeAsXml) {
  // The escapes every XML document has, and character references to any code point, including
  // the control characters and lone surrogates that XML itself does not allow.
  const struct {
    std::string written;
    std::u16string units;
  } decoded[] = {
      {"&amp;", u"&"},       {"&lt;", u"<"},       {"&gt;", u">"},
      {"&quot;", u"\""},     {"&apos;", u"'"},     {"x&amp;y", u"x&y"},
      {"&amp;amp;", u"&amp;"}, {"&#x1F600;", u"\xD83D\xDE00"}, {"a&#65;&#x4a;&#x4A;", u"aAJJ"},
      {"&#x0008;", u"\x0008"}, {"&#0;", std::u16string(1, u'\0')}, {"&#xd800;", u"\xD800"},
      {"&#x10FFFF;", u"\xDBFF\xDFFF"}, {"\xC3\xA9>", u"\xE9>"},
  };
  for (const auto& c : decoded) {
    std::string value, reference;
    ASSERT_EQ(uchr::DecodeAttributeValue(c.written, value, reference),
              uchr::ValueDecoding::kDecoded)
        << c.written;
    EXPECT_EQ(uchr::OutputUnits(value), c.units) << c.written;
  }

  // A reference that names no character, or an entity, ends the compile with its line.
  const auto withOutput = [](const std::string& output, const std::string& doctype = "") {
    std::string text =
        WithKeyMaps(R"(<keyMap index="0"><key code="0" output=")" + output + R"("/></keyMap>)")
            .Text();
    if (!doctype.empty()) {
      const size_t start = text.find("<!DOCTYPE");
      text.replace(start, text.find('\n', start) - start, doctype);
    }
    return text;
  };
  Keyboard entityName;
  entityName.attributes = R"(group="0" id="5" name="caf&eacute;")";
  const struct {
    const char* what;
    std::string text;
    std::string message;
  } refused[] = {
      {"no digits", withOutput("&#xZZ;"),
       "Reference \"&#xZZ;\" in attribute \"output\" on line 6 names no character\n"},
      {"beyond U+10FFFF", withOutput("&#x110000;"),
       "Reference \"&#x110000;\" in attribute \"output\" on line 6 names no character\n"},
      {"capital X", withOutput("&#X41;"),
       "Reference \"&#X41;\" in attribute \"output\" on line 6 names no character\n"},
      {"no ';'", withOutput("AT&T"),
       "Reference \"&T\" in attribute \"output\" on line 6 names no character\n"},
      {"a lone '&'", withOutput("a & b;"),
       "Reference \"&\" in attribute \"output\" on line 6 names no character\n"},
      {"internal entity", withOutput("&e;", R"(<!DOCTYPE keyboard [<!ENTITY e "x">]>)"),
       "Entity \"e\" in the document is not read: no entity is expanded\n"},
      {"external entity",
       withOutput("&x;", R"(<!DOCTYPE keyboard [<!ENTITY x SYSTEM "file:///etc/hostname">]>)"),
       "Entity \"x\" in the document is not read: no entity is expanded\n"},
      {"undeclared entity in a name", entityName.Text(),
       "Entity \"eacute\" in the document is not read: no entity is expanded\n"},
  };
  for (const auto& c : refused) {
    const Compiled compiled = Compile(c.text);
    EXPECT_EQ(compiled.status, uchr::kFailed) << c.what;
    EXPECT_EQ(compiled.errors, "uchr XML compiler: " + c.message) << c.what;
    EXPECT_TRUE(compiled.data.empty()) << c.what;
  }

  // Escaped ids match however they are written; the keyboard's name is decoded too.
  Keyboard escaped = WithKeyMaps(
      R"(<keyMap index="0"><key code="0" output="&amp;"/><key code="1" output="x&lt;y"/><key code="2" action="&#x26;"/></keyMap>)",
      R"(<actions><action id="&amp;"><when state="none" output="&quot;"/></action></actions>)");
  escaped.attributes = R"(group="0" id="5" name="A&amp;B")";
  uchr::CompiledLayout layout;
  std::ostringstream errors;
  ASSERT_EQ(uchr::CompileKeyboardLayout(escaped.Text(), errors, layout), 0) << errors.str();
  EXPECT_EQ(layout.name, "A&B");
  const Bytes& data = layout.data;
  const uint32_t keys = Get32(data, Get32(data, 12 + 12) + 8);
  EXPECT_EQ(Get16(data, keys), 0x0026u);
  EXPECT_EQ(Get16(data, keys + 2), 0x8000u);  // sequence 0: x < y
  EXPECT_EQ(Get16(data, keys + 4), 0x4000u);  // action 0
  const uint32_t sequences = Get32(data, 12 + 24);
  const uint32_t first = sequences + Get16(data, sequences + 4);
  EXPECT_EQ(Get16(data, first), u'x');
  EXPECT_EQ(Get16(data, first + 2), u'<');
  EXPECT_EQ(Get16(data, first + 4), u'y');
  EXPECT_EQ(Get16(data, Get32(data, Get32(data, 12 + 16) + 4)), u'"');
}

TEST(UchrCompile, OutputsAndSequences) {
  // A key's U+4E00 is a sequence of one; the same character in a when is written as it is.
  const Compiled compiled = Compile(
      WithKeyMaps(R"(<keyMap index="0"><key code="0" output="&#x4E00;"/><key code="1" action="d"/><key code="2" output=""/></keyMap>)",
                  R"(<actions><action id="d"><when state="none" output="&#x4E00;"/></action></actions>)")
          .Text());
  ASSERT_EQ(compiled.status, 0) << compiled.errors;
  const Bytes& data = compiled.data;
  const uint32_t set = Get32(data, 12 + 12);
  const uint32_t keys = Get32(data, set + 8);
  EXPECT_EQ(Get16(data, keys), 0x8000u);
  EXPECT_EQ(Get16(data, keys + 2), 0x4000u);
  EXPECT_EQ(Get16(data, keys + 4), 0xFFFFu);
  // An action exists though no state does: its record is written.
  const uint32_t records = Get32(data, 12 + 16);
  ASSERT_NE(records, 0u);
  EXPECT_EQ(Get16(data, records), 0x5001u);
  EXPECT_EQ(Get16(data, Get32(data, records + 4)), 0x4E00u);

  // More sequences than the gap below the lowest literal character above 0x8000: every such
  // character becomes a sequence, so none reads as a sequence index.
  std::string many = R"(<keyMap index="0"><key code="0" output="&#x8002;"/>)";
  for (int k = 1; k <= 3; ++k) {
    many += "<key code=\"" + std::to_string(k) + "\" output=\"x" + std::to_string(k) + "\"/>";
  }
  const Compiled high = Compile(WithKeyMaps(many + "</keyMap>").Text());
  ASSERT_EQ(high.status, 0) << high.errors;
  const uint32_t highKeys = Get32(high.data, Get32(high.data, 12 + 12) + 8);
  EXPECT_EQ(Get16(high.data, highKeys), 0x8000u);
  EXPECT_EQ(Get16(high.data, highKeys + 6), 0x8003u);
}

// tests/data/keyboards/Golden.keylayout: a keyboard with a dead key, a terminator, a relative
// keyMap and a four-unit output, and every byte of its data.
std::string GoldenKeyboard() {
  const Bytes bytes = kolmtest::ReadFile(kolmtest::DataPath("keyboards/Golden.keylayout"));
  return std::string(bytes.begin(), bytes.end());
}

TEST(UchrCompile, GoldenBytes) {
  const Bytes expected{
      // header: format 0x1002, version 0x0100, feature information at 12 + 28 = 40, 1 entry
      0x10, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x01,
      // keyboard types 0-255; modifier map at 48, key-map set at 92, state records at 124,
      // terminators at 160, sequences at 168
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x30,
      0x00, 0x00, 0x00, 0x5C, 0x00, 0x00, 0x00, 0x7C, 0x00, 0x00, 0x00, 0xA0,
      0x00, 0x00, 0x00, 0xA8,
      // 40: feature information 0x2001, maxout 4
      0x20, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04,
      // 48: modifier map 0x3001, default index 0, 35 combinations: shift (0x02), right shift
      // (0x20) and both (0x22) select keyMap 1
      0x30, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x23,
      0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      1, 0, 1, 0,  // 0x20..0x22, then one byte of padding
      // 92: key-map set 0x4001, 4 keys a table, 2 keyMaps at 108 and 116
      0x40, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x02,
      0x00, 0x00, 0x00, 0x6C, 0x00, 0x00, 0x00, 0x74,
      // 108: keyMap 0: 'a', action 0 (acute), sequence 0, action 1 (e)
      0x00, 0x61, 0x40, 0x00, 0x80, 0x00, 0x40, 0x01,
      // 116: keyMap 1, relative to keyMap 0: 'A', then keyMap 0's keys
      0x00, 0x41, 0x40, 0x00, 0x80, 0x00, 0x40, 0x01,
      // 124: state records 0x5001, 2 records at 136 and 148
      0x50, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x88, 0x00, 0x00, 0x00, 0x94,
      // 136: acute: no output in state 0, next state 1 ("dead"), 1 entry, terminal entries;
      // in state 1 it gives U+00B4
      0xFF, 0xFF, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0xB4,
      // 148: e: 'e' in state 0, stays in state 0; in state 1 it gives U+00E9
      0x00, 0x65, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0xE9,
      // 160: terminators 0x6001, 1 state: U+00B4, padding
      0x60, 0x01, 0x00, 0x01, 0x00, 0xB4, 0x00, 0x00,
      // 168: sequences 0x7001, 1 sequence from 8 to 16: U+1F600 as a surrogate pair, 'A', 'B'
      0x70, 0x01, 0x00, 0x01, 0x00, 0x08, 0x00, 0x10,
      0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x41, 0x00, 0x42};
  const Compiled compiled = Compile(GoldenKeyboard());
  ASSERT_EQ(compiled.status, 0) << compiled.errors;
  EXPECT_EQ(compiled.data, expected);

  // The program writes the same bytes to standard output and nothing else.
  const kolmtest::RunResult run =
      kolmtest::RunProgram(std::string(KOLM_BINARY_DIR) + "/uchrcompile/uchrcompile",
                           {kolmtest::DataPath("keyboards/Golden.keylayout")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Bytes(run.out.begin(), run.out.end()), expected);
}

TEST(UchrCompile, HostileDocumentsEndWithAMessage) {
  const std::string base = Keyboard().Text();
  const auto withDoctype = [&](const std::string& doctype, const std::string& content) {
    std::string text = base;
    const size_t start = text.find("<!DOCTYPE");
    text.replace(start, text.find('\n', start) - start, doctype);
    text.insert(text.find("<layouts>"), content);
    return text;
  };
  std::string laughs = "<!DOCTYPE keyboard [<!ENTITY a0 \"aaaaaaaaaa\">";
  for (int k = 1; k < 10; ++k) {
    laughs += "<!ENTITY a" + std::to_string(k) + " \"";
    for (int r = 0; r < 10; ++r) laughs += "&a" + std::to_string(k - 1) + ";";
    laughs += "\">";
  }
  laughs += "]>";
  std::string deep = "<keyboard group=\"0\" id=\"1\" name=\"d\">";
  for (int k = 0; k < 10000; ++k) deep += "<layouts>";
  for (int k = 0; k < 10000; ++k) deep += "</layouts>";
  deep += "</keyboard>";
  std::string big = base;
  big.replace(big.find("output=\"a\""), 10, "output=\"" + std::string(1 << 20, 'b') + "\"");

  const struct {
    const char* what;
    std::string text;
    std::string message;
  } cases[] = {
      {"entity expansion", withDoctype(laughs, "&a9;"), "XML parse error (89) Detected an entity reference loop"},
      {"external entity", withDoctype("<!DOCTYPE keyboard [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>", "&x;"),
       "Entity \"x\" in the document is not read: no entity is expanded\n"},
      {"10,000 levels", deep, "XML parse error (1) Excessive depth in document"},
      {"1 MB attribute", big, "Output sequences too long: offset 2097160"},
  };
  for (const auto& c : cases) {
    const Compiled compiled = Compile(c.text);
    EXPECT_EQ(compiled.status, uchr::kFailed) << c.what;
    EXPECT_EQ(compiled.errors.rfind("uchr XML compiler: " + c.message, 0), 0u)
        << c.what << ": " << compiled.errors;
    EXPECT_TRUE(compiled.data.empty()) << c.what;
  }
}

TEST(UchrCompile, ReaderDecodesValuesItself) {
  std::vector<uchr::EscapeInsertion> insertions;
  EXPECT_EQ(uchr::EscapeAttributeAmpersands(
                "<!-- a & b --><k o=\"&#x41;\" p='&'>&amp;<![CDATA[&]]></k>", &insertions),
            "<!-- a & b --><k o=\"&amp;#x41;\" p='&amp;'>&amp;<![CDATA[&]]></k>");
  EXPECT_EQ(insertions.size(), 2u);
  uchr::XmlParseFailure failure;
  const auto tree =
      uchr::ReadKeyboardDocument("<k o=\"&#x41;&amp;&#x1;\"><a/><b></b></k>", failure);
  ASSERT_NE(tree, nullptr);
  const uchr::XmlNode& k = *tree->children.at(0);
  EXPECT_EQ(k.attributes.at(0).second, "A&\x01");
  EXPECT_TRUE(k.children.at(0)->empty);
  EXPECT_FALSE(k.children.at(1)->empty);
}

}  // namespace
