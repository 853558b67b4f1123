// The directions of a text by the Unicode bidirectional algorithm (UAX #9, rules P1 to L2), the
// mirrored characters of rule L4 and the default-ignorable characters. The character properties
// come from ICU; the algorithm is ours, written from the published rules, because ICU's own
// resolves some isolates inside embeddings and overrides otherwise than the standard's
// conformance data. Apart from the shaping, so that a program that needs only the directions
// does not load HarfBuzz and FreeType.
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>

#include "TextLayout.h"

namespace kolm::platform {

namespace {

// Bidi_Class values as ICU numbers them (UCharDirection).
enum Class : uint8_t {
  L = U_LEFT_TO_RIGHT, R = U_RIGHT_TO_LEFT, EN = U_EUROPEAN_NUMBER,
  ES = U_EUROPEAN_NUMBER_SEPARATOR, ET = U_EUROPEAN_NUMBER_TERMINATOR, AN = U_ARABIC_NUMBER,
  CS = U_COMMON_NUMBER_SEPARATOR, B = U_BLOCK_SEPARATOR, S = U_SEGMENT_SEPARATOR,
  WS = U_WHITE_SPACE_NEUTRAL, ON = U_OTHER_NEUTRAL, LRE = U_LEFT_TO_RIGHT_EMBEDDING,
  LRO = U_LEFT_TO_RIGHT_OVERRIDE, AL = U_RIGHT_TO_LEFT_ARABIC, RLE = U_RIGHT_TO_LEFT_EMBEDDING,
  RLO = U_RIGHT_TO_LEFT_OVERRIDE, PDF = U_POP_DIRECTIONAL_FORMAT, NSM = U_DIR_NON_SPACING_MARK,
  BN = U_BOUNDARY_NEUTRAL, FSI = U_FIRST_STRONG_ISOLATE, LRI = U_LEFT_TO_RIGHT_ISOLATE,
  RLI = U_RIGHT_TO_LEFT_ISOLATE, PDI = U_POP_DIRECTIONAL_ISOLATE,
};

constexpr uint8_t kMaxDepth = 125;  // BD2
constexpr size_t kBracketStack = 63;  // BD16
constexpr size_t kNone = SIZE_MAX;

bool IsIsolateInitiator(uint8_t c) { return c == LRI || c == RLI || c == FSI; }
bool IsIsolateControl(uint8_t c) { return IsIsolateInitiator(c) || c == PDI; }
// Rule X9: embeddings, overrides, their ends and boundary neutrals take no part.
bool IsRemoved(uint8_t c) {
  return c == LRE || c == RLE || c == LRO || c == RLO || c == PDF || c == BN;
}
// Neutral and isolate formatting characters (NI) of rules N1 and N2.
bool IsNeutral(uint8_t c) { return c == B || c == S || c == WS || c == ON || IsIsolateControl(c); }
// The strong direction a type counts as in rules N0 and N1 (numbers count as R); ON for none.
uint8_t StrongForNeutrals(uint8_t c) {
  if (c == L) return L;
  if (c == R || c == AL || c == EN || c == AN) return R;
  return ON;
}
uint8_t DirectionOfLevel(unsigned level) { return (level & 1) ? R : L; }

// Brackets paired by canonical equivalence (BD16): the angle brackets U+2329 and U+232A are
// U+3008 and U+3009.
UChar32 CanonicalBracket(UChar32 c) {
  if (c == 0x2329) return 0x3008;
  if (c == 0x232A) return 0x3009;
  return c;
}

// The working arrays of a resolution, kept from one text to the next (a line of the tracer, a
// test case) so that a short text costs no allocations.
struct Workspace {
  std::vector<UChar32> characters;
  std::vector<size_t> unitOf;  // per character: its first unit
  std::vector<uint8_t> classes, types, levels;
  std::vector<size_t> matching, kept, runOfStart, sequence;
  std::vector<uint8_t> keptLevels;
  std::vector<bool> matchedPDIs;
  struct Run {
    size_t first, last;  // inclusive, in kept
  };
  std::vector<Run> runs;
  struct Open {
    UChar32 closer;
    size_t at;
  };
  std::vector<Open> open;
  std::vector<std::pair<size_t, size_t>> pairs;
};

Workspace& TheWorkspace() {
  thread_local Workspace workspace;
  return workspace;
}

// One paragraph's resolution, rules P2 to I2, over its characters (code points).
class ParagraphResolver {
 public:
  ParagraphResolver(Workspace& work, size_t start, size_t end)
      : chars_(work.characters), classes_(work.classes), types_(work.types), levels_(work.levels),
        start_(start), end_(end), matching_(work.matching), matchedPDIs_(work.matchedPDIs),
        kept_(work.kept), keptLevels_(work.keptLevels), work_(work) {
    kept_.clear();
    keptLevels_.clear();
    matchedPDIs_.clear();
  }

