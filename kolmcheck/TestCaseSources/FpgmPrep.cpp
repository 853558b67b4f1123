// 'fpgm' and 'prep': the instruction stream walked by the instruction checker.
#include "InstructionChecker.h"
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

// Looks the program up twice: a call without a buffer yields its length, and a second fills a
// block of that size for the instruction checker. The two tests differ only in the tag they pass,
// and a registration ties each of them to its table.
void TestFpgmPrep(KmemHandle font, uint32_t tableTag, USNBlock* usn) {
  const std::string name = TagText(tableTag);
  PrintTableStatus(name.c_str(), kTestingOptional);
  ClearUSN(usn);
  const uint32_t length = KolmFindFontTable(font, tableTag, nullptr, nullptr, usn);
  if (length != 0) {
    BlockOwner program(NewBlock(length));
    if (program == nullptr) {
      ReportMessage(kInternalError, "Couldn't allocate memory for '%0.4s' table", name.c_str());
    } else {
      ClearUSN(usn);
      const uint32_t read = KolmFindFontTable(font, tableTag, program.get(), nullptr, usn);
      // A second read of another length hands over 0, so a partly filled block is not presented as
      // a whole program.
      CheckInstructions(tableTag, program.get(), read == length ? length : 0);
    }
  }
  PrintTableStatus(name.c_str(), length != 0 ? kTestComplete : kNotPresent);
}

void TestFpgm(KmemHandle font, uint32_t, USNBlock* usn) { TestFpgmPrep(font, tag::fpgm, usn); }
void TestPrep(KmemHandle font, uint32_t, USNBlock* usn) { TestFpgmPrep(font, tag::prep, usn); }

TableTestRegistration fpgmRegistration(tag::fpgm, TestFpgm);
TableTestRegistration prepRegistration(tag::prep, TestPrep);

}  // namespace
}  // namespace kolmcheck
