// The TrueType instruction decoder: instruction texts, push and pop handling, counts, and the
// bounds of real programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KolmReader.h"
#include "PlatformStrings.h"
#include "TestSupport.h"

namespace {

// Runs the instruction decoder on short hand-written programs and on the programs found in the
// test fonts. Decode makes one decoder call and returns its text with the number of bytes used,
// while pushed values stay in the global gInstructionStack and gStackDepth. Successive calls
// within a test therefore act like one program, and the fixture empties the stack around each
// test. Counting uses the same stack, so it has to be reset between a counting pass and a decoding
// pass. For fonts, GlyphPrograms collects the programs with the help of Table and
// CompositeProgramStart.
struct Decoded {
  std::string text;
  uint32_t used;
};

Decoded Decode(std::vector<uint8_t> bytes, uint32_t options = 0) {
  KolmStr255 text{};
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t used = KolmDecodeInstructions(bytes.data(), uint32_t(bytes.size()), options, text, &usn);
  EXPECT_EQ(usn.code, 0);
  // The text is a Pascal string: byte 0 holds the length and the characters start at byte 1.
  return {std::string(reinterpret_cast<const char*>(text + 1), text[0]), used};
}

class Instructions : public ::testing::Test {
 protected:
  void SetUp() override { KolmResetStack(); }
  void TearDown() override { KolmResetStack(); }
};

TEST_F(Instructions, TableHoldsEveryRecordInOrder) {
  EXPECT_EQ(kolm::ByteView(gInstructionSet[0].name + 1, gInstructionSet[0].name[0]).size(), 5u);
  EXPECT_EQ(gInstructionSet[0].firstOpcode, 0xFFFF);
  EXPECT_EQ(gInstructionSet[127].firstOpcode, 0x100);
  // Records 0 and 127 have codes that no single byte can hold, so the loop compares only
  // neighbours among the records between them.
  for (int i = 2; i < 127; ++i) {
    // A record covers 2^bitCount opcodes. MDRP has five variable bits from 0xC0, so it ends at
    // 0xDF and the next record may start at 0xE0 or later; gaps are allowed, overlaps are not.
    uint32_t previousEnd =
        gInstructionSet[i - 1].firstOpcode + (1u << gInstructionSet[i - 1].bitCount);
    EXPECT_GE(gInstructionSet[i].firstOpcode, previousEnd) << i;
    EXPECT_EQ(std::string(gInstructionSet[i].argumentLetters).size(), gInstructionSet[i].popCount)
        << i;
  }
}

TEST_F(Instructions, TextsOfSingleOpcodes) {
  // The bracketed digits are the opcode's variable bits: 0xC5 - 0xC0 = 5 prints as 00101.
  struct Case {
    uint8_t opcode;
    uint32_t options;
    const char* text;
  } cases[] = {
      {0x2F, 0, "0x2F: MDAP[1] "},
      {0xC5, 0, "0xC5: MDRP[00101] "},
      {0x7B, 0, "0x7B: Error[] "},
      {0x00, 0, "0x00: SVTCA[0] "},
      {0x6E, 0, "0x6E: NROUND[10] "},
      {0xFF, 0, "0xFF: MIRP[11111] "},
      {0x8F, 4, "0x8F: ADJUST[0]  <tervald's secret instruction>"},
      {0x8A, 4, "0x8A: ROLL[]  <define opCode>"},
      {0x27, 4, "0x27: ALIGNPTS[]  <align relative point>"},
      {0x16, 4, "0x16: SCES[]  <set character elementS>"},
      {0x93, 4, "0x93: Error[]  <instruction code not found>"},
  };
  for (const Case& c : cases) {
    Decoded d = Decode({c.opcode}, c.options);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.used, 1u);
  }
}