  // The paragraph's level: given (0 or 1), or by its first strong character.
  uint8_t Resolve(TextDirection direction) {
    MatchIsolates();
    if (direction == TextDirection::kLeftToRight) paragraphLevel_ = 0;
    else if (direction == TextDirection::kRightToLeft) paragraphLevel_ = 1;
    else paragraphLevel_ = FirstStrong(start_, end_) == R ? 1 : 0;
    Explicit();
    for (size_t i = start_; i < end_; ++i) {
      if (!IsRemoved(classes_[i])) {
        kept_.push_back(i);
        keptLevels_.push_back(levels_[i]);
      }
    }
    Sequences();
    // Characters removed by X9 take the level of the character before them, so that they join
    // its run (the paragraph's level at its start).
    uint8_t previous = paragraphLevel_;
    for (size_t i = start_; i < end_; ++i) {
      if (IsRemoved(classes_[i])) levels_[i] = previous;
      previous = levels_[i];
    }
    return paragraphLevel_;
  }

 private:
  // BD9: each isolate initiator's matching PDI, within the paragraph.
  void MatchIsolates() {
    matching_.assign(end_ - start_, kNone);
    std::vector<size_t> open;
    for (size_t i = start_; i < end_; ++i) {
      if (IsIsolateInitiator(classes_[i])) {
        open.push_back(i);
      } else if (classes_[i] == PDI && !open.empty()) {
        matching_[open.back() - start_] = i;
        open.pop_back();
      }
    }
  }
  size_t MatchingPDI(size_t initiator) const { return matching_[initiator - start_]; }

  // P2: the first L, R or AL between from and to, skipping isolates; L, R, or ON for none.
  uint8_t FirstStrong(size_t from, size_t to) const {
    for (size_t i = from; i < to; ++i) {
      const uint8_t c = classes_[i];
      if (c == L) return L;
      if (c == R || c == AL) return R;
      if (IsIsolateInitiator(c)) {
        const size_t pdi = MatchingPDI(i);
        if (pdi == kNone) return ON;
        i = pdi;
      }
    }
    return ON;
  }

  // X1 to X8: the explicit levels and overrides.
  void Explicit() {
    struct Entry {
      uint8_t level;
      uint8_t override;  // ON for none, else L or R
      bool isolate;
    };
    std::array<Entry, kMaxDepth + 2> stack;
    size_t depth = 0;
    stack[depth++] = {paragraphLevel_, ON, false};
    unsigned overflowIsolates = 0, overflowEmbeddings = 0, validIsolates = 0;
    for (size_t i = start_; i < end_; ++i) {
      uint8_t c = classes_[i];
      types_[i] = c;
      const Entry& top = stack[depth - 1];
      switch (c) {
        case RLE: case LRE: case RLO: case LRO: {
          const bool rtl = c == RLE || c == RLO;
          const unsigned level = rtl ? (top.level + 1) | 1 : (top.level + 2) & ~1u;
          levels_[i] = top.level;
          if (level <= kMaxDepth && overflowIsolates == 0 && overflowEmbeddings == 0) {
            const uint8_t override = c == RLO ? R : c == LRO ? L : ON;
            stack[depth++] = {uint8_t(level), override, false};
          } else if (overflowIsolates == 0) {
            ++overflowEmbeddings;
          }
          break;
        }
        case RLI: case LRI: case FSI: {
          levels_[i] = top.level;
          if (top.override != ON) types_[i] = top.override;
          bool rtl = c == RLI;
          if (c == FSI) {
            const size_t pdi = MatchingPDI(i);
            rtl = FirstStrong(i + 1, pdi == kNone ? end_ : pdi) == R;
          }
          const unsigned level = rtl ? (top.level + 1) | 1 : (top.level + 2) & ~1u;
          if (level <= kMaxDepth && overflowIsolates == 0 && overflowEmbeddings == 0) {
            ++validIsolates;
            stack[depth++] = {uint8_t(level), ON, true};
          } else {
            ++overflowIsolates;
          }
          break;
        }
        case PDI:
          if (overflowIsolates > 0) {
            --overflowIsolates;
          } else if (validIsolates > 0) {
            overflowEmbeddings = 0;
            while (!stack[depth - 1].isolate) --depth;
            --depth;
            --validIsolates;
          }
          levels_[i] = stack[depth - 1].level;
          if (stack[depth - 1].override != ON) types_[i] = stack[depth - 1].override;
          break;
        case PDF:
          levels_[i] = top.level;
          if (overflowIsolates > 0) {
          } else if (overflowEmbeddings > 0) {
            --overflowEmbeddings;
          } else if (!top.isolate && depth >= 2) {
            --depth;
          }
          break;
        case B:
          levels_[i] = paragraphLevel_;
          break;
        case BN:
          levels_[i] = top.level;
          break;
        default:
          levels_[i] = top.level;
          if (top.override != ON) types_[i] = top.override;
          break;
      }
    }
  }

