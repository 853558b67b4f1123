// The instruction-stream checker over short streams: what passes, and the one finding (or two)
// that ends each faulty walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InstructionChecker.h"
#include "KolmCheckRun.h"
#include "KolmTags.h"

namespace {

// Runs the instruction checker directly on byte streams, without building a font, and compares
// both its return value and its complete output with what each row expects. The rows use the
// opcodes named here, with plain hex for the rest. Output is captured afresh for every row, so
// findings cannot carry over from one stream to the next.
constexpr uint8_t IF = 0x58, ELSE = 0x1B, EIF = 0x59, FDEF = 0x2C, IDEF = 0x89, ENDF = 0x2D,
                  NPUSHB = 0x40, PUSHB0 = 0xB0, PUSHW7 = 0xBF, DUP = 0x20;

// PUSHW[7] followed by bytes, total bytes in all.
std::vector<uint8_t> PushWords7(size_t total) {
  // The opcode is followed by eight 16-bit words, so a whole instruction takes 1 + 8 * 2 = 17
  // bytes and 16 cuts the last word in half. total must be at least 1, since the first byte is
  // written without a check.
  std::vector<uint8_t> stream(total, 1);
  stream[0] = PUSHW7;
  return stream;
}

TEST(InstructionChecker, Streams) {
  const uint32_t prep = kolm::tag::prep, fpgm = kolm::tag::fpgm;
  // The tag supplies the table name in the findings, and the rows warning of instructions outside
  // a definition use 'fpgm'. The findings are the entire expected output in order, newlines
  // included; an empty string means silence.
  struct Case {
    const char* what;
    uint32_t tag;
    std::vector<uint8_t> stream;
    std::string findings;
  } cases[] = {
      {"ordinary instructions", prep, {DUP, 0x21, 0x4B, 0x92}, ""},
      {"push then a definition", fpgm, {PUSHB0, 0, FDEF, DUP, 0x21, ENDF}, ""},
      // Harmless (a lone SVTCA is common): said once, and the walk goes on to the stray ENDF.
      {"font program outside a definition", fpgm, {DUP, DUP, ENDF},
       "    Warning: 'fpgm': Opcode 20 not allowed outside an FDEF/IDEF for font program\n"
       "    Error: 'fpgm': ENDF appears without matching FDEF/IDEF\n"},
      {"font program with a lone instruction", fpgm, {0x00, PUSHB0, 0, FDEF, ENDF},
       "    Warning: 'fpgm': Opcode 00 not allowed outside an FDEF/IDEF for font program\n"},
      {"second ELSE", prep, {IF, ELSE, ELSE, EIF},
       "    Error: 'prep': Extra ELSE instruction encountered\n"
       "    Error: 'prep': Unbalanced IF instruction found\n"},
      {"ELSEs counted per scope", prep, {IF, EIF, IF, ELSE, ELSE, EIF}, ""},
      {"EIF alone", prep, {EIF}, "    Error: 'prep': EIF appears without matching IF\n"},
      {"nested FDEF", prep, {FDEF, FDEF},
       "    Error: 'prep': Cannot have FDEF within an FDEF/IDEF\n    Error: 'prep': Unbalanced FDEF/IDEF\n"},
      {"IDEF inside FDEF", fpgm, {FDEF, IDEF, ENDF},
       "    Error: 'fpgm': Cannot have IDEF within an FDEF/IDEF\n    Error: 'fpgm': Unbalanced FDEF/IDEF\n"},
      {"ENDF alone", prep, {ENDF}, "    Error: 'prep': ENDF appears without matching FDEF/IDEF\n"},
      {"IF left open in a definition", prep, {FDEF, IF, ENDF}, "    Error: 'prep': Unbalanced IF instruction found\n"},
      {"NPUSHB count past the end", prep, {DUP, NPUSHB, 5}, "    Error: 'prep': INSTRUCTION STREAM OVERRUN ENCOUNTERED!\n"},
      {"NPUSHB without its count", prep, {NPUSHB}, "    Error: 'prep': INSTRUCTION STREAM OVERRUN ENCOUNTERED!\n"},
      {"PUSHW[7] whole", prep, PushWords7(17), ""},
      {"PUSHW[7] one short", prep, PushWords7(16), "    Error: 'prep': INSTRUCTION STREAM OVERRUN ENCOUNTERED!\n"},
      {"illegal opcode", prep, {DUP, 0x90, DUP}, "    Error: 'prep': Illegal opcode: 90\n"},
      {"empty stream", fpgm, {}, ""},
  };
  for (const Case& c : cases) {
    checktest::CapturedOutput output;
    // Has to be on before the check, as two 'fpgm' rows expect a Warning line in the captured
    // text.
    kolmcheck::Settings().showWarning = true;
    const int passed = kolmcheck::CheckInstructions(c.tag, c.stream.data(), c.stream.size());
    // The expected result is derived from the text: an Error means 0, while a Warning alone still
    // passes with 1, as in the row with a lone instruction.
    EXPECT_EQ(passed, c.findings.find("Error: ") == std::string::npos ? 1 : 0) << c.what;
    EXPECT_EQ(output.Text(), c.findings) << c.what;
  }
}

}  // namespace
