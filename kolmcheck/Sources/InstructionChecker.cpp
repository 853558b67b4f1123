// The instruction-stream checker: one handler per opcode class, chosen through a 256-entry table.
#include "InstructionChecker.h"

#include <array>
#include <string>

#include "InstructionTexts.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "Report.h"
#include "SupportRoutines.h"

namespace kolmcheck {
namespace {

enum class OpcodeClass : uint8_t { kOrdinary, kPush, kIllegal, kIf, kElse, kEif, kFdef, kIdef, kEndf };

// Opcodes of the structure instructions and of the pushes.
constexpr uint8_t kNPUSHB = 0x40, kNPUSHW = 0x41, kPUSHB0 = 0xB0, kPUSHB7 = 0xB7, kPUSHW0 = 0xB8,
                  kPUSHW7 = 0xBF, kIF = 0x58, kELSE = 0x1B, kEIF = 0x59, kFDEF = 0x2C, kIDEF = 0x89,
                  kENDF = 0x2D;
// The only opcodes refused; the others the instruction set leaves undefined pass as ordinary.
constexpr uint8_t kIllegalOpcodes[] = {0x7B, 0x83, 0x84, 0x90, 0xAF};

constexpr std::array<OpcodeClass, 256> BuildOpcodeClasses() {
  std::array<OpcodeClass, 256> classes{};
  classes.fill(OpcodeClass::kOrdinary);
  classes[kNPUSHB] = classes[kNPUSHW] = OpcodeClass::kPush;
  for (int op = kPUSHB0; op <= kPUSHW7; ++op) classes[op] = OpcodeClass::kPush;
  classes[kIF] = OpcodeClass::kIf;
  classes[kELSE] = OpcodeClass::kElse;
  classes[kEIF] = OpcodeClass::kEif;
  classes[kFDEF] = OpcodeClass::kFdef;
  classes[kIDEF] = OpcodeClass::kIdef;
  classes[kENDF] = OpcodeClass::kEndf;
  for (uint8_t op : kIllegalOpcodes) classes[op] = OpcodeClass::kIllegal;
  return classes;
}
constexpr std::array<OpcodeClass, 256> kOpcodeClasses = BuildOpcodeClasses();

struct NestingRecord {
  uint16_t openIfs = 0;
  uint16_t ifsSeen = 0;
  uint16_t elsesSeen = 0;
};

// One walk. position may pass end: that is the overrun the final checks report.
class InstructionWalk {
 public:
  InstructionWalk(uint32_t tag, kolm::ByteView stream) : tag_(TagText(tag)), isFontProgram_(tag == kolm::tag::fpgm), stream_(stream) {}

  int Run() {
    do {
      Step();
    } while (passed_ && position_ < stream_.size());
    if (position_ > stream_.size()) Fail(texts::kStreamOverrun);
    if (Current().openIfs != 0) Fail(texts::kUnbalancedIf);
    if (insideDefinition_) Fail(texts::kUnbalancedDefinition);
    return passed_ ? 1 : 0;
  }

 private:
  NestingRecord& Current() { return insideDefinition_ ? inner_ : outer_; }

  void Fail(const char* text) {
    ReportMessage(kError, texts::kInstructionFinding, tag_.c_str(), text);
    passed_ = false;
  }

  // The font program is meant to hold definitions only; an instruction outside them (a lone
  // SVTCA is common) runs once when the font is loaded and harms nothing, so it is said once, as
  // a Warning, and the walk goes on.
  void CheckFontProgram(uint8_t opcode) {
    if (!isFontProgram_ || insideDefinition_ || warnedOutside_) return;
    ReportMessage(kWarning, texts::kOutsideDefinition, tag_.c_str(), static_cast<unsigned>(opcode));
    warnedOutside_ = true;
  }

  void Step() {
    const uint8_t opcode = stream_.data()[position_];
    switch (kOpcodeClasses[opcode]) {
      case OpcodeClass::kOrdinary:
        CheckFontProgram(opcode);
        ++position_;
        break;
      case OpcodeClass::kPush: Push(opcode); break;
      case OpcodeClass::kIllegal:
        ReportMessage(kError, texts::kIllegalOpcode, tag_.c_str(), static_cast<unsigned>(opcode));
        passed_ = false;
        ++position_;
        break;
      case OpcodeClass::kIf:
        CheckFontProgram(opcode);
        ++position_;
        ++Current().openIfs;
        ++Current().ifsSeen;
        break;
      case OpcodeClass::kEif:
        CheckFontProgram(opcode);
        ++position_;
        if (Current().openIfs != 0) --Current().openIfs;
        else Fail(texts::kEifWithoutIf);
        break;
      case OpcodeClass::kElse:
        CheckFontProgram(opcode);
        ++position_;
        if (++Current().elsesSeen > Current().ifsSeen) Fail(texts::kExtraElse);
        break;
      case OpcodeClass::kFdef:
      case OpcodeClass::kIdef:
        if (insideDefinition_) {
          Fail(kOpcodeClasses[opcode] == OpcodeClass::kFdef ? texts::kNestedFdef : texts::kNestedIdef);
        }
        ++position_;
        inner_ = NestingRecord();
        insideDefinition_ = true;
        break;
      case OpcodeClass::kEndf:
        if (!insideDefinition_) Fail(texts::kEndfWithoutDefinition);
        ++position_;
        if (Current().openIfs != 0) Fail(texts::kUnbalancedIf);
        insideDefinition_ = false;
        break;
    }
  }

  // Past the opcode and its pushed bytes; a count byte at or past the end counts as an overrun.
  void Push(uint8_t opcode) {
    size_t length;
    if (opcode == kNPUSHB || opcode == kNPUSHW) {
      uint8_t count;
      if (!stream_.U8(position_ + 1, count)) {
        position_ = stream_.size() + 1;
        return;
      }
      length = 2 + size_t(count) * (opcode == kNPUSHW ? 2 : 1);
    } else if (opcode <= kPUSHB7) {
      length = 1 + size_t(opcode - kPUSHB0 + 1);
    } else {
      length = 1 + 2 * size_t(opcode - kPUSHW0 + 1);
    }
    position_ += length;
  }

  const std::string tag_;
  const bool isFontProgram_;
  const kolm::ByteView stream_;
  size_t position_ = 0;
  bool passed_ = true;
  bool insideDefinition_ = false;
  bool warnedOutside_ = false;
  NestingRecord outer_, inner_;
};

}  // namespace

int CheckInstructions(uint32_t tag, const uint8_t* stream, size_t length) {
  if (length == 0 || stream == nullptr) return 1;
  return InstructionWalk(tag, kolm::ByteView(stream, length)).Run();
}

}  // namespace kolmcheck
