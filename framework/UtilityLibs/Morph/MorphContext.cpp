// The Morph Input File compiler's context and the parser's shared helpers: lines and tokens of
// the text, numbers and glyphs, the string lists, the analysis buffer and the progress traces.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmPOST.h"
#include "Morph/MorphParserInternal.h"
#include "Parser/ParserCommon.h"

// Creates and frees the compilation context, prepares the text, and gives the parse routines their
// ways to read lines, resolve tokens and write the analysis buffer. The helpers that read tokens,
// use the lists or write the buffer return at once when usn already holds a failure, so a caller
// may chain several and test once, and the first error survives. Errors from the lower libraries
// are converted to framework codes where they arise. A returned 0 may be a real value or a
// failure; only usn tells them apart.
KOLM_SOURCE_FILE("UtilityLibs/Morph/MorphContext");

namespace kolm::morph {

namespace {

constexpr uint32_t kInitialAnalysisSize = 1024;

}  // namespace

void ConvertFTB(USNBlock* usn) {
  KolmConvertFTBError(usn);
  kolm::Report(usn);
}

const kolm::prs::CalleeFailure kTokenizerFailure = {KolmConvertPRSError, kKolmErrorDomain,
                                                    kKolmErrorCount, false};

bool NextLine(PMFContext* c, bool endAllowed, std::string& line, USNBlock* usn) {
  return kolm::prs::NextLine(&c->cursor, endAllowed, line, kTokenizerFailure, usn);
}

bool NextLongLine(PMFContext* c, bool endAllowed, std::string& line, USNBlock* usn) {
  return kolm::prs::NextLongLine(&c->cursor, endAllowed, line, kTokenizerFailure, usn);
}

uint16_t Number(const std::string& token, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  uint16_t value = 0;
  if (!TryNumber(token, value)) KOLM_FAIL_EXTRA(usn, kErrNonDigit, token);
  return value;
}

uint16_t TryGlyph(PMFContext* c, const std::string& token, bool delAllowed, USNBlock* attempt) {
  // Clearing first lets a caller reuse one block for several attempts, and makes a zero code mean
  // that this attempt succeeded, also for "DEL".
  ClearUSN(attempt);
  if (delAllowed && token == "DEL") return uint16_t(kMIFNone);
  return KolmConvertGlyphNameNumber(c->font, token.c_str(), 1, attempt);
}

// Copies the source file, line and extra text of the attempt, so the error names the place where
// the conversion failed and not this helper.
void FailFrom(USNBlock* usn, const USNBlock* attempt, int32_t code) {
  ::kolm::Fail(usn, attempt->sourceFile, attempt->sourceLine, code, kKolmErrorDomain,
               kKolmErrorCount, kolm::Str255View(attempt->extraText));
}

uint16_t Glyph(PMFContext* c, const std::string& token, bool delAllowed, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  USNBlock attempt;
  uint16_t glyph = TryGlyph(c, token, delAllowed, &attempt);
  if (attempt.code != 0) {
    FailFrom(usn, &attempt, attempt.code);
    return 0;
  }
  return glyph;
}

bool CountFits(uint32_t count, USNBlock* usn) {
  // To be asked before a count is narrowed to 16 bits: 65535 passes, while 65536 would be stored
  // as 0 and fails.
  if (count <= 0xFFFF) return true;
  KOLM_FAIL(usn, kErrOtherParser);
  return false;
}

uint32_t ListAppend(StringListHandle list, const std::string& text, bool unique, ListFailure how,
                    USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  uint32_t index = AppendStringToList(list, text.c_str(), uint8_t(unique), usn);
  if (KOLM_FAILED(usn)) {
    // The caller picks how a failed append is reported: as out of memory whatever the cause, or as
    // the list's own error converted.
    if (how == ListFailure::kNoMemory) KOLM_FAIL(usn, kErrNoMemory);
    else {
      KolmConvertStringListError(usn);
      kolm::Report(usn);
    }
    return 0;
  }
  // Index 0xFFFF stands for "none" in the analysis.
  if (index >= kMIFNone) KOLM_FAIL_EXTRA(usn, kErrOtherParser, text);
  return index;
}

bool ListFind(StringListHandle list, const std::string& text, uint32_t& index, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return false;
  return FindStringInList(list, text.c_str(), &index, usn) != 0;
}

uint32_t ListCount(StringListHandle list, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  return GetStringListCount(list, usn);
}

uint32_t Length(PMFContext* c) { return (*c->analysis)->currentLength; }

void Put16(PMFContext* c, uint16_t value, USNBlock* usn) {
  // Besides sparing the append, this makes sure that ConvertFTB below sees only a failure raised
  // by this append, not one that is already converted.
  if (KOLM_FAILED(usn)) return;
  FTBAppendShort(c->analysis, value, usn);
  if (KOLM_FAILED(usn)) ConvertFTB(usn);
}

void PutText(PMFContext* c, const std::string& text, USNBlock* usn) {
  // Texts come from lines cut at 255 bytes, so the length always fits.
  Put16(c, uint16_t(text.size()), usn);
  if (KOLM_FAILED(usn)) return;
  FTBAppendData(c->analysis, text.data(), uint32_t(text.size()), usn);
  // A zero byte pads odd texts so that the next 16-bit value starts at an even distance. The
  // stored length leaves it out: "abc" gives the length 3, three characters and one pad byte, six
  // bytes in all, and a reader has to skip the pad.
  if (!KOLM_FAILED(usn) && (text.size() & 1)) FTBAppendChar(c->analysis, 0, usn);
  if (KOLM_FAILED(usn)) ConvertFTB(usn);
}

void Patch16(PMFContext* c, uint32_t offset, uint16_t value, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  FTBSetOffsetShort(c->analysis, offset, value, usn);
  if (KOLM_FAILED(usn)) ConvertFTB(usn);
}

// The length is what remains, not what is removed: with 120 bytes in the buffer and a length of
// 100, 20 bytes go.
void CutBack(PMFContext* c, uint32_t length, USNBlock* usn) {
  if (KOLM_FAILED(usn) || Length(c) <= length) return;
  FTBRemoveData(c->analysis, Length(c) - length, usn);
  if (KOLM_FAILED(usn)) ConvertFTB(usn);
}

void Trace(USNBlock* usn, const char* format, ...) {
  if (!usn || !usn->progressProc) return;
  va_list args;
  va_start(args, format);
  va_list measure;
  // The first vsnprintf uses up its argument list, so measuring works on a copy and args stays
  // fresh for the real formatting.
  va_copy(measure, args);
  int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length > 0) {
    // One byte more than measured, for the terminating NUL; the length reported leaves it out.
    std::string text(size_t(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    USNReportProgress(kKolmAnyMessageType, 0, 0, text.data(), uint32_t(length), usn);
  }
  va_end(args);
}

}  // namespace kolm::morph

extern "C" {

PMFContext* NewPMFContext(KmemHandle font, KolmFontMapData* fontMap, char* text, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  auto* c = reinterpret_cast<PMFContext*>(KmemNewPtrClear(sizeof(PMFContext), usn));
  if (!c) return nullptr;
  c->font = font;
  c->fontMap = fontMap;
  c->text = text;
  c->cursor = text;
  c->analysis = NewFTBHandle(kolm::morph::kInitialAnalysisSize, usn);
  if (KOLM_FAILED(usn)) {
    kolm::morph::ConvertFTB(usn);
    // A null usn is fine here because disposal works with its own scratch block. The context was
    // made zeroed, so only what has been set is freed.
    DisposePMFContext(c, nullptr);
    return nullptr;
  }
  return c;
}

// The font, the font map and the text belong to the caller and are left alone. The context goes
// last, since the handles are read from it.
void DisposePMFContext(PMFContext* c, USNBlock* usn) {
  if (!c) return;
  // Clean-up never overwrites the caller's first error.
  kolm::ScratchUSN scratch;
  if (c->subtableOffsets) KmemDisposePtr(c->subtableOffsets, &scratch);
  if (c->featureAnalysis) KmemDisposePtr(c->featureAnalysis, &scratch);
  if (c->analysis) DisposeFTBHandle(c->analysis, &scratch);
  if (c->featTable) KmemDisposeHandle(c->featTable, &scratch);
  if (c->morxTable) KmemDisposeHandle(c->morxTable, &scratch);
  for (StringListHandle list : {c->ligActionNames, c->groupNames, c->stateNames, c->listNames})
    if (list) DisposeStringList(list, &scratch);
  KmemDisposePtr(c, &scratch);
}

void ClearComments(char* text, USNBlock* usn) {
  if (!text || KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  char* out = text;
  bool inComment = false;
  // Reading and writing share the buffer: each step writes at most one character for those it
  // reads, so out never overtakes p. For example "a//b", CR, LF, "c" becomes "a", CR, "c".
  for (const char* p = text; *p; ++p) {
    char ch = *p;
    // Line ends are tested before the comment state, so a comment stops at its line end and the
    // line itself is kept, if only as an empty one.
    if (ch == '\r' || ch == '\n') {
      if (ch == '\r' && p[1] == '\n') ++p;
      *out++ = '\r';
      inComment = false;
    } else if (inComment) {
      continue;
    } else if (ch == '/' && p[1] == '/') {
      inComment = true;
    } else {
      *out++ = ch;
    }
  }
  *out = '\0';
}

void KolmConvertKolmError(USNBlock* usn) { KOLM_CHECKPOINT(usn); }

}  // extern "C"