  // X10: the isolating run sequences, each resolved by the weak, neutral and implicit rules.
  void Sequences() {
    // The level runs, as ranges of kept_.
    std::vector<Workspace::Run>& runs = work_.runs;
    runs.clear();
    for (size_t k = 0; k < kept_.size(); ++k) {
      if (k == 0 || levels_[kept_[k]] != levels_[kept_[k - 1]]) runs.push_back({k, k});
      else runs.back().last = k;
    }
    // The run that starts at each PDI that matches an initiator.
    std::vector<size_t>& runOfStart = work_.runOfStart;
    runOfStart.assign(end_ - start_, kNone);
    for (size_t r = 0; r < runs.size(); ++r) runOfStart[kept_[runs[r].first] - start_] = r;
    std::vector<size_t>& sequence = work_.sequence;
    for (size_t r = 0; r < runs.size(); ++r) {
      const size_t first = kept_[runs[r].first];
      if (classes_[first] == PDI && IsMatchedPDI(first)) continue;
      sequence.clear();
      for (size_t at = r; at != kNone;) {
        for (size_t k = runs[at].first; k <= runs[at].last; ++k) sequence.push_back(kept_[k]);
        const size_t last = kept_[runs[at].last];
        const size_t pdi = IsIsolateInitiator(classes_[last]) ? MatchingPDI(last) : kNone;
        at = pdi == kNone ? kNone : runOfStart[pdi - start_];
      }
      ResolveSequence(sequence);
    }
  }

  bool IsMatchedPDI(size_t pdi) const {
    if (matchedPDIs_.empty()) {
      matchedPDIs_.assign(end_ - start_, false);
      for (size_t m : matching_) {
        if (m != kNone) matchedPDIs_[m - start_] = true;
      }
    }
    return matchedPDIs_[pdi - start_];
  }

  // The explicit level of the kept character before (or after) i in the paragraph; the
  // paragraph's level when there is none.
  uint8_t KeptLevelBefore(size_t i) const {
    const auto at = std::lower_bound(kept_.begin(), kept_.end(), i);
    return at == kept_.begin() ? paragraphLevel_ : keptLevels_[size_t(at - kept_.begin()) - 1];
  }
  uint8_t KeptLevelAfter(size_t i) const {
    const auto at = std::upper_bound(kept_.begin(), kept_.end(), i);
    return at == kept_.end() ? paragraphLevel_ : keptLevels_[size_t(at - kept_.begin())];
  }