TEST_F(Instructions, PushesFeedThePopsOfLaterInstructions) {
  Decoded push = Decode({0x40, 0x03, 0x01, 0x02, 0x03}, kKolmListPushedValues);
  EXPECT_EQ(push.used, 5u);
  // The instruction name and its opening bracket are absent because they come from a message list
  // that the program registers, and none is registered here.
  EXPECT_EQ(push.text, "0x40: 3] 1 2 3 ");
  EXPECT_EQ(gStackDepth, 3);
  // Values are listed from the deepest to the top. SWAP only pops here and does not put its two
  // values back, so the depth goes from 3 to 1; the second SWAP finds one value, shows 65535 for
  // the missing one and leaves the depth at 0.
  EXPECT_EQ(Decode({0x23}, kKolmListPoppedValues).text, "0x23: SWAP[] 2 3 ");
  EXPECT_EQ(Decode({0x23}, kKolmListPoppedValues).text, "0x23: SWAP[] 65535 1 ");
  EXPECT_EQ(gStackDepth, 0);
}

TEST_F(Instructions, PushWordsAndBytes) {
  Decoded words = Decode({0xB8, 0x01, 0x00});
  EXPECT_EQ(words.used, 3u);
  ASSERT_EQ(gStackDepth, 1);
  // Words are stored high byte first: 0x01, 0x00 is 256.
  EXPECT_EQ(gInstructionStack[0], 256);
  EXPECT_EQ(Decode({0xB9, 0x00, 0x01, 0x00, 0x02}).used, 5u);
  Decoded bytes = Decode({0xB1, 0x05, 0x0A}, kKolmListPushedValues | kKolmAddDescription);
  EXPECT_EQ(bytes.used, 3u);
  EXPECT_EQ(bytes.text, "0xB1: 5 10  <push bytes>");
  Decoded counted = Decode({0x41, 0x01, 0xFF, 0xFF}, kKolmListPushedValues | kKolmAddDescription);
  EXPECT_EQ(counted.used, 4u);
  EXPECT_EQ(counted.text, "0x41: 1] 65535  <push n words>");
}

TEST_F(Instructions, ProgramSuppliesThePushTexts) {
  static const char* const texts[] = {"PUSHB[] ", "PUSHW[] ", "NPUSHB[", "NPUSHW["};
  kolm::platform::RegisterMessageList({KOLM_FOUR_CHAR('S', 'T', 'R', '#'), 12009, 4, texts});
  EXPECT_EQ(Decode({0xB1, 0x05, 0x0A}, kKolmListPushedValues).text, "0xB1: PUSHB[] 5 10 ");
  // Without the option to list pushed values, the count still appears but the values do not.
  EXPECT_EQ(Decode({0x40, 0x01, 0x07}).text, "0x40: NPUSHB[1] ");
  EXPECT_EQ(Decode({0x41, 0x00}).text, "0x41: NPUSHW[0] ");
  static const char* const none[] = {nullptr};
  // Puts an empty list in place, so that tests expecting texts without push names do not depend on
  // running before this one.
  kolm::platform::RegisterMessageList({KOLM_FOUR_CHAR('S', 'T', 'R', '#'), 12009, 0, none});
}

TEST_F(Instructions, TruncatedPushIsTheLastInstruction) {
  // Each program ends inside its push; the decoder takes what is left and pushes only whole values.
  struct Case {
    std::vector<uint8_t> bytes;
    // The number of whole values left in the data, whatever the count byte promises. 0x40 with a
    // count of 5 and two bytes left pushes 2; 0x41 with a count of 2 and three bytes left pushes
    // one word and drops the odd byte.
    int depth;
  } cases[] = {
      {{0xB2, 0x01}, 1}, {{0xB8, 0x01}, 0}, {{0xBA, 0x00, 0x01, 0x00}, 1},
      {{0x40}, 0},       {{0x40, 0x05, 0x01, 0x02}, 2}, {{0x41, 0x02, 0x00, 0x09, 0x00}, 1},
  };
  for (const Case& c : cases) {
    KolmResetStack();
    // A copy on the heap of exactly the program's size lets the sanitizer catch any overread.
    std::vector<uint8_t> program(c.bytes);
    EXPECT_EQ(Decode(program).used, program.size());
    EXPECT_EQ(gStackDepth, c.depth);
    USNBlock usn;
    ClearUSN(&usn);
    KolmResetStack();
    EXPECT_EQ(KolmCountInstructions(program.data(), uint32_t(program.size()), &usn), 1u);
  }
}

