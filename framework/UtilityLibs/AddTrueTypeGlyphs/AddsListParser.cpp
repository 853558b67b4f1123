// The Add List parser: entries of a first line (name, component count, glyph flags) and one line
// per component (glyph, offsets, placement and scale flags), read through the tokenizer, with
// glyph names looked up in the font's 'post' names.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ATTGInternal.h"
#include "KolmFont.h"
#include "KolmGLYF.h"
#include "KolmPOST.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "Parser/ParserCommon.h"

KOLM_SOURCE_FILE("UtilityLibs/AddTrueTypeGlyphs/AddsListParser");

namespace kolm::attg {
namespace {

constexpr uint16_t kNoGlyph = 0xFFFF;
constexpr int16_t kCompositeContours = -1;
constexpr KolmFixed kLargest214 = 0x1FFFF;   // just under 2.0 in 16.16 that 2.14 still holds
constexpr KolmFixed kSmallest214 = -0x20000; // -2.0

// A framework text block freed at the end of the scope.
struct Text {
  char* p = nullptr;
  Text() = default;
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  ~Text() { Reset(nullptr); }
  void Reset(char* text) {
    ScratchUSN scratch;
    if (p) KmemDisposePtr(p, &scratch);
    p = text;
  }
};

void Progress(USNBlock* usn, const std::string& text) {
  if (usn && usn->progressProc)
    USNReportProgress(kKolmAnyMessageType, 0, 0, text.c_str(), uint32_t(text.size()), usn);
}

class Parser {
 public:
  Parser(KmemHandle font, USNBlock* usn) : font_(font), usn_(usn) {}
  ~Parser() {
    ScratchUSN scratch;
    if (lookup_) KolmDisposePostLookupHandle(lookup_, &scratch);
  }

  KmemPtr Parse(char* text);

 private:
  // The next token of the current line; empty at its end.
  bool Token(char* token) {
    PRSGetToken(&line_, token, 0, usn_);
    return PRSSucceeded(usn_);
  }
  bool NextLine() {
    current_.Reset(PRSGetALine(&cursor_, 0, usn_));
    line_ = current_.p;
    return PRSSucceeded(usn_);
  }
  bool Fail(int32_t code, std::string_view extra = {}) {
    ATTG_FAIL_EXTRA(usn_, code, extra);
    return false;
  }
  bool ParseGlyph(const char* token, uint16_t& glyph);
  std::string GlyphName(uint16_t glyph);
  bool NormalizeGlyph(uint16_t& glyph);
  bool ParseFirstLine(AddGlyphEntry& e, std::string& name);
  bool ParseComponentLine(AddGlyphEntry& e, int k);
  bool ParseScale(int16_t& value);

