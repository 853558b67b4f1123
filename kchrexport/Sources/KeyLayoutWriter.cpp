// The keyboard-layout XML writer: fixed line forms, section after section; the modifier map made
// of few modifier elements per table (a minimised cover of the modifier combinations); outputs
// escaped as character references or written as UTF-8.
#include <algorithm>
#include <ctime>

#include "KchrExport.h"
#include "TextEncodings.h"

namespace kchr {

namespace {

// A modifier term: 11 positions, each 0 (key up), 1 (key down) or 2 (either).
using Term = std::array<uint8_t, 11>;
constexpr uint8_t kEither = 2;

struct KeyPair {
  int left, right, any;
  uint8_t leftMask, rightMask;
};
// shift, option, control: the order in which pairs are tested.
constexpr KeyPair kPairs[] = {{1, 5, 8, 0x02, 0x20}, {3, 6, 9, 0x08, 0x40}, {4, 7, 10, 0x10, 0x80}};

// Positions in the order their names are written.
struct PositionName {
  int position;
  const char* name;
};
constexpr PositionName kNameOrder[] = {
    {1, "shift"},   {5, "rightShift"},   {8, "anyShift"},   {3, "option"},
    {6, "rightOption"}, {9, "anyOption"}, {4, "control"}, {7, "rightControl"},
    {10, "anyControl"}, {0, "command"}, {2, "caps"}};

constexpr unsigned kLastCombination = 255;  // never examined

// Every combination reached from m by setting the pairs' bits to left, right and both.
bool PairsSelect(const std::array<uint8_t, 256>& modifierTable, int table, unsigned m,
                 const std::vector<const KeyPair*>& pairs) {
  std::vector<unsigned> combinations{m};
  for (const KeyPair* pair : pairs) {
    const unsigned both = pair->leftMask | pair->rightMask;
    std::vector<unsigned> next;
    for (unsigned c : combinations) {
      for (unsigned bits : {unsigned{pair->leftMask}, unsigned{pair->rightMask}, both}) {
        next.push_back((c & ~both) | bits);
      }
    }
    combinations = std::move(next);
  }
  for (unsigned c : combinations) {
    if (c >= kLastCombination || modifierTable[c] != table) return false;
  }
  return true;
}

Term TermFor(const std::array<uint8_t, 256>& modifierTable, int table, unsigned m) {
  Term term{};
  for (int bit = 0; bit < 8; ++bit) term[bit] = (m >> bit) & 1;
  std::vector<const KeyPair*> tested;
  for (const KeyPair& pair : kPairs) {
    if ((m & (pair.leftMask | pair.rightMask)) == 0) continue;
    term[pair.any] = 1;
    tested.push_back(&pair);
    if (PairsSelect(modifierTable, table, m, tested)) {
      term[pair.left] = 0;
      term[pair.right] = 0;
    } else {
      term[pair.any] = 0;
      tested.pop_back();
    }
  }
  return term;
}

// A term with the sorted terms it covers.
struct Implicant {
  Term term;
  std::vector<bool> covers;
};

// The position in which two terms differ, when they differ in exactly one; else -1.
int SingleDifference(const Term& a, const Term& b) {
  int at = -1;
  for (int i = 0; i < static_cast<int>(a.size()); ++i) {
    if (a[i] == b[i]) continue;
    if (at >= 0) return -1;
    at = i;
  }
  return at;
}

// Merges terms that differ in one position until none do.
std::vector<Implicant> Minimise(const std::vector<Term>& sorted) {
  std::vector<Implicant> current;
  for (size_t i = 0; i < sorted.size(); ++i) {
    Implicant implicant{sorted[i], std::vector<bool>(sorted.size(), false)};
    implicant.covers[i] = true;
    current.push_back(std::move(implicant));
  }
  for (;;) {
    std::vector<Implicant> merged;
    std::vector<bool> used(current.size(), false);
    for (size_t i = 0; i < current.size(); ++i) {
      for (size_t j = i + 1; j < current.size(); ++j) {
        const int at = SingleDifference(current[i].term, current[j].term);
        if (at < 0) continue;
        used[i] = used[j] = true;
        Term term = current[i].term;
        term[at] = kEither;
        auto same = std::find_if(merged.begin(), merged.end(),
                                 [&](const Implicant& m) { return m.term == term; });
        if (same == merged.end()) {
          merged.push_back({term, current[i].covers});
          same = merged.end() - 1;
        }
        for (size_t k = 0; k < sorted.size(); ++k) {
          if (current[i].covers[k] || current[j].covers[k]) same->covers[k] = true;
        }
      }
    }
    if (merged.empty()) return current;
    for (size_t i = 0; i < current.size(); ++i) {
      if (!used[i]) merged.push_back(current[i]);
    }
    current = std::move(merged);
  }
}

std::vector<Term> Cover(const std::vector<Term>& terms) {
  if (terms.size() == 1) return terms;
  std::vector<Term> sorted = terms;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  const std::vector<Implicant> finals = Minimise(sorted);
  std::vector<bool> taken(finals.size(), false), covered(sorted.size(), false);
  std::vector<Term> cover;
  const auto take = [&](size_t f) {
    taken[f] = true;
    cover.push_back(finals[f].term);
    for (size_t k = 0; k < sorted.size(); ++k) {
      if (finals[f].covers[k]) covered[k] = true;
    }
  };
  // Terms that only one final term covers need that term.
  for (size_t k = 0; k < sorted.size(); ++k) {
    size_t count = 0, only = 0;
    for (size_t f = 0; f < finals.size(); ++f) {
      if (finals[f].covers[k]) {
        ++count;
        only = f;
      }
    }
    if (count == 1 && !taken[only]) take(only);
  }
  // Then the term that leaves the fewest uncovered, while any is.
  while (std::find(covered.begin(), covered.end(), false) != covered.end()) {
    size_t best = finals.size(), bestLeft = sorted.size() + 1;
    for (size_t f = 0; f < finals.size(); ++f) {
      if (taken[f]) continue;
      size_t left = 0;
      for (size_t k = 0; k < sorted.size(); ++k) {
        if (!covered[k] && !finals[f].covers[k]) ++left;
      }
      if (left < bestLeft) {
        best = f;
        bestLeft = left;
      }
    }
    if (best == finals.size()) break;
    take(best);
  }
  return cover;
}

std::string KeysValue(const Term& term) {
  std::string keys;
  for (const auto& [position, name] : kNameOrder) {
    if (term[position] == 0) continue;
    if (!keys.empty()) keys += ' ';
    keys += name;
    if (term[position] == kEither) keys += '?';
  }
  return keys;
}

void PutReference(std::string& out, unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "&#x%04x;", value);
  out += text;
}

bool NeedsReference(unsigned c) { return c < 0x20 || c == '"' || c == '&' || c == '<'; }

// The name as an attribute value: the markup characters, tab, line ends and DEL as references.
// XML has no way to write the other control characters, not even as references; they become
// "?", as in the comment.
std::string EscapedName(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      out.push_back('?');
    } else if (NeedsReference(c) || c == 0x7F) {
      PutReference(out, c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// The name inside the comment: no "--", no control character.
std::string CommentName(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (c == '-' && !out.empty() && out.back() == '-') out.push_back(' ');
    out.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
  }
  return out;
}

class Writer {
 public:
  Writer(FILE* file, const KeyboardConversion& c, const WriterOptions& options, FILE* messages)
      : file_(file), c_(c), options_(options), messages_(messages) {}

  void Text(uint16_t output) {
    std::string escaped;
    if (EscapeOutput(OutputText(c_, output), options_.utf8, escaped, messages_)) {
      std::fputs(escaped.c_str(), file_);
    }
  }

  void KeyLine(size_t code, uint16_t output) {
    if (output >= kActionBase && output < kSequenceBase) {
      std::fprintf(file_, "\t\t\t<key code=\"%zu\" action=\"", code);
      ActionId(c_.actions.at(output - kActionBase));
    } else {
      std::fprintf(file_, "\t\t\t<key code=\"%zu\" output=\"", code);
      Text(output);
    }
    std::fputs("\"/>\n", file_);
  }

  void ActionId(const ActionRecord& action) {
    Text(action.kind == ActionKind::kCompletor ? action.character
                                               : static_cast<uint16_t>(action.entries[0]));
  }

  void BaseKeys(size_t table) {
    size_t gapStart = 0;
    bool inGap = false;
    for (size_t k = 0; k < kKeysPerTable; ++k) {
      const uint16_t output = c_.outputs[table * kKeysPerTable + k];
      if (output == kNoOutput) {
        if (!inGap) gapStart = k;
        inGap = true;
        continue;
      }
      if (inGap) {
        if (gapStart == k - 1) {
          std::fprintf(file_, "\t\t\t<!-- gap, %zu -->\n", gapStart);
        } else {
          std::fprintf(file_, "\t\t\t<!-- gap, %zu through %zu -->\n", gapStart, k - 1);
        }
        inGap = false;
      }
      KeyLine(k, output);
    }
  }

  void Layouts() {
    std::fputs("\t<layouts>\n", file_);
    const char* line =
        "\t\t<layout first=\"%d\" last=\"%d\" modifiers=\"commonModifiers\" mapSet=\"%s\" />\n";
    const int ansiLast = c_.groups.empty() ? 0 : c_.groups[0].keyboardTypes.at(0) - 1;
    std::fprintf(file_, line, 0, ansiLast, "ANSI");
    for (const KeyMapGroup& group : c_.groups) {
      const auto& types = group.keyboardTypes;
      for (size_t start = 0, end; start < types.size(); start = end) {
        for (end = start + 1; end < types.size() && types[end] == types[end - 1] + 1; ++end) {
        }
        std::fprintf(file_, line, types[start], types[end - 1], group.name.c_str());
      }
    }
    std::fputs("\t</layouts>\n", file_);
  }

  void ModifierMap() {
    const auto& table = c_.kchr.modifierTable;
    std::fprintf(file_, "\t<modifierMap id=\"%s\" defaultIndex=\"%d\">\n", "commonModifiers",
                 table[0]);
    for (int t = 0; t < 256; ++t) {
      // A table that only combination 255 selects has no cover: an empty keyMapSelect would make
      // the document invalid, so it is left out.
      const std::vector<std::string> cover = ModifierCover(table, t);
      if (cover.empty()) continue;
      std::fprintf(file_, "\t\t<keyMapSelect mapIndex=\"%d\">\n", t);
      for (const std::string& keys : cover) {
        std::fprintf(file_, "\t\t\t<modifier keys=\"%s\" />\n", keys.c_str());
      }
      std::fputs("\t\t</keyMapSelect>\n", file_);
    }
    std::fputs("\t</modifierMap>\n", file_);
  }

  void KeyMapSets() {
    std::fprintf(file_, "\t<keyMapSet id=\"%s\">\n", "ANSI");
    for (size_t t = 0; t < c_.kchr.tableCount; ++t) {
      std::fprintf(file_, "\t\t<keyMap index=\"%zu\">\n", t);
      BaseKeys(t);
      std::fputs("\t\t</keyMap>\n", file_);
    }
    std::fputs("\t</keyMapSet>\n\n", file_);
    for (const KeyMapGroup& group : c_.groups) {
      std::fprintf(file_, "\t<keyMapSet id=\"%s\">\n", group.name.c_str());
      for (size_t t = 0; t < c_.kchr.tableCount; ++t) {
        std::fprintf(file_, "\t\t<keyMap index=\"%zu\" baseMapSet=\"ANSI\" baseIndex=\"%zu\">\n",
                     t, t);
        for (size_t k = 0; k < kKeysPerTable; ++k) {
          const size_t at = t * kKeysPerTable + k;
          if (group.outputs[at] != c_.outputs[at]) KeyLine(k, group.outputs[at]);
        }
        std::fputs("\t\t</keyMap>\n", file_);
      }
      std::fputs("\t</keyMapSet>\n\n", file_);
    }
  }

  void Actions() {
    if (c_.actions.empty()) return;
    std::fputs("\t<actions>\n", file_);
    for (const ActionRecord& action : c_.actions) {
      std::fputs("\t\t<action id=\"", file_);
      ActionId(action);
      std::fputs("\">\n", file_);
      if (action.kind == ActionKind::kCompletor) {
        std::fputs("\t\t\t<when state=\"none\" output=\"", file_);
        Text(action.character);
        std::fputs("\"/>\n", file_);
        for (uint32_t entry : action.entries) {
          std::fprintf(file_, "\t\t\t<when state=\"%u\" output=\"", entry >> 16);
          Text(static_cast<uint16_t>(entry));
          std::fputs("\"/>\n", file_);
        }
      } else {
        std::fprintf(file_, "\t\t\t<when state=\"none\" next=\"%d\" />\n", action.state);
      }
      std::fputs("\t\t</action>\n", file_);
    }
    std::fputs("\t</actions>\n\t<terminators>\n", file_);
    for (const ActionRecord& action : c_.actions) {
      if (action.kind != ActionKind::kDeadKey) continue;
      std::fprintf(file_, "\t\t<when state=\"%d\" output=\"", action.state);
      Text(static_cast<uint16_t>(action.entries[0]));
      std::fputs("\"/>\n", file_);
    }
    std::fputs("\t</terminators>\n", file_);
  }

 private:
  FILE* file_;
  const KeyboardConversion& c_;
  const WriterOptions& options_;
  FILE* messages_;
};

// Encodings whose keyboards keep their resource ID as it is.
bool KeepsPositiveId(const TextEncoding& encoding) {
  if (encoding.mapping) return false;
  for (uint32_t base : {0u, 1u, 2u, 3u, 7u, 29u})
    if (encoding.base == base) return true;
  return false;
}

}  // namespace

std::vector<std::string> ModifierCover(const std::array<uint8_t, 256>& modifierTable, int table) {
  std::vector<Term> terms;
  for (unsigned m = 0; m < kLastCombination; ++m) {
    if (modifierTable[m] == table) terms.push_back(TermFor(modifierTable, table, m));
  }
  std::vector<std::string> keys;
  for (const Term& term : Cover(terms)) keys.push_back(KeysValue(term));
  return keys;
}

bool EscapeOutput(const std::u16string& text, bool utf8, std::string& escaped, FILE* messages) {
  escaped.clear();
  if (utf8) {
    std::string bytes;
    constexpr size_t kUTF8Limit = 256;
    if (!kolm::platform::UTF16ToUTF8(text.data(), text.size(), bytes) ||
        bytes.size() > kUTF8Limit) {
      std::fprintf(messages, "Conversion error on %x\n", text.empty() ? 0u : unsigned{text[0]});
      return false;
    }
    for (unsigned char c : bytes) {
      if (NeedsReference(c)) {
        PutReference(escaped, c);
      } else {
        escaped.push_back(static_cast<char>(c));
      }
    }
    return true;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned unit = text[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      PutReference(escaped, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit > 126 || NeedsReference(unit)) {
      PutReference(escaped, unit);
    } else {
      escaped.push_back(static_cast<char>(unit));
    }
  }
  return true;
}

std::string CommentDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  // The process keeps the C locale, so the month is the English abbreviation.
  return std::strftime(text, sizeof text, "%d %b %Y", &local) ? text : "";
}

void WriteKeyLayout(FILE* file, const KeyboardConversion& conversion, const std::string& name,
                    int16_t id, int16_t script, const TextEncoding& encoding,
                    const WriterOptions& options, FILE* messages) {
  std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", file);
  std::fputs("<!DOCTYPE keyboard SYSTEM \"KeyboardLayout.dtd\">\n", file);
  std::fprintf(file, "<!-- %s Generated from KCHR: \"%s\" -->\n", options.date.c_str(),
               CommentName(name).c_str());
  const int keyboardId = KeepsPositiveId(encoding) ? id : -id;
  const uint32_t maxout = conversion.longestOutput + (conversion.stateCount > 0 ? 1 : 0);
  std::fprintf(file, "<keyboard group = \"%d\" id=\"%d\" name=\"%s\" maxout=\"%u\">\n", script,
               keyboardId, EscapedName(name).c_str(), maxout);
  Writer writer(file, conversion, options, messages);
  writer.Layouts();
  writer.ModifierMap();
  writer.KeyMapSets();
  writer.Actions();
  std::fputs("</keyboard>\n", file);
}

}  // namespace kchr