  void ResolveSequence(const std::vector<size_t>& seq) {
    const size_t n = seq.size();
    const uint8_t level = levels_[seq[0]];
    const uint8_t sos = DirectionOfLevel(std::max(level, KeptLevelBefore(seq[0])));
    const size_t lastChar = seq[n - 1];
    const uint8_t after =
        IsIsolateInitiator(classes_[lastChar]) ? paragraphLevel_ : KeptLevelAfter(lastChar);
    const uint8_t eos = DirectionOfLevel(std::max(level, after));
    auto type = [&](size_t k) -> uint8_t& { return types_[seq[k]]; };

    // W1: non-spacing marks take the type before them (ON after an isolate control).
    for (size_t k = 0; k < n; ++k) {
      if (type(k) != NSM) continue;
      if (k == 0) type(k) = sos;
      else type(k) = IsIsolateControl(type(k - 1)) ? uint8_t(ON) : type(k - 1);
    }
    // W2, W3: European numbers after Arabic letters are Arabic numbers; AL becomes R.
    uint8_t strong = sos;
    for (size_t k = 0; k < n; ++k) {
      uint8_t& t = type(k);
      if (t == L || t == R || t == AL) strong = t;
      if (t == EN && strong == AL) t = AN;
    }
    for (size_t k = 0; k < n; ++k) {
      if (type(k) == AL) type(k) = R;
    }
    // W4: a single separator between two numbers of a kind.
    for (size_t k = 1; k + 1 < n; ++k) {
      uint8_t& t = type(k);
      const uint8_t before = type(k - 1), next = type(k + 1);
      if (t == ES && before == EN && next == EN) t = EN;
      else if (t == CS && before == EN && next == EN) t = EN;
      else if (t == CS && before == AN && next == AN) t = AN;
    }
    // W5: terminators next to European numbers.
    for (size_t k = 0; k < n;) {
      if (type(k) != ET) {
        ++k;
        continue;
      }
      size_t end = k;
      while (end < n && type(end) == ET) ++end;
      const bool number = (k > 0 && type(k - 1) == EN) || (end < n && type(end) == EN);
      if (number) {
        for (size_t j = k; j < end; ++j) type(j) = EN;
      }
      k = end;
    }
    // W6, W7.
    for (size_t k = 0; k < n; ++k) {
      uint8_t& t = type(k);
      if (t == ES || t == ET || t == CS) t = ON;
    }
    strong = sos;
    for (size_t k = 0; k < n; ++k) {
      uint8_t& t = type(k);
      if (t == L || t == R) strong = t;
      if (t == EN && strong == L) t = L;
    }
    const uint8_t embedding = DirectionOfLevel(level);
    BracketPairs(seq, sos, embedding);
    // N1, N2: runs of neutrals take the direction around them when both sides agree, else the
    // embedding direction.
    for (size_t k = 0; k < n;) {
      if (!IsNeutral(type(k))) {
        ++k;
        continue;
      }
      size_t end = k;
      while (end < n && IsNeutral(type(end))) ++end;
      const uint8_t before = k == 0 ? sos : StrongForNeutrals(type(k - 1));
      const uint8_t next = end == n ? eos : StrongForNeutrals(type(end));
      const uint8_t direction = before == next ? before : embedding;
      for (size_t j = k; j < end; ++j) type(j) = direction;
      k = end;
    }
    // I1, I2.
    for (size_t k = 0; k < n; ++k) {
      const uint8_t t = type(k);
      uint8_t& l = levels_[seq[k]];
      if ((l & 1) == 0) {
        if (t == R) l += 1;
        else if (t == AN || t == EN) l += 2;
      } else if (t == L || t == EN || t == AN) {
        l += 1;
      }
    }
  }

  // N0: paired brackets take the embedding direction when they hold text of it, else the
  // direction of the text they hold when the text before them has it too.
  void BracketPairs(const std::vector<size_t>& seq, uint8_t sos, uint8_t embedding) {
    const size_t n = seq.size();
    std::vector<Workspace::Open>& open = work_.open;
    std::vector<std::pair<size_t, size_t>>& pairs = work_.pairs;
    open.clear();
    pairs.clear();
    for (size_t k = 0; k < n; ++k) {
      if (types_[seq[k]] != ON) continue;
      const UChar32 c = chars_[seq[k]];
      const int kind = u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE);
      if (kind == U_BPT_OPEN) {
        if (open.size() == kBracketStack) break;
        open.push_back({CanonicalBracket(u_getBidiPairedBracket(c)), k});
      } else if (kind == U_BPT_CLOSE) {
        const UChar32 closer = CanonicalBracket(c);
        for (size_t s = open.size(); s-- > 0;) {
          if (open[s].closer == closer) {
            pairs.emplace_back(open[s].at, k);
            open.resize(s);
            break;
          }
        }
      }
    }
    if (pairs.empty()) return;
    std::sort(pairs.begin(), pairs.end());
    const uint8_t opposite = embedding == L ? R : L;
    for (const auto& [opener, closer] : pairs) {
      bool found = false, foundOpposite = false;
      for (size_t k = opener + 1; k < closer && !found; ++k) {
        const uint8_t s = StrongForNeutrals(types_[seq[k]]);
        if (s == embedding) found = true;
        else if (s == opposite) foundOpposite = true;
      }
      uint8_t direction = ON;
      if (found) {
        direction = embedding;
      } else if (foundOpposite) {
        uint8_t before = sos;
        for (size_t k = opener; k-- > 0;) {
          const uint8_t s = StrongForNeutrals(types_[seq[k]]);
          if (s != ON) {
            before = s;
            break;
          }
        }
        direction = before == opposite ? opposite : embedding;
      }
      if (direction == ON) continue;
      for (const size_t bracket : {opener, closer}) {
        types_[seq[bracket]] = direction;
        // Marks that followed the bracket (W1 gave them its type) follow its new one.
        for (size_t k = bracket + 1; k < n && classes_[seq[k]] == NSM; ++k) {
          types_[seq[k]] = direction;
        }
      }
    }
  }

