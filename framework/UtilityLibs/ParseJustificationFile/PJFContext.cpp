// The Justification Input File compiler's context and the helpers its parsers and emitter share:
// lines and tokens, numbers, fixed values and glyphs, the name lists and the buffers.
#include "KolmPOST.h"
#include "Parser/ParserCommon.h"
#include "ParseJustificationFile/PJFInternal.h"

// Gives the parsers and the emitter one shared state, the context, and small wrappers through
// which they read text and write buffers. Text flows from the context's cursor through the line
// readers into tokens, then into numbers, fixed values or glyph numbers, and from there into name
// lists and table buffers. Failures travel in the caller's USN block: most helpers return at once
// when it already holds one, so a run of calls can be checked at its end and the first error
// survives. Lower-level failures are converted to the compiler's own codes on the way out.
KOLM_SOURCE_FILE("UtilityLibs/ParseJustificationFile/PJFContext");

namespace kolm::pjf {

namespace {

constexpr uint32_t kInitialAnalysisSize = 1024;

}  // namespace

// Reads from the context's cursor and moves it, so successive calls walk through the text. A false
// result can mean the end or a failure; usn tells them apart.
bool NextLine(PJFContext* c, bool endAllowed, std::string& line, USNBlock* usn) {
  return kolm::prs::NextLine(&c->cursor, endAllowed, line, kTokenizer, usn);
}

bool NextLongLine(PJFContext* c, bool endAllowed, std::string& line, USNBlock* usn) {
  // The end is allowed to the tokenizer, whose look-ahead for continuation lines would otherwise
  // refuse the last line of the text; a missing line is refused here.
  if (kolm::prs::NextLongLine(&c->cursor, true, line, kTokenizer, usn)) return true;
  // A failure the tokenizer has already recorded is kept; the end-of-text error is added only when
  // the read stopped without one.
  if (!endAllowed && !KOLM_FAILED(usn)) PJF_FAIL(usn, kPJFErrUnexpectedEnd);
  return false;
}

// For "flags a b" and a skip of 1 this gives "a" and "b". An empty token marks the end of the
// line, so a skip beyond the last token gives an empty list rather than a failure. After a failure
// the list may be incomplete.
std::vector<std::string> TokensAfter(const std::string& line, size_t skip, USNBlock* usn) {
  Tokens tokens(line);
  for (size_t i = 0; i < skip; ++i) tokens.Next(false, usn);
  std::vector<std::string> rest;
  for (std::string token; !KOLM_FAILED(usn);) {
    token = tokens.Next(false, usn);
    if (token.empty()) break;
    rest.push_back(token);
  }
  return rest;
}

// The caller supplies both error codes, so the same conversion can report a class, a count or an
// entry number in its own terms. With a limit of 127, "127" is returned and "128" fails with
// tooLarge.
uint16_t Number(const std::string& token, uint16_t limit, int32_t tooLarge, int32_t notNumber,
                USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  // The conversion reports into a scratch block, because its own code would otherwise reach the
  // caller in place of notNumber.
  kolm::ScratchUSN attempt;
  const int32_t value = PRSConvertNumber(token.c_str(), &attempt);
  if ((&attempt)->code != 0) {
    PJF_FAIL_EXTRA(usn, notNumber, token);
    return 0;
  }
  if (value > limit) {
    PJF_FAIL_EXTRA(usn, tooLarge, token);
    return 0;
  }
  return uint16_t(value);
}

// Returns 0 when a failure is already recorded; 0 is also a valid value, so callers have to look
// at usn.
KolmFixed Fixed(const std::string& token, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  return kolm::prs::CallCallee(kTokenizer, usn,
                               [&] { return PRSConvertFixed(token.c_str(), usn); });
}

uint16_t Glyph(PJFContext* c, const std::string& token, bool noneAllowed, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  // The comparison comes before the font is asked, so "(none)" is not looked up as a glyph name
  // here. Where it isn't allowed, it goes to the framework like any other token.
  if (noneAllowed && token == "(none)") return uint16_t(kPJFNoGlyph);
  return kolm::prs::CallCallee(kFramework, usn, [&] {
    return KolmConvertGlyphNameNumber(c->font, token.c_str(), c->namesAllowed, usn);
  });
}

// Converts in order and stops at the first bad token, so the result then holds just the glyphs
// before it. Passing false makes "(none)" an ordinary token inside a list.
std::vector<uint16_t> Glyphs(PJFContext* c, const std::vector<std::string>& tokens,
                             USNBlock* usn) {
  std::vector<uint16_t> glyphs;
  for (const std::string& token : tokens) {
    uint16_t glyph = Glyph(c, token, false, usn);
    if (KOLM_FAILED(usn)) break;
    glyphs.push_back(glyph);
  }
  return glyphs;
}

// A null list is reported as lack of memory, whatever code the attempt holds.
StringListHandle NewNames(USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  kolm::ScratchUSN attempt;
  StringListHandle list = NewStringList(&attempt);
  if (!list) PJF_FAIL(usn, kPJFErrNoMemory);
  return list;
}

// Takes the handle by reference and clears it, so a second call does nothing. The scratch block
// keeps a clean-up error away from the caller.
void DisposeNames(StringListHandle& list) {
  if (!list) return;
  kolm::ScratchUSN scratch;
  DisposeStringList(list, &scratch);
  list = nullptr;
}

// The string lists' failures are memory or buffer failures; they are told as such.
namespace {
void NameListFailed(USNBlock* usn, const USNBlock& attempt) {
  PJF_FAIL(usn, attempt.code == kStringListErrNoMemory ? kPJFErrNoMemory : kPJFErrTableBuilder);
}
}  // namespace

// The list's own error goes into a local block and is translated afterwards, so a string-list code
// doesn't reach the caller. The index means something only when usn shows no failure.
uint32_t AddName(StringListHandle list, const std::string& name, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  USNBlock attempt;
  ClearUSN(&attempt);
  const uint32_t index = AppendStringToList(list, name.c_str(), 1, &attempt);
  if (attempt.code != 0) NameListFailed(usn, attempt);
  return index;
}

// A name that isn't there gives false without recording a failure. A failed search also gives
// false, so a caller that treats false as "new name" must check usn first.
bool FindName(StringListHandle list, const std::string& name, uint32_t& index, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return false;
  USNBlock attempt;
  ClearUSN(&attempt);
  const bool found = FindStringInList(list, name.c_str(), &index, &attempt) != 0;
  if (attempt.code != 0) NameListFailed(usn, attempt);
  return found && attempt.code == 0;
}

// A count of 0 may be an empty list or a failure; usn tells which.
uint32_t NameCount(StringListHandle list, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  USNBlock attempt;
  ClearUSN(&attempt);
  const uint32_t count = GetStringListCount(list, &attempt);
  if (attempt.code != 0) NameListFailed(usn, attempt);
  return count;
}

// This and the writers below do nothing once a failure is recorded, which lets the emitters write
// long runs of fields without a check between them.
void Put8(FTBHandle b, uint8_t value, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  kolm::prs::CallCallee(kTableBuilder, usn, [&] { FTBAppendChar(b, value, usn); });
}

void Put16(FTBHandle b, uint16_t value, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  kolm::prs::CallCallee(kTableBuilder, usn, [&] { FTBAppendShort(b, value, usn); });
}

void Put32(FTBHandle b, uint32_t value, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  kolm::prs::CallCallee(kTableBuilder, usn, [&] { FTBAppendLong(b, value, usn); });
}

void PutBytes(FTBHandle b, const void* bytes, uint32_t count, USNBlock* usn) {
  // A count of 0 returns before the builder is called, so the data pointer of an empty vector,
  // which may be null, isn't handed on.
  if (KOLM_FAILED(usn) || count == 0) return;
  kolm::prs::CallCallee(kTableBuilder, usn, [&] { FTBAppendData(b, bytes, count, usn); });
}

// Overwrites two bytes already in the buffer and leaves its length alone. It serves fields written
// as 0 first and filled in when their value is known.
void Patch16(FTBHandle b, uint32_t offset, uint16_t value, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  kolm::prs::CallCallee(kTableBuilder, usn, [&] { FTBSetOffsetShort(b, offset, value, usn); });
}

void Patch32(FTBHandle b, uint32_t offset, uint32_t value, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  kolm::prs::CallCallee(kTableBuilder, usn, [&] { FTBSetOffsetLong(b, offset, value, usn); });
}

// Called before data that has to start on a multiple of the alignment, and before that data's
// offset is taken.
void Align(FTBHandle b, uint32_t alignment, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  kolm::prs::CallCallee(kTableBuilder, usn, [&] { FTBForceAlignment(b, alignment, usn); });
}

// The 64-bit parameter lets a size be tested before it is cut to 16 bits: 65535 passes and 65536
// fails. False is also the answer when usn already holds a failure.
bool Fits16(uint64_t value, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return false;
  if (value <= 0xFFFF) return true;
  PJF_FAIL(usn, kPJFErrInternal);
  return false;
}

}  // namespace kolm::pjf

