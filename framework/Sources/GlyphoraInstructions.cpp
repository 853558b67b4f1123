// The TrueType instruction decoder: texts of single instructions, instruction counts, and the
// process-wide stack that follows the push instructions so that later texts can show popped values.
#include <string>
#include <string_view>

#include "KolmCheckpoint.h"
#include "KolmHex.h"
#include "KolmInstructions.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "PlatformStrings.h"

// Decodes TrueType bytecode one instruction at a time into readable text. DecodeOne reads the
// opcode, hands it to one of three decoders and returns the number of bytes used, which the
// counting loop adds up to reach the next instruction. The push decoders put their values on one
// global stack and the others pop from it, so a text depends on what was decoded before it. Call
// KolmResetStack before starting on another program.
KOLM_SOURCE_FILE("Sources/GlyphoraInstructions");

extern "C" {
uint16_t gInstructionStack[kKolmInstructionStackSize];
int32_t gStackDepth = 0;
}

namespace {

// The running program supplies the texts that open the push instructions as its string list
// 12009 (registered as a compiled-in list); without it the texts are empty.
constexpr int16_t kPushTextsID = 12009;
// Numbered from 1 because ProgramPushText subtracts 1 to index the list.
enum PushText { kPushBytesText = 1, kPushWordsText, kNPushBytesText, kNPushWordsText };

constexpr uint8_t kNPUSHB = 0x40, kNPUSHW = 0x41;
constexpr uint8_t kPUSHB = 0xB0, kPUSHW = 0xB8, kPUSHWLast = 0xBF;
// Texts stop when they reach this many characters, as the length-prefixed output allows.
constexpr size_t kTextLimit = 254;

// The view points into the list's own text. A missing list, a number outside it or a null entry
// gives an empty view, so callers can append the result unchecked.
std::string_view ProgramPushText(int number) {
  const kolm::platform::MessageList* list =
      kolm::platform::FindMessageList(kolm::tag::STR_, kPushTextsID);
  if (!list || number < 1 || uint32_t(number) > list->count || !list->texts[number - 1]) return {};
  return list->texts[number - 1];
}

// The depth is a global that other code can set, so a negative one is brought back to 0 before it
// is used as an index. On a full stack the value is dropped without an error.
void PushOnStack(uint16_t value) {
  if (gStackDepth < 0) gStackDepth = 0;
  if (gStackDepth < kKolmInstructionStackSize) gInstructionStack[gStackDepth++] = value;
}

uint16_t PopFromStack() {
  if (gStackDepth <= 0) {
    gStackDepth = 0;
    // An empty stack yields 0xFFFF, which shows up in the text as 65535.
    return 0xFFFF;
  }
  if (gStackDepth > kKolmInstructionStackSize) gStackDepth = kKolmInstructionStackSize;
  return gInstructionStack[--gStackDepth];
}

std::string NumToShortHexString(uint8_t value) { return "0x" + kolm::hex::Number(value, 2); }

std::string NumToBin(uint32_t value, unsigned bits) {
  std::string out;
  // Highest bit first: value 2 in 3 bits gives "010".
  for (unsigned i = bits; i-- > 0;) out += ((value >> i) & 1) ? '1' : '0';
  return out;
}

// Record 0 is the fallback for opcodes no record covers, so the search starts at 1. A record spans
// 2^bitCount opcodes, and a first opcode above 0xFF ends the search.
const KolmInstructionRecord& RecordFor(uint8_t opcode) {
  for (int i = 1; i < kKolmInstructionRecordCount; ++i) {
    const KolmInstructionRecord& r = gInstructionSet[i];
    if (r.firstOpcode > 0xFF) break;
    uint32_t last = uint32_t(r.firstOpcode) + (1u << r.bitCount) - 1;
    if (opcode >= r.firstOpcode && opcode <= last) return r;
  }
  return gInstructionSet[0];
}

// One push instruction: count values of width bytes each, starting at offset of the program.
// Only values wholly inside the program are pushed; the result never passes its end.
uint32_t DecodePushes(kolm::ByteView program, size_t offset, uint32_t count, unsigned width,
                      uint32_t options, std::string& text) {
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t value;
    size_t at = offset + size_t(i) * width;
    if (width == 1) {
      uint8_t b;
      // Reporting the whole program as used makes the caller stop at its end. For a word push with
      // count 3 in 5 bytes, the value at 2 is pushed, the one at 4 fails, and 5 is returned.
      if (!program.U8(at, b)) return uint32_t(program.size());
      value = b;
    } else if (!program.U16(at, value)) {
      return uint32_t(program.size());
    }
    PushOnStack(value);
    if (options & kKolmListPushedValues) text += std::to_string(value) + " ";
  }
  return uint32_t(offset + size_t(count) * width);
}