  const std::vector<UChar32>& chars_;
  const std::vector<uint8_t>& classes_;
  std::vector<uint8_t>& types_;
  std::vector<uint8_t>& levels_;
  const size_t start_, end_;
  uint8_t paragraphLevel_ = 0;
  std::vector<size_t>& matching_;  // per character from start_: its matching PDI, or kNone
  std::vector<bool>& matchedPDIs_;
  std::vector<size_t>& kept_;  // the characters X9 keeps, in order
  std::vector<uint8_t>& keptLevels_;  // their explicit levels (before rules I1 and I2)
  Workspace& work_;
};

// Below U+0590 (the Hebrew block) no character is right to left, an Arabic number or a
// directional control: a text of those alone is all at level 0 unless its paragraphs are right
// to left.
bool PlainlyLeftToRight(std::u16string_view text, TextDirection direction) {
  return direction != TextDirection::kRightToLeft &&
         std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x0590; });
}

// Rule L1's whitespace: blanks, isolate controls and what X9 removed.
bool IsTrailingWhitespace(uint8_t c) { return c == WS || IsIsolateControl(c) || IsRemoved(c); }

}  // namespace

BidiText::BidiText(std::u16string_view text, TextDirection direction) : length_(text.size()) {
  if (PlainlyLeftToRight(text, direction)) {
    // P1: the paragraphs, all left to right.
    for (size_t i = 0; i < text.size(); ++i) {
      if (u_charDirection(text[i]) == U_BLOCK_SEPARATOR) paragraphs_.push_back({i + 1, 0});
    }
    if (paragraphs_.empty() || paragraphs_.back().limit != text.size())
      paragraphs_.push_back({text.size(), 0});
    return;
  }
  Workspace& work = TheWorkspace();
  std::vector<UChar32>& characters = work.characters;
  std::vector<size_t>& unitOf = work.unitOf;
  characters.clear();
  unitOf.clear();
  for (size_t i = 0; i < text.size();) {
    UChar32 c;
    const size_t at = i;
    U16_NEXT(text.data(), i, text.size(), c);
    characters.push_back(c);
    unitOf.push_back(at);
  }
  const size_t count = characters.size();
  std::vector<uint8_t>& classes = work.classes;
  std::vector<uint8_t>& types = work.types;
  std::vector<uint8_t>& levels = work.levels;
  classes.resize(count);
  types.resize(count);
  levels.resize(count);
  for (size_t i = 0; i < count; ++i) classes[i] = uint8_t(u_charDirection(characters[i]));
  for (size_t start = 0; start < count;) {
    size_t end = start;
    while (end < count && classes[end] != B) ++end;
    if (end < count) ++end;  // the separator belongs to its paragraph
    const uint8_t level = ParagraphResolver(work, start, end).Resolve(direction);
    paragraphs_.push_back({end < count ? unitOf[end] : text.size(), level});
    start = end;
  }
  // A text all at level 0 (no right-to-left character in the end) needs no levels kept.
  if (std::all_of(levels.begin(), levels.end(), [](uint8_t level) { return level == 0; }) &&
      std::all_of(paragraphs_.begin(), paragraphs_.end(),
                  [](const Paragraph& paragraph) { return paragraph.level == 0; })) {
    return;
  }
  levels_.resize(text.size());
  classes_.resize(text.size());
  for (size_t i = 0; i < count; ++i) {
    const size_t unit = unitOf[i], next = i + 1 < count ? unitOf[i + 1] : text.size();
    for (size_t u = unit; u < next; ++u) {
      levels_[u] = levels[i];
      classes_[u] = classes[i];
    }
  }
}