  KmemHandle font_;
  USNBlock* usn_;
  KolmPostLookupHandle lookup_ = nullptr;
  uint32_t glyphCount_ = 0;
  bool hasGlyf_ = false;
  char* cursor_ = nullptr;
  Text current_;
  char* line_ = nullptr;
};

bool Parser::ParseGlyph(const char* token, uint16_t& glyph) {
  const char c = token[0];
  if (c >= '0' && c <= '9') {
    const int32_t number = PRSConvertNumber(token, usn_);
    if (!PRSSucceeded(usn_)) return false;
    glyph = uint16_t(number);  // kept modulo 65536
    return true;
  }
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.') {
    glyph = lookup_ ? KolmFindGlyphFromPostLookup(lookup_, token, usn_) : kNoGlyph;
    return KolmSucceeded(usn_);
  }
  return Fail(kATTGErrBadComponent, token);
}

std::string Parser::GlyphName(uint16_t glyph) {
  char name[256] = "";
  ScratchUSN scratch;
  KolmGetGlyphName(font_, glyph, name, &scratch);
  return name;
}

// A composite of one piece stands for that piece; a composite of several cannot be a component.
bool Parser::NormalizeGlyph(uint16_t& glyph) {
  if (glyph == kNoGlyph || glyph >= glyphCount_)
    return Fail(kATTGErrComponentNotFound, std::to_string(glyph));
  if (!hasGlyf_) return true;
  KmemPtr data = KolmGetTTGlyphData(font_, glyph, usn_);
  if (!KolmSucceeded(usn_)) return false;
  if (!data) return true;  // an empty glyph
  ScratchUSN scratch;
  const uint32_t size = KmemGetPtrSize(data, &scratch);
  Cursor c(ByteView(data, size));
  const int16_t contours = c.S16();
  c.Skip(8);
  const uint16_t flags = c.U16();
  const uint16_t piece = c.U16();
  const bool ok = c.ok();
  KmemDisposePtr(data, &scratch);
  if (contours != kCompositeContours) return true;
  if (!ok) return Fail(kATTGErrReadPastEnd, std::to_string(glyph));
  if (usn_->progressProc) {
    char text[64];
    std::snprintf(text, sizeof text, "Normalizing for recursion glyph %d ", int(glyph));
    Progress(usn_, text + GlyphName(glyph) + "\n");
  }
  if (flags & kKolmComponentMoreComponents)
    return Fail(kATTGErrCompositeComponent, std::to_string(glyph));
  glyph = piece;
  if (usn_->progressProc) {
    char text[64];
    std::snprintf(text, sizeof text, "\tIt normalizes to glyph %d ", int(glyph));
    Progress(usn_, text + GlyphName(glyph) + "\n");
  }
  return true;
}

bool Parser::ParseFirstLine(AddGlyphEntry& e, std::string& name) {
  char token[kPRSTokenSize];
  if (!NextLine() || !Token(token)) return false;
  if (lookup_ && KolmFindGlyphFromPostLookup(lookup_, token, usn_) != kNoGlyph)
    return Fail(kATTGErrDuplicateName, token);
  if (!KolmSucceeded(usn_)) return false;
  name = token;
  ClearEntry(e);
  if (!Token(token)) return false;
  if (!token[0]) return Fail(kATTGErrBadCount);
  const int32_t count = PRSConvertNumber(token, usn_);
  if (!PRSSucceeded(usn_)) return false;
  // An entry holds four components at most.
  if (count < 1 || count > kAddGlyphMaxComponents) return Fail(kATTGErrBadCount, token);
  e.componentCount = uint16_t(count);
  if (usn_->progressProc) {
    char text[kPRSTokenSize + 64];
    std::snprintf(text, sizeof text, "Making a new glyph named \"%s\" from %d pieces\n",
                  name.c_str(), count);
    Progress(usn_, text);
  }
  while (true) {
    if (!Token(token)) return false;
    if (!token[0]) return true;
    if (token[0] != '-') return Fail(kATTGErrBadFlag, token);
    switch (token[1] | 0x20) {
      case 'c': e.glyphFlags |= kAddGlyphCombinedAdvance; break;
      case 'z': e.glyphFlags |= kAddGlyphZeroSideBearing; break;
      case 'w': {
        if (!Token(token)) return false;
        uint16_t glyph = kNoGlyph;
        if (!token[0]) return Fail(kATTGErrGlyphNameNotFound);
        if (!ParseGlyph(token, glyph)) return false;
        if (glyph == kNoGlyph || glyph >= glyphCount_) return Fail(kATTGErrGlyphNameNotFound, token);
        e.glyphFlags |= kAddGlyphWidthGlyph;
        e.widthGlyph = glyph;
        break;
      }
      case 'v': {
        if (!Token(token)) return false;
        if (!token[0]) return Fail(kATTGErrNoVChar);
        e.vChar = PRSConvertNumber(token, usn_);
        if (!PRSSucceeded(usn_)) return false;
        break;
      }
      default: return Fail(kATTGErrBadFlag, token);
    }
  }
}

bool Parser::ParseScale(int16_t& value) {
  char token[kPRSTokenSize];
  if (!Token(token)) return false;
  if (!token[0]) return Fail(kATTGErrBadFixed);
  const KolmFixed fixed = PRSConvertFixed(token, usn_);
  if (!PRSSucceeded(usn_)) return false;
  // 2.14 holds -2.0 up to just under 2.0; a larger scale would wrap into another one.
  if (fixed < kSmallest214 || fixed > kLargest214) return Fail(kATTGErrBadFixed, token);
  value = int16_t(fixed >> 2);
  return true;
}

bool Parser::ParseComponentLine(AddGlyphEntry& e, int k) {
  char token[kPRSTokenSize];
  if (!NextLine() || !Token(token)) return false;
  if (!token[0]) return Fail(kATTGErrBadComponent);
  uint16_t glyph = kNoGlyph;
  if (!ParseGlyph(token, glyph) || !NormalizeGlyph(glyph)) return false;
  e.componentGlyph[k] = glyph;
  int16_t* deltas[2] = {&e.deltaX[k], &e.deltaY[k]};
  const int32_t missing[2] = {kATTGErrNoDeltaX, kATTGErrNoDeltaY};
  for (int d = 0; d < 2; ++d) {
    if (!Token(token)) return false;
    if (!token[0]) return Fail(missing[d]);
    const int32_t value = PRSConvertSignedNumber(token, usn_);
    if (!PRSSucceeded(usn_)) return false;
    if (value < INT16_MIN || value > INT16_MAX) return Fail(kATTGErrBadNumber, token);
    *deltas[d] = int16_t(value);
  }
  uint16_t& flags = e.componentFlags[k];
  while (true) {
    if (!Token(token)) return false;
    if (!token[0]) break;
    if (token[0] != '-') return Fail(kATTGErrBadFlag, token);
    switch (token[1] | 0x20) {
      case 'z': flags |= kAddComponentZone; break;
      case 'l': flags |= kAddComponentLink; break;
      case 'g': flags |= kAddComponentGap; break;
      case 'r': {
        const char digit = token[2];
        if (digit < '1' || digit > '3' || digit - '0' >= k) return Fail(kATTGErrBadReference, token);
        flags |= uint16_t(digit - '0');
        break;
      }
      case 's':
        if (!ParseScale(e.xScale[k])) return false;
        flags |= kAddComponentUniformScale;
        break;
      case 'x':
        if (!ParseScale(e.xScale[k])) return false;
        flags |= kAddComponentXYScale;
        break;
      case 'y':
        if (!ParseScale(e.yScale[k])) return false;
        flags |= kAddComponentXYScale;
        break;
      default: return Fail(kATTGErrBadFlag, token);
    }
  }
  // A link names an earlier component of the same entry by its index.
  if ((flags & kAddComponentLink) && !(flags & kAddComponentZone) && (e.deltaX[k] < 0 || e.deltaX[k] >= k))
    return Fail(kATTGErrBadReference);
  // A later component must say how it is placed.
  if (k > 0 && flags &&
      !(flags & (kAddComponentZone | kAddComponentLink | kAddComponentUniformScale)))
    return Fail(kATTGErrBadFlag);
  return true;
}

KmemPtr Parser::Parse(char* text) {
  glyphCount_ = KolmCountFontGlyphs(font_, usn_);
  if (!KolmSucceeded(usn_)) return nullptr;
  hasGlyf_ = KolmFontHasTable(font_, tag::glyf, usn_) != 0;
  lookup_ = KolmNewPostLookupHandle(font_, usn_);
  if (!KolmSucceeded(usn_)) return nullptr;
  std::vector<AddGlyphEntry> entries;
  std::vector<std::string> names;
  cursor_ = text;
  while (*cursor_) {
    AddGlyphEntry e;
    std::string name;
    if (!ParseFirstLine(e, name)) return nullptr;
    for (int k = 0; k < e.componentCount; ++k)
      if (!ParseComponentLine(e, k)) return nullptr;
    entries.push_back(e);
    names.push_back(std::move(name));
  }
  if (entries.empty()) return nullptr;
  return BuildList(entries, names, usn_);
}

}  // namespace
}  // namespace kolm::attg

extern "C" {

KmemPtr MakeAddsList(const KolmFSSpec* file, KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  kolm::attg::Text text;
  text.p = PRSReadFileIntoBuffer(file, 1, 1, usn);
  if (!kolm::attg::PRSSucceeded(usn)) return nullptr;
  kolm::attg::Parser parser(font, usn);
  return parser.Parse(text.p);
}

KmemPtr MakeAddsListFromString(const char* text, KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  std::string copy = text ? text : "";
  kolm::attg::Parser parser(font, usn);
  return parser.Parse(copy.data());
}

}  // extern "C"