uint32_t DecodePush(kolm::ByteView program, uint8_t opcode, uint32_t options, std::string& text) {
  bool words = opcode >= kPUSHW;
  // The opcode itself holds the count: 0xB3 pushes 4 bytes, and 0xB9 pushes 2 words and uses 5
  // bytes.
  uint32_t count = opcode - (words ? kPUSHW : kPUSHB) + 1;
  text += ProgramPushText(words ? kPushWordsText : kPushBytesText);
  uint32_t used = DecodePushes(program, 1, count, words ? 2 : 1, options, text);
  if (options & kKolmAddDescription) text += words ? " <push words>" : " <push bytes>";
  return used;
}

uint32_t DecodeCountedPush(kolm::ByteView program, uint8_t opcode, uint32_t options,
                           std::string& text) {
  bool words = opcode == kNPUSHW;
  text += ProgramPushText(words ? kNPushWordsText : kNPushBytesText);
  uint8_t count;
  if (!program.U8(1, count)) return uint32_t(program.size());
  text += std::to_string(count) + "] ";
  uint32_t used = DecodePushes(program, 2, count, words ? 2 : 1, options, text);
  if (options & kKolmAddDescription) text += words ? " <push n words>" : " <push n bytes>";
  return used;
}

uint32_t DecodeOther(uint8_t opcode, uint32_t options, std::string& text) {
  const KolmInstructionRecord& r = RecordFor(opcode);
  text += kolm::Str255View(r.name);
  text += "[";
  // The bits are the opcode's distance from the first one of its record.
  if (r.bitCount) text += NumToBin(uint32_t(opcode - r.firstOpcode), r.bitCount);
  text += "] ";
  std::string popped;
  // Values are popped whether or not they are listed, so that the stack stays in step for later
  // texts. Results an instruction would push are not modelled.
  for (unsigned i = 0; i < r.popCount; ++i) {
    // The value popped last was pushed first, so it is written first.
    popped.insert(0, std::to_string(PopFromStack()) + " ");
  }
  if (options & kKolmListPoppedValues) text += popped;
  if (options & kKolmAddDescription) {
    text += " <";
    text += kolm::Str255View(r.description);
    text += ">";
  }
  return 1;
}

uint32_t DecodeOne(kolm::ByteView program, uint32_t options, std::string& text) {
  uint8_t opcode;
  if (!program.U8(0, opcode)) return 0;
  // Assigning rather than appending lets the counting loop reuse one string.
  text = NumToShortHexString(opcode) + ": ";
  if (opcode >= kPUSHB && opcode <= kPUSHWLast) return DecodePush(program, opcode, options, text);
  if (opcode == kNPUSHB || opcode == kNPUSHW) return DecodeCountedPush(program, opcode, options, text);
  return DecodeOther(opcode, options, text);
}

}  // namespace

extern "C" {

uint32_t KolmDecodeInstructions(const uint8_t* instructions, uint32_t length, uint32_t options,
                                KolmStr255 text, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  std::string out;
  uint32_t used = DecodeOne(kolm::ByteView(instructions, length), options, out);
  // The text is cut only after decoding, so the byte count and the stack do not depend on its
  // length.
  if (text) kolm::SetStr255(text, std::string_view(out).substr(0, kTextLimit));
  return used;
}

uint32_t KolmCountInstructions(const uint8_t* instructions, uint32_t length, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  kolm::ByteView program(instructions, length);
  uint32_t count = 0;
  std::string scratch;
  for (size_t at = 0; at < program.size();) {
    // Counting runs the full decoder, so it moves the global stack too. A truncated push at the
    // end counts as one instruction.
    uint32_t used = DecodeOne(program.From(at), 0, scratch);
    if (KOLM_FAILED(usn)) return 0;
    if (used == 0) break;
    ++count;
    at += used;
  }
  return count;
}

void KolmResetStack(void) { gStackDepth = 0; }

}  // extern "C"