const BidiText::Paragraph& BidiText::ParagraphOf(size_t offset) const {
  const auto holder = std::upper_bound(
      paragraphs_.begin(), paragraphs_.end(), offset,
      [](size_t at, const Paragraph& paragraph) { return at < paragraph.limit; });
  return holder == paragraphs_.end() ? paragraphs_.back() : *holder;
}

TextDirection BidiText::ParagraphAt(size_t offset) const {
  if (paragraphs_.empty()) return TextDirection::kLeftToRight;
  return (ParagraphOf(offset).level & 1) ? TextDirection::kRightToLeft
                                         : TextDirection::kLeftToRight;
}

std::vector<uint8_t> BidiText::LineLevels(size_t start, size_t end) const {
  end = std::min(end, length_);
  start = std::min(start, end);
  if (levels_.empty()) return std::vector<uint8_t>(end - start, 0);
  std::vector<uint8_t> line(levels_.begin() + ptrdiff_t(start), levels_.begin() + ptrdiff_t(end));
  // L1: separators, and the whitespace before them and at the line's end, at the paragraph's
  // level.
  bool trailing = true;
  for (size_t i = end; i-- > start;) {
    const uint8_t c = classes_[i];
    if (c == S || c == B) {
      line[i - start] = ParagraphOf(i).level;
      trailing = true;
    } else if (trailing && IsTrailingWhitespace(c)) {
      line[i - start] = ParagraphOf(i).level;
    } else {
      trailing = false;
    }
  }
  return line;
}

std::vector<DirectionalRun> BidiText::LineRuns(size_t start, size_t end) const {
  end = std::min(end, length_);
  start = std::min(start, end);
  if (start == end) return {};
  if (levels_.empty()) return {{0, end - start, false}};
  const std::vector<uint8_t> levels = LineLevels(start, end);
  struct LevelRun {
    size_t start, length;
    uint8_t level;
  };
  std::vector<LevelRun> runs;
  std::vector<DirectionalRun> visual;
  // A line that holds the end of a paragraph is reordered paragraph by paragraph.
  for (size_t piece = 0; piece < levels.size();) {
    const size_t limit = std::min(levels.size(), ParagraphOf(start + piece).limit - start);
    runs.clear();
    uint8_t highest = 0, lowestOdd = UINT8_MAX;
    for (size_t i = piece; i < limit; ++i) {
      const uint8_t level = levels[i];
      if (runs.empty() || runs.back().level != level) runs.push_back({i, 0, level});
      ++runs.back().length;
      highest = std::max(highest, level);
      if (level & 1) lowestOdd = std::min(lowestOdd, level);
    }
    // L2: from the highest level down to the lowest odd one, each stretch of runs at that level
    // or above is reversed.
    for (unsigned level = highest; level >= lowestOdd && level > 0; --level) {
      for (size_t i = 0; i < runs.size();) {
        if (runs[i].level < level) {
          ++i;
          continue;
        }
        size_t j = i;
        while (j < runs.size() && runs[j].level >= level) ++j;
        std::reverse(runs.begin() + ptrdiff_t(i), runs.begin() + ptrdiff_t(j));
        i = j;
      }
    }
    for (const LevelRun& run : runs) visual.push_back({run.start, run.length, (run.level & 1) != 0});
    piece = limit;
  }
  return visual;
}

std::vector<DirectionalRun> VisualRuns(std::u16string_view text, TextDirection paragraph) {
  return BidiText(text, paragraph).LineRuns(0, text.size());
}

uint32_t MirroredCharacter(uint32_t c) {
  return c > 0x10FFFF ? c : uint32_t(u_charMirror(UChar32(c)));
}

bool IsDefaultIgnorable(uint32_t c) {
  // The Hangul fillers are default-ignorable, yet old Hangul is drawn with them as blanks that
  // take room: HarfBuzz leaves them as the font has them.
  switch (c) {
    case 0x115F: case 0x1160: case 0x3164: case 0xFFA0: return false;
    default: break;
  }
  return c <= 0x10FFFF && u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

}  // namespace kolm::platform