TEST_F(Instructions, CountsInstructions) {
  USNBlock usn;
  ClearUSN(&usn);
  const uint8_t program[] = {0xB8, 0x01, 0x00, 0x2F};
  EXPECT_EQ(KolmCountInstructions(program, sizeof program, &usn), 2u);
  EXPECT_EQ(gStackDepth, 0);  // MDAP popped the pushed word
  EXPECT_EQ(KolmCountInstructions(program, 0, &usn), 0u);
  // An error already in the block makes the count 0 even for a valid program.
  usn.code = -1;
  EXPECT_EQ(KolmCountInstructions(program, sizeof program, &usn), 0u);
}

TEST_F(Instructions, StackDropsValuesBeyondItsSize) {
  // Pushes 0, 1, 2 and so on, one value more than the stack holds. The last one, 1024, is dropped,
  // so the POP below finds 1023 on top.
  for (uint32_t i = 0; i < kKolmInstructionStackSize + 1; ++i) {
    const uint8_t push[] = {0xB8, uint8_t(i >> 8), uint8_t(i)};
    KolmStr255 text;
    USNBlock usn;
    ClearUSN(&usn);
    KolmDecodeInstructions(push, sizeof push, 0, text, &usn);
  }
  EXPECT_EQ(gStackDepth, kKolmInstructionStackSize);
  EXPECT_EQ(Decode({0x21}, kKolmListPoppedValues).text, "0x21: POP[] 1023 ");
}

TEST_F(Instructions, LongTextsStopAtTheirLimit) {
  std::vector<uint8_t> program = {0x40, 0xFF};
  program.resize(2 + 255, 0xC8);
  Decoded d = Decode(program, kKolmListPushedValues);
  // 255 values at four characters each, "200 ", far exceed the text, yet the instruction still
  // consumes 2 + 255 bytes. Were the used length cut along with the text, a caller stepping
  // through a program would lose its place.
  EXPECT_EQ(d.used, 257u);
  EXPECT_EQ(d.text.size(), 254u);
}

// Walks every glyph program of a 'glyf' table through its 'loca' offsets.
std::vector<std::vector<uint8_t>> GlyphPrograms(const std::vector<uint8_t>& font);

TEST_F(Instructions, ProgramsOfTheTestFontsDecodeWithinTheirBounds) {
  size_t programs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kolmtest::DataPath("fonts"))) {
    std::string name = entry.path().string();
    if (entry.path().extension() != ".ttf") continue;
    std::vector<uint8_t> font = kolmtest::ReadFile(name);
    ASSERT_FALSE(font.empty()) << name;
    for (const std::vector<uint8_t>& p : GlyphPrograms(font)) {
      // Each program gets its own block of exactly its size, so a read past it is caught.
      std::vector<uint8_t> program(p);
      USNBlock usn;
      ClearUSN(&usn);
      KolmResetStack();
      // Gives the number of steps for the decoding loop below. Both passes must split the program
      // alike, or the offsets would not add up to its size.
      uint32_t count = KolmCountInstructions(program.data(), uint32_t(program.size()), &usn);
      EXPECT_EQ(usn.code, 0);
      EXPECT_GT(count, 0u);
      size_t at = 0;
      KolmResetStack();
      for (uint32_t i = 0; i < count; ++i) {
        KolmStr255 text;
        at += KolmDecodeInstructions(program.data() + at, uint32_t(program.size() - at), 7, text, &usn);
      }
      EXPECT_EQ(at, program.size()) << name;
      ++programs;
    }
  }
  // Keeps the test from passing without having decoded anything, for example when the folder holds
  // no fonts.
  EXPECT_GT(programs, 0u);
}