extern "C" {

// On success the context owns the text and disposes of it; on a null return the text still belongs
// to the caller. The font remains the caller's in both cases.
PJFContext* NewPJFContext(KmemHandle font, uint8_t namesAllowed, char* text, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  kolm::ScratchUSN attempt;
  // The memory must be cleared: DisposePJFContext tests the handles against null, and it also runs
  // on a context that is only half built.
  auto* c = reinterpret_cast<PJFContext*>(KmemNewPtrClear(sizeof(PJFContext), &attempt));
  if (!c) {
    PJF_FAIL(usn, kPJFErrNoMemory);
    return nullptr;
  }
  c->font = font;
  c->namesAllowed = namesAllowed;
  c->text = text;
  c->cursor = text;
  c->analysis = kolm::prs::CallCallee(kolm::pjf::kTableBuilder, usn, [&] {
    return NewFTBHandle(kolm::pjf::kInitialAnalysisSize, usn);
  });
  if (KOLM_FAILED(usn)) {
    c->text = nullptr;  // still the caller's
    DisposePJFContext(c);
    return nullptr;
  }
  return c;
}

// Accepts null and a partly filled context. A caller that has disposed of or handed over the text
// or the output must set that field to null first, or it is disposed of twice.
void DisposePJFContext(PJFContext* c) {
  if (!c) return;
  // Clean-up never overwrites the caller's first error.
  kolm::ScratchUSN scratch;
  if (c->text) KmemDisposePtr(c->text, &scratch);
  if (c->analysis) DisposeFTBHandle(c->analysis, &scratch);
  if (c->output) DisposeFTBHandle(c->output, &scratch);
  kolm::pjf::DisposeNames(c->factorGroupNames);
  kolm::pjf::DisposeNames(c->postcompGroupNames);
  kolm::pjf::DisposeNames(c->stateNames);
  // Goes last, since the fields above are read from this block.
  KmemDisposePtr(c, &scratch);
}

}  // extern "C"
