// The metamorphosis tracer. The table is read through the metamorphosis model once per font: its
// chains and subtables, and every state table opened with its counts proven, so that the machines
// take states and entries without a check of their own. What the model does not prove (a glyph's
// class, the glyph lists, ligature actions and substitutions an entry leads to) is checked before
// it is used. Bad data ends the subtable it is in (with a trace line), never the run.
#include "MorphTrace.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <numeric>
#include <optional>
#include <string>
#include <unordered_map>

#include "GlyphNames.h"
#include "KolmCodes.h"
#include "KolmFont.h"
#include "KolmOwners.h"
#include "KolmPOST.h"
#include "KolmTags.h"
#include "KolmUnicodeName.h"
#include "LookupTables/LookupTables.h"
#include "TextLayout.h"

namespace kolm::trace {

// The table as the model reads it and, by chain and subtable, the frame of every state table,
// opened once for every run.
struct MorphFont::Tables {
  struct Prepared {
    kolm::morph::StateFrame frame;
    bool opened = false;  // the model proved its counts and offsets
    // Each glyph's class once a 'morx' lookup has given it (a search of the lookup table per
    // glyph and subtable was a sixth of a run), kUnknownClass before.
    mutable std::vector<uint16_t> classes;
    // The entry index of every cell of the states the frame counted (cells[state * class count
    // + class]) and every entry the frame counted, read from the table on the subtable's first
    // run: reading them again at every glyph was nearly a third of a run.
    mutable std::vector<uint16_t> cells;
    mutable std::vector<kolm::morph::Entry> entries;
    mutable bool decoded = false;
  };
  kolm::morph::Table table;
  std::vector<std::vector<Prepared>> subtables;
};

namespace {

using kolm::ByteView;
namespace morph = kolm::morph;

constexpr char kHashLine[] = "##################################################\n";
constexpr char kChainLine[] = "========================================\n";
constexpr char kSubtableLine[] = "------------------------------\n";
constexpr char kOutOfRange[] = "\tSubtable data out of range; subtable ended\n";
constexpr char kTooManySteps[] = "\tToo many steps without advancing; subtable ended\n";
constexpr char kTooManyGlyphs[] = "\tThe glyph run would grow past %zu glyphs; subtable ended\n";
constexpr char kStackUnderflow[] =
    "\tMore components taken than were pushed; action list ended, its deletions undone\n";
constexpr char kActionOutOfRange[] =
    "\tAction, component or ligature index out of range; action list ended, its deletions undone\n";

// The status block of the per-glyph lookups: cleared once, and again only after a failure.
// Clearing the whole block (over a kilobyte of message text) for each glyph cost more than the
// lookups themselves.
USNBlock* LookupStatus() {
  thread_local USNBlock block = [] {
    USNBlock cleared;
    ClearUSN(&cleared);
    return cleared;
  }();
  if (block.code != 0) ClearUSN(&block);
  return &block;
}

// Bounds on machines that do not move on.
constexpr uint32_t kStepsOnOneGlyph = 64;
constexpr uint32_t kStepsPerGlyph = 64;
// The longest a run of n glyphs may grow through insertions: kGrowthFactor times n, and never
// less than kGrowthFloor.
constexpr size_t kGrowthFactor = 16;
constexpr size_t kGrowthFloor = 256;

constexpr const char* kVerbNames[16] = {
    "none",         "Ax->xA",       "xD->Dx",       "AxD->DxA",     "ABx->xAB",    "ABx->xBA",
    "xCD->CDx",     "xCD->DCx",     "AxCD->CDxA",   "AxCD->DCxA",   "ABxD->DxAB",  "ABxD->DxBA",
    "ABxCD->CDxAB", "ABxCD->CDxBA", "ABxCD->DCxAB", "ABxCD->DCxBA"};

// How many glyphs each verb takes from the start (A, B) and the end (C, D) of the range, and
// whether it reverses them.
struct Verb {
  uint8_t left, right;
  bool reverseLeft, reverseRight;
};
constexpr Verb kVerbs[16] = {
    {0, 0, false, false}, {1, 0, false, false}, {0, 1, false, false}, {1, 1, false, false},
    {2, 0, false, false}, {2, 0, true, false},  {0, 2, false, false}, {0, 2, false, true},
    {1, 2, false, false}, {1, 2, false, true},  {2, 1, false, false}, {2, 1, true, false},
    {2, 2, false, false}, {2, 2, true, false},  {2, 2, false, true},  {2, 2, true, true}};

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// The trace's output: formatted lines, and glyphs written as the font names them.
class Trace {
 public:
  Trace(const MorphFont& font, std::ostream* out) : font_(font), out_(out) {}

  bool on() const { return out_ != nullptr; }

  // Inline, so that a run without a trace pays a test, not a call that sets up its arguments.
  template <typename... Args>
  void Print(const char* format, Args... args) {
    if (out_) PrintOn(format, args...);
  }
  void Print(const char* text) {
    if (out_) PrintOn("%s", text);
  }

 private:
  void PrintOn(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    char small[512];
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length >= 0 && size_t(length) < sizeof small) {
      out_->write(small, length);
    } else if (length > 0) {
      std::string large(size_t(length) + 1, '\0');
      std::vsnprintf(large.data(), large.size(), format, args);
      out_->write(large.data(), length);
    }
    va_end(args);
  }

 public:
  const std::string& Glyph(uint16_t glyph) const { return font_.GlyphText(glyph); }

  void GlyphList(const std::vector<GlyphRecord>& glyphs) {
    if (!out_) return;
    Print("Glyphs:\n");
    for (size_t i = 0; i < glyphs.size(); ++i) {
      Print("\t%zu\t%s\n", i, Glyph(glyphs[i].glyph).c_str());
    }
  }

