// The Add List parser: entries of a first line (name, component count, glyph flags) and one line
// per component (glyph, offsets, placement and scale flags), read through the tokenizer, with
// glyph names looked up in the font's 'post' names.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ATTGInternal.h"
#include "KolmFont.h"
#include "KolmPOST.h"
#include "Parser/ParserCommon.h"

KOLM_SOURCE_FILE("UtilityLibs/AddTrueTypeGlyphs/AddsListParser");

namespace kolm::attg {
namespace {

constexpr uint16_t kNoGlyph = 0xFFFF;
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
    return Placed(PRSSucceeded(usn_));
  }
  bool NextLine() {
    current_.Reset(PRSGetALine(&cursor_, 0, usn_));
    line_ = current_.p;
    return Placed(PRSSucceeded(usn_));
  }
  // The entry (and piece) the parse is in, after what the text at fault.
  std::string Where(std::string_view token) const {
    std::string where(token);
    if (entry_ > 0) {
      if (!where.empty()) where += " in ";
      where += "entry " + std::to_string(entry_) + " \"" + entryName_ + "\"";
      if (component_ > 0) where += ", piece " + std::to_string(component_);
    }
    return where;
  }
  // A tokenizer failure, with the place added to what it says.
  bool Placed(bool ok) {
    if (!ok) SetStr255(usn_->extraText, Where(Str255View(usn_->extraText)));
    return ok;
  }
  bool Fail(int32_t code, std::string_view token = {}) {
    ATTG_FAIL_EXTRA(usn_, code, Where(token));
    return false;
  }
  bool ParseGlyph(const char* token, uint16_t& glyph);
  bool CheckGlyph(const char* token, uint16_t glyph);
  bool ParseFirstLine(AddGlyphEntry& e, std::string& name);
  bool ParseComponentLine(AddGlyphEntry& e, int k);
  bool ParseScale(int16_t& value);

  KmemHandle font_;
  USNBlock* usn_;
  KolmPostLookupHandle lookup_ = nullptr;
  uint32_t glyphCount_ = 0;
  char* cursor_ = nullptr;
  Text current_;
  char* line_ = nullptr;
  // Where the parse is: entry and piece numbers from 1 (0 before the first), the entry's name.
  int entry_ = 0;
  int component_ = 0;
  std::string entryName_;
  std::set<std::string> names_;  // of the entries so far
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

// A piece must be a glyph of the font. A composite piece is kept as it is: the new glyph nests
// it, drawn with its own offsets and scales.
bool Parser::CheckGlyph(const char* token, uint16_t glyph) {
  if (glyph != kNoGlyph && glyph < glyphCount_) return true;
  return Fail(kATTGErrComponentNotFound, std::string("\"") + token + "\"");
}

bool Parser::ParseFirstLine(AddGlyphEntry& e, std::string& name) {
  char token[kPRSTokenSize];
  if (!NextLine() || !Token(token)) return false;
  ++entry_;
  component_ = 0;
  entryName_ = token;
  // The name must be new to the font and to the list: one name, one glyph.
  if (lookup_ && KolmFindGlyphFromPostLookup(lookup_, token, usn_) != kNoGlyph)
    return Fail(kATTGErrDuplicateName, token);
  if (!KolmSucceeded(usn_)) return false;
  if (!names_.insert(token).second) return Fail(kATTGErrDuplicateName, token);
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
        if (glyph == kNoGlyph || glyph >= glyphCount_)
          return Fail(kATTGErrGlyphNameNotFound, std::string("\"") + token + "\"");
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
  component_ = k + 1;
  if (!NextLine() || !Token(token)) return false;
  if (!token[0]) return Fail(kATTGErrBadComponent);
  uint16_t glyph = kNoGlyph;
  if (!ParseGlyph(token, glyph) || !CheckGlyph(token, glyph)) return false;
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
  // A later component must say how it is placed, or be only scaled (a negative scale flips it)
  // and keep its offsets.
  if (k > 0 && flags &&
      !(flags & (kAddComponentZone | kAddComponentLink | kAddComponentUniformScale |
                 kAddComponentXYScale)))
    return Fail(kATTGErrBadFlag);
  return true;
}

KmemPtr Parser::Parse(char* text) {
  glyphCount_ = KolmCountFontGlyphs(font_, usn_);
  if (!KolmSucceeded(usn_)) return nullptr;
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