// Table lookup in a plain sfnt; empty view when absent or out of the file.
kolm::ByteView Table(const std::vector<uint8_t>& font, const char* tag) {
  kolm::ByteView file(font.data(), font.size());
  uint16_t numTables = 0;
  if (!file.U16(4, numTables)) return {};
  for (uint16_t i = 0; i < numTables; ++i) {
    uint32_t t = 0, offset = 0, length = 0;
    // The table directory follows a 12-byte header, with 16 bytes per record: tag at 0, offset at
    // 8 and length at 12.
    size_t entry = 12 + 16 * size_t(i);
    if (!file.U32(entry, t) || !file.U32(entry + 8, offset) || !file.U32(entry + 12, length)) break;
    if (t == KOLM_FOUR_CHAR(tag[0], tag[1], tag[2], tag[3])) {
      kolm::ByteView out;
      return file.Sub(offset, length, out) ? out : kolm::ByteView();
    }
  }
  return {};
}

// Where a composite glyph's instruction length lies; past the glyph when it has none.
size_t CompositeProgramStart(kolm::ByteView glyph) {
  // Skips the contour count and the four bounds, two bytes each.
  size_t at = 10;
  uint16_t flags = 0;
  do {
    // Returning the glyph's size makes the caller's read of the length fail, so no program is
    // added.
    if (!glyph.U16(at, flags)) return glyph.size();
    // Flags and glyph index take 4 bytes, and the arguments 4 as words or 2 as bytes. At most one
    // scale form follows. Flags 0x0029 mean word arguments, one scale and another component: 4 + 4
    // + 2 moves from 10 to 20.
    at += 4 + ((flags & 0x0001) ? 4 : 2);
    if (flags & 0x0008) at += 2;
    else if (flags & 0x0040) at += 4;
    else if (flags & 0x0080) at += 8;
  } while (flags & 0x0020);
  // Only the flags of the last component are examined here, since the loop has overwritten the
  // earlier ones.
  return (flags & 0x0100) ? at : glyph.size();
}

std::vector<std::vector<uint8_t>> GlyphPrograms(const std::vector<uint8_t>& font) {
  std::vector<std::vector<uint8_t>> out;
  for (const char* tag : {"fpgm", "prep"}) {
    kolm::ByteView t = Table(font, tag);
    if (!t.empty()) out.emplace_back(t.data(), t.data() + t.size());
  }
  kolm::ByteView head = Table(font, "head"), maxp = Table(font, "maxp");
  kolm::ByteView loca = Table(font, "loca"), glyf = Table(font, "glyf");
  int16_t longOffsets = 0;
  uint16_t glyphs = 0;
  // Without these tables the glyphs cannot be located, but the 'fpgm' and 'prep' programs already
  // collected are still returned.
  if (!head.S16(50, longOffsets) || !maxp.U16(4, glyphs) || glyf.empty()) return out;
  for (uint16_t g = 0; g < glyphs; ++g) {
    uint32_t start = 0, end = 0;
    if (longOffsets) {
      // A glyph ends where the next one starts, so 'loca' has one more offset than there are
      // glyphs.
      if (!loca.U32(4 * g, start) || !loca.U32(4 * g + 4, end)) break;
    } else {
      uint16_t s, e;
      if (!loca.U16(2 * g, s) || !loca.U16(2 * g + 2, e)) break;
      // Short offsets are stored halved: 0x30 means byte 0x60.
      start = 2u * s;
      end = 2u * e;
    }
    kolm::ByteView glyph;
    int16_t contours = 0;
    if (end <= start || !glyf.Sub(start, end - start, glyph) || !glyph.S16(0, contours)) continue;
    // In a simple glyph the instruction length follows the 10-byte header and one two-byte end
    // point per contour, so three contours put it at 16. A negative count marks a composite glyph.
    size_t at = contours >= 0 ? 10 + 2 * size_t(contours) : CompositeProgramStart(glyph);
    uint16_t length = 0;
    kolm::ByteView program;
    // Empty programs are left out, which the walk over the fonts relies on when it expects at
    // least one instruction in each.
    if (glyph.U16(at, length) && length && glyph.Sub(at + 2, length, program))
      out.emplace_back(program.data(), program.data() + program.size());
  }
  return out;
}

}  // namespace