 private:
  const MorphFont& font_;
  std::ostream* out_;
};

// A state table as the machines read it: the frame the model opened, and the class of a glyph.
constexpr uint16_t kUnknownClass = 0xFFFF;

class StateMachine {
 public:
  explicit StateMachine(const MorphFont::Tables::Prepared& prepared)
      : frame_(prepared.frame), classes_(prepared.classes), cells_(prepared.cells),
        entries_(prepared.entries) {
    if (prepared.decoded) return;
    prepared.decoded = true;
    const uint32_t classCount = frame_.classCount();
    cells_.reserve(size_t{frame_.stateCount} * classCount);
    for (uint32_t state = 0; state < frame_.stateCount; ++state) {
      for (uint32_t glyphClass = 0; glyphClass < classCount; ++glyphClass) {
        cells_.push_back(uint16_t(frame_.Cell(state, glyphClass)));
      }
    }
    entries_.reserve(frame_.entryCount);
    for (uint32_t index = 0; index < frame_.entryCount; ++index) entries_.push_back(frame_.EntryAt(index));
  }

  const morph::StateFrame& frame() const { return frame_; }
  bool extended() const { return frame_.format == morph::Format::kMorx; }
  const ByteView& bytes() const { return frame_.table; }

  // The glyph's class; false when the lookup fails or gives a class past the table's.
  bool ClassOf(uint16_t glyph, uint32_t& glyphClass) const {
    glyphClass = morph::kOutOfBoundsClass;
    if (glyph == kDeletedGlyph) {
      glyphClass = morph::kDeletedGlyphClass;
    } else if (extended()) {
      if (glyph < classes_.size() && classes_[glyph] != kUnknownClass) {
        glyphClass = classes_[glyph];
        return glyphClass < frame_.classCount();
      }
      const ByteView& lookup = frame_.classLookup;
      USNBlock* usn = LookupStatus();
      uint8_t found = 0;
      const uint16_t value = DoGenericLookup(lookup.data(), uint32_t(lookup.size()), glyph, &found, usn);
      if (usn->code != 0) return false;
      if (found) glyphClass = value;
      if (glyphClass != kUnknownClass) {
        if (glyph >= classes_.size()) classes_.resize(size_t{glyph} + 1, kUnknownClass);
        classes_[glyph] = uint16_t(glyphClass);
      }
    } else {
      const morph::ClassArray& array = frame_.classArray;
      if (glyph >= array.firstGlyph && glyph - array.firstGlyph < array.glyphCount) {
        glyphClass = array.classes.data()[glyph - array.firstGlyph];
      }
    }
    return glyphClass < frame_.classCount();
  }

  // The entry for the state and class (a class below the class count, a state the frame counted)
  // and the state it leads to.
  morph::Entry EntryFor(uint32_t state, uint32_t glyphClass, uint32_t& newState) const {
    const uint32_t classCount = frame_.classCount();
    const uint32_t cell = state < frame_.stateCount && glyphClass < classCount
                              ? cells_[size_t{state} * classCount + glyphClass]
                              : frame_.Cell(state, glyphClass);
    const morph::Entry entry = cell < entries_.size() ? entries_[cell] : frame_.EntryAt(cell);
    newState = frame_.NextState(entry);
    return entry;
  }

 private:
  const morph::StateFrame& frame_;
  std::vector<uint16_t>& classes_;
  std::vector<uint16_t>& cells_;
  std::vector<morph::Entry>& entries_;
};

// What a machine's step asks of the driver: go on, or end the subtable (bad data, with the
// driver's note; or a stop whose note the step wrote).
enum class Step { kGoOn, kBadData, kStop };

// The run of the glyph-substitution tables over the glyphs of one run of text of one direction,
// kept in logical order (the order of the characters).
class Metamorphosis {
 public:
  Metamorphosis(std::vector<GlyphRecord>& glyphs, Trace& trace, bool rightToLeft)
      : glyphs_(glyphs),
        trace_(trace),
        rightToLeft_(rightToLeft),
        growthLimit_(std::max(kGrowthFloor, kGrowthFactor * glyphs.size())) {}

  void RunTable(const MorphFont::Tables& tables, const std::vector<FeaturePair>& features);

 private:
  using Prepared = MorphFont::Tables::Prepared;

  void RunChain(const morph::Chain& chain, const std::vector<Prepared>& prepared, uint32_t index,
                uint32_t count, const std::vector<FeaturePair>& features);
  void RunSubtable(const morph::Subtable& subtable, const Prepared& prepared);

  // The driver shared by the machines with state tables, from the first glyph on; step is called
  // once per glyph and once after the last one (position == glyph count, class end of text).
  template <typename StepFn>
  void Drive(const StateMachine& table, StepFn step);

  void Rearrangement(const StateMachine& table);
  void Contextual(const StateMachine& table);
  void Ligature(const StateMachine& table);
  void Insertion(const StateMachine& table);
  void Noncontextual(ByteView lookup);

  // The start of a state row: the current state, the glyph ("EOT" after the last) and its class.
  void StepPrefix(uint32_t state, uint32_t glyphClass, bool atEnd) {
    if (!trace_.on()) return;  // no glyph names to look up for a run without a trace
    trace_.Print("s%u\t%s\tc%u\t", state,
                 atEnd ? "EOT" : trace_.Glyph(glyphs_[position_].glyph).c_str(), glyphClass);
  }

  void SetGlyph(size_t position, uint16_t glyph) {
    if (glyphs_[position].glyph != glyph) changed_ = true;
    glyphs_[position].glyph = glyph;
  }
  // The glyphs from start to end (past the last) as the verb orders them: the glyphs it takes
  // from the end first, then the middle, then those it takes from the start.
  void Rearrange(size_t start, size_t end, const Verb& verb);
  // The glyphs from first to last (both included) become one cluster: the smallest of theirs.
  void MergeClusters(size_t first, size_t last);
  // False, with the note in the trace, when count more glyphs would take the run past its bound.
  bool MayGrow(size_t count);
  // Inserts the glyphs before position; the records copy the one at from.
  void Insert(size_t position, size_t from, const std::vector<uint16_t>& glyphs, bool kashidaLike);

  std::vector<GlyphRecord>& glyphs_;
  Trace& trace_;
  const bool rightToLeft_;
  // Insertions may make the run this long at most; a font whose insertions feed on each other
  // would otherwise grow it without end.
  const size_t growthLimit_;
  morph::Format format_ = morph::Format::kMorx;
  bool changed_ = false;
  // The current position of the driver.
  size_t position_ = 0;
  // Glyphs the current step inserted that the driver steps over when it advances.
  size_t advanceOver_ = 0;
};

template <typename StepFn>
void Metamorphosis::Drive(const StateMachine& table, StepFn step) {
  uint64_t steps = 0;
  uint32_t stepsHere = 0;
  uint32_t state = morph::kStartOfTextState;
  position_ = 0;
  while (true) {
    const bool atEnd = position_ >= glyphs_.size();
    if (atEnd) position_ = glyphs_.size();
    advanceOver_ = 0;
    uint32_t glyphClass = morph::kEndOfTextClass;
    // A damaged table's class count may leave out even the predefined classes.
    if (atEnd ? glyphClass >= table.frame().classCount()
              : !table.ClassOf(glyphs_[position_].glyph, glyphClass)) {
      trace_.Print(kOutOfRange);
      return;
    }
    uint32_t newState = 0;
    const morph::Entry entry = table.EntryFor(state, glyphClass, newState);
    const uint16_t flags = entry.flags;
    if (!atEnd && newState != morph::kStartOfTextState && newState != morph::kStartOfLineState) {
      glyphs_[position_].flags |= kInsideStateMachine;
    }
    switch (step(state, glyphClass, atEnd, entry, newState, flags)) {
      case Step::kGoOn:
        break;
      case Step::kBadData:
        trace_.Print(kOutOfRange);
        return;
      case Step::kStop:
        return;
    }
    state = newState;
    if (atEnd) return;
    // Insertions lengthen the run, and the machine may walk over what they inserted.
    if (++steps > uint64_t(kStepsPerGlyph) * (glyphs_.size() + 1)) {
      trace_.Print(kTooManySteps);
      return;
    }
    if (flags & morph::kDontAdvance) {
      if (++stepsHere > kStepsOnOneGlyph) {
        trace_.Print(kTooManySteps);
        return;
      }
      continue;
    }
    stepsHere = 0;
    position_ += 1 + advanceOver_;
  }
}

void Metamorphosis::Rearrange(size_t start, size_t end, const Verb& verb) {
  const auto first = glyphs_.begin() + long(start), last = glyphs_.begin() + long(end);
  const size_t l = verb.left, r = verb.right, middle = end - start - l - r;
  if (!changed_) {
    // Whether a glyph changes: the ends moved, and the middle shifted by r - l.
    for (size_t k = 0; k < r && !changed_; ++k) {
      changed_ = first[long(k)].glyph != last[verb.reverseRight ? -1 - long(k) : long(k) - long(r)].glyph;
    }
    for (size_t k = 0; k < l && !changed_; ++k) {
      changed_ = last[long(k) - long(l)].glyph != first[verb.reverseLeft ? long(l - 1 - k) : long(k)].glyph;
    }
    for (size_t k = 0; k < middle && l != r && !changed_; ++k) {
      changed_ = first[long(r + k)].glyph != first[long(l + k)].glyph;
    }
  }
  // At most two glyphs at each end: they wait aside while the middle moves over. (Copied one by
  // one: a copy call for one or two records costs more than the records.)
  GlyphRecord left[2], right[2];
  for (size_t k = 0; k < 2; ++k) {
    if (k < l) left[verb.reverseLeft ? l - 1 - k : k] = first[long(k)];
    if (k < r) right[verb.reverseRight ? r - 1 - k : k] = last[long(k) - long(r)];
  }
  if (r < l) {
    std::move(first + long(l), last - long(r), first + long(r));
  } else if (r > l) {
    std::move_backward(first + long(l), last - long(r), last - long(l));
  }
  for (size_t k = 0; k < 2; ++k) {
    if (k < r) first[long(k)] = right[k];
    if (k < l) last[long(k) - long(l)] = left[k];
  }
}

void Metamorphosis::MergeClusters(size_t first, size_t last) {
  if (first > last || last >= glyphs_.size()) return;
  uint32_t cluster = glyphs_[first].cluster;
  for (size_t i = first; i <= last; ++i) cluster = std::min(cluster, glyphs_[i].cluster);
  for (size_t i = first; i <= last; ++i) glyphs_[i].cluster = cluster;
}

bool Metamorphosis::MayGrow(size_t count) {
  if (glyphs_.size() + count <= growthLimit_) return true;
  trace_.Print(kTooManyGlyphs, growthLimit_);
  return false;
}

void Metamorphosis::Rearrangement(const StateMachine& table) {
  trace_.Print("\nState\tGlyphID\tClass\tNew state\tMark first\tMark last\tAdvance\tVerb\n");
  // The marked range, its end past its last glyph: empty until the mark last is set.
  size_t start = 0, end = 0;
  // A rearrangement entry's set-mark bit marks the first glyph of the range.
  constexpr uint16_t kMarkFirst = morph::kSetMark;
  Drive(table, [&](uint32_t state, uint32_t glyphClass, bool atEnd, const morph::Entry&,
                   uint32_t newState, uint16_t flags) {
    const uint8_t verb = flags & morph::kVerbMask;
    if (trace_.on()) {
      StepPrefix(state, glyphClass, atEnd);
      trace_.Print("s%u\t%s\t%s\t%s\t%s\n", newState, YesNo(flags & kMarkFirst),
                   YesNo(flags & morph::kMarkLast), YesNo(!(flags & morph::kDontAdvance)),
                   kVerbNames[verb]);
    }
    // At the end of text the mark last names the last glyph.
    const size_t through = std::min(position_ + 1, glyphs_.size());
    if (flags & kMarkFirst) start = position_;
    if (flags & morph::kMarkLast) end = through;
    const Verb& v = kVerbs[verb];
    if (verb == 0 || start >= end || end > glyphs_.size() || end - start < size_t(v.left) + v.right) {
      return Step::kGoOn;
    }
    Rearrange(start, end, v);
    // Glyphs that changed places no longer follow their characters' order: one cluster, up to
    // the glyph that decided it.
    MergeClusters(start, std::max(end, through) - 1);
    return Step::kGoOn;
  });
}

void Metamorphosis::Contextual(const StateMachine& table) {
  trace_.Print("\nState\tGlyphID\tClass\tNew state\tMark\tAdvance\tChange mark\tChange current\n");
  const ByteView& bytes = table.bytes();
  // The marked glyph is the first one until an entry sets the mark.
  size_t mark = 0;
  bool markSet = false;
  // The substitute for a glyph: from the lookup table with the index ('morx'), or the 16-bit word
  // at (glyph + offset) from the start of the state table ('mort'). Empty when there is none.
  auto substitute = [&](uint16_t glyph, uint16_t selector, bool& bad) -> std::optional<uint16_t> {
    bad = false;
    if (table.extended()) {
      // The model proved that every index the entries use selects a lookup inside.
      const size_t at = table.frame().SubstitutionTable(selector);
      USNBlock* usn = LookupStatus();
      uint8_t found = 0;
      const uint16_t value =
          DoGenericLookup(bytes.data() + at, uint32_t(bytes.size() - at), glyph, &found, usn);
      if (usn->code != 0) bad = true;
      if (!found || usn->code != 0) return std::nullopt;
      return value;
    }
    const int64_t word = int64_t(glyph) + int16_t(selector);
    uint16_t value;
    if (word < 0 || !bytes.U16(size_t(word) * 2, value)) {
      bad = true;
      return std::nullopt;
    }
    return value;
  };
  Drive(table, [&](uint32_t state, uint32_t glyphClass, bool atEnd, const morph::Entry& entry,
                   uint32_t newState, uint16_t flags) {
    const uint16_t markSelector = entry.markIndex(), currentSelector = entry.currentIndex();
    // 'mort' gives word offsets, of which 0 changes nothing.
    const uint16_t none = table.extended() ? morph::kNoIndex : 0;
    const bool changeMark = markSelector != none, changeCurrent = currentSelector != none;
    if (trace_.on()) {
      StepPrefix(state, glyphClass, atEnd);
      trace_.Print("s%u\t%s\t%s\t%s\t%s\n", newState, YesNo(flags & morph::kSetMark),
                   YesNo(!(flags & morph::kDontAdvance)), YesNo(changeMark), YesNo(changeCurrent));
    }
    // The end of text changes nothing unless a glyph was marked.
    if (atEnd && !markSet) return Step::kGoOn;
    const auto change = [&](size_t at, uint16_t selector, const char* which) {
      bool bad;
      const uint16_t old = glyphs_[at].glyph;
      const std::optional<uint16_t> value = substitute(old, selector, bad);
      if (bad) return false;
      if (!value) return true;
      if (trace_.on()) {
        trace_.Print("\tChange %s glyph %s to %s\n", which, trace_.Glyph(old).c_str(),
                     trace_.Glyph(*value).c_str());
      }
      SetGlyph(at, *value);
      return true;
    };
    if (changeMark && mark < glyphs_.size() && !change(mark, markSelector, "mark")) {
      return Step::kBadData;
    }
    // At the end of text the last glyph is the current one.
    if (changeCurrent && !glyphs_.empty() &&
        !change(atEnd ? glyphs_.size() - 1 : position_, currentSelector, "current")) {
      return Step::kBadData;
    }
    if ((flags & morph::kSetMark) && !atEnd) {
      mark = position_;
      markSet = true;
    }
    return Step::kGoOn;
  });
}

void Metamorphosis::Ligature(const StateMachine& table) {
  trace_.Print("\nState\tGlyphID\tClass\tNew state\tPush\tAdvance\tPerform action\tAction index\n");
  const ByteView& bytes = table.bytes();
  const bool extended = table.extended();
  // 'morx' indexes its action, component and ligature tables; 'mort' gives byte and word offsets
  // from the start of the state table.
  const uint32_t* tables = table.frame().header.extras;
  const size_t actions = extended ? tables[0] : 0, components = extended ? tables[1] : 0;
  const size_t ligatures = extended ? tables[2] : 0;
  // The component stack wraps within its size, both ways; it holds at most that many positions.
  const size_t stackSize = extended ? 128 : 16;
  std::array<size_t, 128> stack;
  size_t top = 0, depth = 0;
  auto push = [&](size_t position) {
    stack[top] = position;
    top = (top + 1) % stackSize;
    depth = std::min(depth + 1, stackSize);
  };
  // A ligature entry's set-mark bit pushes the current glyph as a component.
  constexpr uint16_t kPushComponent = morph::kSetMark;
  Drive(table, [&](uint32_t state, uint32_t glyphClass, bool atEnd, const morph::Entry& entry,
                   uint32_t newState, uint16_t flags) {
    uint16_t actionIndex = 0;
    bool perform;
    if (extended) {
      actionIndex = entry.actionIndex();
      perform = flags & morph::kPerformAction;
    } else {
      actionIndex = flags & morph::kMortActionOffsetMask;
      perform = actionIndex != 0;
    }
    if (trace_.on()) {
      StepPrefix(state, glyphClass, atEnd);
      trace_.Print("s%u\t%s\t%s\t%s\t%d\n", newState, YesNo(flags & kPushComponent),
                   YesNo(!(flags & morph::kDontAdvance)), YesNo(perform), actionIndex);
    }
    if ((flags & kPushComponent) && !atEnd) push(position_);
    if (!perform) return Step::kGoOn;
    trace_.Print("\nAction table\nGlyph\tDelta\tTotal\tNew glyph\n");
    std::vector<size_t> formed;  // positions of the ligatures made, in the order made
    // The components taken since the last ligature stored: their positions in the order taken,
    // and those deleted with their glyphs; and the span of positions the next ligature gathers.
    std::vector<size_t> taken;
    std::vector<std::pair<size_t, uint16_t>> deleted;
    size_t low = glyphs_.size(), high = 0;
    int64_t total = 0;
    // An index that leads outside its table ends the list as if it had ended before the
    // components it took since the last ligature: they come back, as they were and on the stack
    // in their order, and the machine goes on (as HarfBuzz does). No glyph is lost.
    auto abandon = [&] {
      for (auto [position, glyph] : deleted) SetGlyph(position, glyph);
      for (auto position = taken.rbegin(); position != taken.rend(); ++position) push(*position);
      trace_.Print(kActionOutOfRange);
      if (!deleted.empty()) trace_.GlyphList(glyphs_);
    };
    size_t at = extended ? actions + size_t(actionIndex) * 4 : actionIndex;
    for (;; at += 4) {
      if (depth == 0) {
        // More components taken than were pushed: the components this list deleted for a
        // ligature it never stored come back, and the stack starts again empty.
        for (auto [position, glyph] : deleted) SetGlyph(position, glyph);
        formed.clear();
        trace_.Print(kStackUnderflow);
        if (!deleted.empty()) trace_.GlyphList(glyphs_);
        break;
      }
      top = (top + stackSize - 1) % stackSize;
      --depth;
      const size_t position = stack[top];
      if (position >= glyphs_.size()) return Step::kBadData;
      taken.push_back(position);
      morph::LigatureAction action;
      if (!bytes.U32(at, action.raw)) {
        abandon();
        break;
      }
      const int32_t offset = action.offset();
      const uint16_t glyph = glyphs_[position].glyph;
      if (!extended && offset == 0) {  // only pops
        if (action.last()) break;
        continue;
      }
      const int64_t component = int64_t(glyph) + offset;
      uint16_t value;
      if (component < 0 ||
          !bytes.U16((extended ? components : 0) + size_t(component) * 2, value)) {
        abandon();
        break;
      }
      const int64_t sum = total + value;
      // The published formats make the last action store its ligature too.
      const bool store = action.store() || action.last();
      uint16_t ligature = 0;
      if (store) {
        const int64_t where = extended ? int64_t(ligatures) + sum * 2 : sum;
        if (where < 0 || !bytes.U16(size_t(where), ligature)) {
          abandon();
          break;
        }
      }
      total = sum;
      trace_.Print("%s\t%lld\t%lld\t", trace_.on() ? trace_.Glyph(glyph).c_str() : "",
                   static_cast<long long>(extended ? component : component * 2),
                   static_cast<long long>(total));
      low = std::min(low, position);
      high = std::max(high, position);
      if (store) {
        SetGlyph(position, ligature);
        formed.push_back(position);
        MergeClusters(low, high);
        taken.clear();
        deleted.clear();
        low = glyphs_.size(), high = 0;
        if (!extended) total = 0;
      } else {
        deleted.emplace_back(position, glyph);
        SetGlyph(position, kDeletedGlyph);
      }
      trace_.Print("%s\n", trace_.on() ? trace_.Glyph(glyphs_[position].glyph).c_str() : "");
      if (action.last()) break;
    }
    trace_.Print("\n");
    for (size_t position : formed) push(position);
    return Step::kGoOn;
  });
}

void Metamorphosis::Insert(size_t position, size_t from, const std::vector<uint16_t>& glyphs,
                           bool kashidaLike) {
  GlyphRecord model = glyphs_.empty() ? GlyphRecord() : glyphs_[std::min(from, glyphs_.size() - 1)];
  model.flags |= kashidaLike ? kInsertedKashidaLike : kInsertedGlyph;
  std::vector<GlyphRecord> records;
  for (uint16_t glyph : glyphs) {
    model.glyph = glyph;
    records.push_back(model);
  }
  glyphs_.insert(glyphs_.begin() + long(position), records.begin(), records.end());
  if (!glyphs.empty()) changed_ = true;
}

void Metamorphosis::Insertion(const StateMachine& table) {
  const ByteView& bytes = table.bytes();
  const bool extended = table.extended();
  const size_t actions = extended ? table.frame().header.extras[0] : 0;
  // The marked glyph is the first one until an entry sets the mark.
  size_t mark = 0;
  // The glyphs of an insertion list: 'morx' indexes the action list, 'mort' gives an offset from
  // the start of the state table.
  auto list = [&](uint16_t index, size_t count, std::vector<uint16_t>& out) {
    out.clear();
    const size_t start = extended ? actions + size_t(index) * 2 : index;
    for (size_t k = 0; k < count; ++k) {
      uint16_t glyph;
      if (!bytes.U16(start + 2 * k, glyph)) return false;
      out.push_back(glyph);
    }
    return true;
  };
  Drive(table, [&](uint32_t, uint32_t, bool atEnd, const morph::Entry& entry, uint32_t,
                   uint16_t flags) {
    const uint16_t currentIndex = entry.currentInsert(), markedIndex = entry.markedInsert();
    const size_t currentCount = morph::CurrentInsertCount(flags);
    const size_t markedCount = morph::MarkedInsertCount(flags);
    // A mark set in this entry names the current glyph's place before anything is inserted.
    const size_t current = position_;
    std::vector<uint16_t> inserted;
    if (markedCount > 0) {
      if (!list(markedIndex, markedCount, inserted)) return Step::kBadData;
      if (!MayGrow(inserted.size())) return Step::kStop;
      // The mark keeps its index: glyphs put before the marked glyph take it.
      const size_t at = mark >= glyphs_.size()               ? glyphs_.size()
                        : (flags & morph::kMarkedInsertBefore) ? mark
                                                                 : mark + 1;
      Insert(at, mark, inserted, flags & morph::kMarkedIsKashidaLike);
      // The mark lies at or before the current glyph: the driver steps over what came in.
      position_ += inserted.size();
    }
    if (flags & morph::kSetMark) mark = current;
    if (currentCount > 0) {
      if (!list(currentIndex, currentCount, inserted)) return Step::kBadData;
      if (!MayGrow(inserted.size())) return Step::kStop;
      // At the end of text the glyphs go after the last glyph.
      const bool before = !atEnd && (flags & morph::kCurrentInsertBefore);
      const size_t at = atEnd ? glyphs_.size() : before ? position_ : position_ + 1;
      Insert(at, atEnd ? glyphs_.size() - (glyphs_.empty() ? 0 : 1) : position_, inserted,
             flags & morph::kCurrentIsKashidaLike);
      // Without advancing, the next step takes the first glyph inserted before the current one,
      // or the current one again; advancing, the glyph after all of them.
      advanceOver_ = inserted.size();
      if (atEnd) position_ = glyphs_.size();
    }
    return Step::kGoOn;
  });
}

void Metamorphosis::Noncontextual(ByteView lookup) {
  for (size_t i = 0; i < glyphs_.size(); ++i) {
    const uint16_t glyph = glyphs_[i].glyph;
    if (glyph == kDeletedGlyph) continue;
    USNBlock* usn = LookupStatus();
    uint8_t found = 0;
    const uint16_t value = DoGenericLookup(lookup.data(), uint32_t(lookup.size()), glyph, &found,
                                           usn);
    if (usn->code != 0) {
      trace_.Print(kOutOfRange);
      return;
    }
    if (found && value != glyph) SetGlyph(i, value);
  }
}

void Metamorphosis::RunSubtable(const morph::Subtable& subtable, const Prepared& prepared) {
  void (Metamorphosis::*machine)(const StateMachine&) = nullptr;
  switch (subtable.type) {
    case morph::kRearrangement:
      trace_.Print("Parsing a rearrangement table\n");
      machine = &Metamorphosis::Rearrangement;
      break;
    case morph::kContextual:
      trace_.Print("Parsing a contextual table\n");
      machine = &Metamorphosis::Contextual;
      break;
    case morph::kLigature:
      trace_.Print("Parsing a ligature table\n");
      machine = &Metamorphosis::Ligature;
      break;
    case morph::kNoncontextual:
      trace_.Print("Parsing a swash table\n");
      Noncontextual(subtable.body);
      return;
    case morph::kInsertion:
      trace_.Print("Parsing an insertion table\n");
      machine = &Metamorphosis::Insertion;
      break;
    default:
      return;
  }
  if (!prepared.opened) {
    trace_.Print(kOutOfRange);
    return;
  }
  (this->*machine)(StateMachine(prepared));
}

void Metamorphosis::RunChain(const morph::Chain& chain, const std::vector<Prepared>& prepared,
                             uint32_t index, uint32_t count, const std::vector<FeaturePair>& features) {
  trace_.Print(kChainLine);
  trace_.Print("Executing chain %u of %u\n", index, count);
  if (chain.features.size() < chain.featureCount) {
    trace_.Print(kOutOfRange);
    return;
  }
  uint32_t flags = chain.defaultFlags;
  for (const morph::FeatureEntry& entry : chain.features) {
    const bool requested = std::any_of(features.begin(), features.end(), [&](const FeaturePair& p) {
      return p.type == entry.type && p.selector == entry.setting;
    });
    if (requested) flags = morph::FlagsWithFeature(flags, entry);
  }
  const morph::FormatLayout& layout = morph::LayoutOf(format_);
  for (uint32_t k = 0; k < chain.subtableCount; ++k) {
    trace_.Print(kSubtableLine);
    trace_.Print("\nExecuting subtable %u of %u\n", k, chain.subtableCount);
    if (k >= chain.subtables.size() || chain.subtables[k].extent != morph::Extent::kWhole) {
      trace_.Print(kOutOfRange);
      return;  // the next subtable cannot be found
    }
    const morph::Subtable& subtable = chain.subtables[k];
    if ((flags & subtable.subFeatureFlags) == 0) {
      trace_.Print("\tFlags don't match; skipping\n");
      continue;
    }
    const uint32_t coverage = subtable.coverage;
    if ((coverage & layout.vertical) && !(coverage & layout.allDirections)) {
      trace_.Print("\tFlags match; skipping: the subtable is for vertical text only, and this text is horizontal\n");
      continue;
    }
    trace_.Print("\tFlags match; executing\n");
    // The order the machine takes the glyphs in: with the logical-order bit, the characters'
    // order (reversed when descending); without it, the order the glyphs are laid out in, left
    // to right (reversed when descending), which for right-to-left text is the characters'
    // order reversed.
    const bool descending = coverage & layout.descending;
    const bool reverse = (coverage & layout.logicalOrder) ? descending : descending != rightToLeft_;
    if (reverse) {
      trace_.Print("\tGlyphs taken from last to first\n");
      std::reverse(glyphs_.begin(), glyphs_.end());
    }
    changed_ = false;
    RunSubtable(subtable, prepared[k]);
    if (reverse) std::reverse(glyphs_.begin(), glyphs_.end());
    if (changed_) trace_.GlyphList(glyphs_);
  }
}

void Metamorphosis::RunTable(const MorphFont::Tables& tables, const std::vector<FeaturePair>& features) {
  const morph::Table& table = tables.table;
  format_ = table.format;
  for (uint32_t i = 0; i < table.chainCount; ++i) {
    if (i >= table.chains.size()) {  // the model stopped at this chain
      trace_.Print(kChainLine);
      trace_.Print("Executing chain %u of %u\n", i, table.chainCount);
      trace_.Print(kOutOfRange);
      return;
    }
    RunChain(table.chains[i], tables.subtables[i], i, table.chainCount, features);
  }
}

// The text as scalar values; false (and -76) at a surrogate without its partner.
bool TextScalars(const uint16_t* text, std::vector<uint32_t>& scalars, USNBlock* usn) {
  for (size_t i = 0; text[i] != kTextEnd; ++i) {
    const uint16_t unit = text[i];
    if (unit < 0xD800 || unit > 0xDFFF) {
      scalars.push_back(unit);
      continue;
    }
    const uint16_t low = text[i + 1];  // the terminator at worst
    if (unit > 0xDBFF || low < 0xDC00 || low > 0xDFFF) {
      usn->code = kErrBadSurrogatePair;
      return false;
    }
    scalars.push_back(0x10000 + ((uint32_t(unit) - 0xD800) << 10) + (low - 0xDC00));
    ++i;
  }
  return true;
}

// Nominal glyphs from the font's Unicode 'cmap'; glyph 0 for what it does not map. Each glyph is
// a cluster of its own yet.
std::vector<GlyphRecord> NominalGlyphs(const MorphFont& font, const std::vector<uint32_t>& scalars) {
  std::vector<GlyphRecord> glyphs(scalars.size());
  size_t offset = 0;
  for (size_t i = 0; i < scalars.size(); ++i) {
    glyphs[i].charOffset = glyphs[i].cluster = uint32_t(offset);
    offset += scalars[i] > 0xFFFF ? 2 : 1;
    glyphs[i].glyph = font.NominalGlyph(scalars[i]);
  }
  return glyphs;
}

// A run of the text in one direction, as the glyphs of its characters.
struct GlyphRun {
  size_t first = 0, count = 0;
  bool rightToLeft = false;
};

// The text's runs of one direction by the Unicode bidirectional algorithm, in the order they are
// shown, left to right; an empty text is one empty run left to right.
std::vector<GlyphRun> DirectionalRuns(const uint16_t* text, const std::vector<GlyphRecord>& glyphs) {
  size_t length = 0;
  while (text[length] != kTextEnd) ++length;
  const std::u16string units(text, text + length);
  // The glyph of the character at a UTF-16 offset (one glyph a character, in order).
  auto glyphAt = [&](size_t offset) {
    return size_t(std::lower_bound(glyphs.begin(), glyphs.end(), offset,
                                   [](const GlyphRecord& g, size_t o) { return g.charOffset < o; }) -
                  glyphs.begin());
  };
  std::vector<GlyphRun> runs;
  for (const kolm::platform::DirectionalRun& run : kolm::platform::VisualRuns(units)) {
    const size_t first = glyphAt(run.start);
    runs.push_back({first, glyphAt(run.start + run.length) - first, run.rightToLeft});
  }
  if (runs.empty()) runs.push_back({});
  return runs;
}

// A character of a right-to-left run that has a mirror image is shown by the glyph of its mirror
// character, when the font has one, before the tables run (rule L4 of the bidirectional
// algorithm): a parenthesis that opens the run's text is drawn opening to the left.
void MirrorRightToLeft(const MorphFont& font, const std::vector<uint32_t>& scalars,
                       const GlyphRun& run, std::vector<GlyphRecord>& glyphs) {
  if (!run.rightToLeft) return;
  for (size_t i = run.first; i < run.first + run.count; ++i) {
    const uint32_t mirror = kolm::platform::MirroredCharacter(scalars[i]);
    if (mirror == scalars[i]) continue;
    if (const uint16_t glyph = font.NominalGlyph(mirror)) glyphs[i].glyph = glyph;
  }
}

std::vector<GlyphRecord> Run(const MorphFont& prepared, uint32_t featureCount,
                             const FeaturePair* features, const uint16_t* text, std::ostream* out,
                             USNBlock* usn) {
  std::vector<uint32_t> scalars;
  if (!TextScalars(text, scalars, usn)) return {};
  Trace trace(prepared, out);
  if (prepared.characterMapStatus().code != 0) {
    *usn = prepared.characterMapStatus();
    const std::string& damage = prepared.characterMapDamage();
    if (damage.empty()) {
      trace.Print("The font's Unicode character map cannot be read (error %d); nothing traced\n",
                  int(usn->code));
    } else {
      trace.Print("%s; nothing traced\n", damage.c_str());
    }
    return {};
  }
  std::vector<GlyphRecord> glyphs = NominalGlyphs(prepared, scalars);
  const std::vector<GlyphRun> visual = DirectionalRuns(text, glyphs);
  for (const GlyphRun& run : visual) MirrorRightToLeft(prepared, scalars, run, glyphs);
  std::vector<FeaturePair> requested(features, features + featureCount);

  trace.Print(kHashLine);
  trace.Print("Parsing metamorphosis actions, featureCount == %u\n", featureCount);
  for (const FeaturePair& pair : requested) trace.Print("\t%d/%d\n", pair.type, pair.selector);
  trace.Print("Unicode string:\n");
  for (size_t i = 0; i < scalars.size() && trace.on(); ++i) {
    USNBlock scratch;
    ClearUSN(&scratch);
    char name[256] = "";
    KolmGetUnicodeScalarName(scalars[i], name, &scratch);
    trace.Print("\t%zu U+%04lX %s\n", i, static_cast<unsigned long>(scalars[i]),
                scratch.code == 0 ? name : "");
  }
  trace.GlyphList(glyphs);
  trace.Print(kHashLine);

  // The runs in logical order, as their places among the visual ones.
  std::vector<size_t> logical(visual.size());
  std::iota(logical.begin(), logical.end(), size_t{0});
  std::sort(logical.begin(), logical.end(),
            [&](size_t a, size_t b) { return visual[a].first < visual[b].first; });
  // Each run's glyphs (by the run's visual place) go through the tables on their own, in logical
  // order.
  std::vector<std::vector<GlyphRecord>> pieces;
  for (const GlyphRun& run : visual) {
    pieces.emplace_back(glyphs.begin() + long(run.first),
                        glyphs.begin() + long(run.first + run.count));
  }
  if (prepared.hasMorphTable() && !prepared.table()) *usn = prepared.tableStatus();
  if (prepared.tables()) {
    for (size_t k = 0; k < logical.size(); ++k) {
      const GlyphRun& run = visual[logical[k]];
      if (logical.size() > 1 || run.rightToLeft) {
        trace.Print("Run %zu of %zu: characters %zu to %zu, %s\n", k, logical.size(), run.first,
                    run.first + run.count - 1, run.rightToLeft ? "right to left" : "left to right");
      }
      Metamorphosis(pieces[logical[k]], trace, run.rightToLeft).RunTable(*prepared.tables(), requested);
    }
    if (trace.on()) {
      glyphs.clear();
      for (size_t v : logical) glyphs.insert(glyphs.end(), pieces[v].begin(), pieces[v].end());
      trace.Print(kHashLine);
      trace.GlyphList(glyphs);
      trace.Print(kHashLine);
    }
  }
  // The runs in the order they are shown; a right-to-left run's glyphs from its last.
  std::vector<GlyphRecord> shown;
  for (size_t v = 0; v < visual.size(); ++v) {
    if (visual[v].rightToLeft) {
      shown.insert(shown.end(), pieces[v].rbegin(), pieces[v].rend());
    } else {
      shown.insert(shown.end(), pieces[v].begin(), pieces[v].end());
    }
  }
  return shown;
}

}  // namespace

MorphFont::MorphFont(KmemHandle font) : font_(font) {
  ClearUSN(&characterMapStatus_);
  characterMap_.Open(font, &characterMapStatus_);

  ClearUSN(&tableStatus_);
  USNBlock lookup;
  ClearUSN(&lookup);
  uint32_t tag = 0;
  if (KolmFontHasTable(font, kolm::tag::morx, &lookup)) {
    tag = kolm::tag::morx;
  } else if (KolmFontHasTable(font, kolm::tag::mort, &lookup)) {
    tag = kolm::tag::mort;
  }
  hasMorphTable_ = tag != 0;
  uint32_t tableLength = 0;
  if (hasMorphTable_) {
    table_.reset(KolmGetFontTablePtr(font, tag, &tableLength, &tableStatus_));
  }
  if (!table_) return;
  tables_ = std::make_unique<Tables>();
  const morph::Format layout = tag == kolm::tag::morx ? morph::Format::kMorx : morph::Format::kMort;
  morph::ReadTable(ByteView(table_.get(), tableLength), layout, tables_->table);
  for (const morph::Chain& chain : tables_->table.chains) {
    std::vector<Tables::Prepared>& prepared = tables_->subtables.emplace_back(chain.subtables.size());
    for (size_t k = 0; k < chain.subtables.size(); ++k) {
      const morph::Subtable& subtable = chain.subtables[k];
      morph::Stop stop;
      prepared[k].opened = subtable.extent == morph::Extent::kWhole && morph::IsStateType(subtable.type) &&
                           morph::OpenStateFrame(subtable.body, layout, subtable.type, prepared[k].frame, stop);
    }
  }
}

MorphFont::~MorphFont() = default;

// The glyph names of a font, read once, and each glyph's text as the trace writes it.
struct MorphFont::Names {
  kolm::tools::GlyphNameTable post;
  bool hasPost = false;
  std::unordered_map<uint16_t, std::string> texts;
};

const std::string& MorphFont::GlyphText(uint16_t glyph) const {
  if (!names_) {
    names_ = std::make_unique<Names>();
    USNBlock usn;
    ClearUSN(&usn);
    names_->hasPost = names_->post.Open(font_, &usn) && names_->post.HasPost();
  }
  const auto known = names_->texts.find(glyph);
  if (known != names_->texts.end()) return known->second;
  std::string text = glyph == kDeletedGlyph ? "DEL" : std::to_string(glyph);
  if (glyph != kDeletedGlyph && names_->hasPost) {
    USNBlock usn;
    ClearUSN(&usn);
    std::string name;
    if (names_->post.Name(glyph, name, &usn)) text.append("/").append(name);
  }
  return names_->texts.emplace(glyph, std::move(text)).first->second;
}

void TraceMetamorphosis(const MorphFont& font, uint32_t featureCount, const FeaturePair* features,
                        const uint16_t* text, std::ostream& trace, USNBlock* usn) {
  Run(font, featureCount, features, text, &trace, usn);
}

void TraceMetamorphosis(KmemHandle font, uint32_t featureCount, const FeaturePair* features,
                        const uint16_t* text, std::ostream& trace, USNBlock* usn) {
  Run(MorphFont(font), featureCount, features, text, &trace, usn);
}

std::vector<GlyphRecord> RunMetamorphosis(const MorphFont& font, uint32_t featureCount,
                                          const FeaturePair* features, const uint16_t* text,
                                          USNBlock* usn) {
  return Run(font, featureCount, features, text, nullptr, usn);
}

std::vector<GlyphRecord> RunMetamorphosis(KmemHandle font, uint32_t featureCount,
                                          const FeaturePair* features, const uint16_t* text,
                                          USNBlock* usn) {
  return Run(MorphFont(font), featureCount, features, text, nullptr, usn);
}

}  // namespace kolm::trace
