// The keyboard-layout XML writer: fixed line forms, section after section; the modifier map made
// of few modifier elements per table (a minimised cover of the modifier combinations); outputs
// escaped as character references or written as UTF-8.
#include <algorithm>
#include <cstdarg>
#include <ctime>
#include <set>
#include <string_view>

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

constexpr unsigned kCombinations = 256;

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
    if (modifierTable[c] != table) return false;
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

// XML 1.0 has no way to write the control characters below 0x20 other than tab and the line
// ends, not even as references; XML 1.1 takes them as references.
bool IsControlOutsideXml10(unsigned c) {
  return c > 0 && c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// The length of a character in UTF-8 text that is written as a reference in either version:
// DEL and the controls U+0080 to U+009F, which XML 1.1 takes only as references, and U+2028,
// which it reads as a line end (a blank, inside an attribute value); 0 for any other.
size_t RestrictedCharacter(std::string_view bytes, size_t i, unsigned& c) {
  const auto at = [&](size_t k) {
    return k < bytes.size() ? unsigned{static_cast<unsigned char>(bytes[k])} : 0u;
  };
  if (at(i) == 0x7F) {
    c = 0x7F;
    return 1;
  }
  if (at(i) == 0xC2 && at(i + 1) >= 0x80 && at(i + 1) <= 0x9F) {
    c = at(i + 1);
    return 2;
  }
  if (at(i) == 0xE2 && at(i + 1) == 0x80 && at(i + 2) == 0xA8) {
    c = 0x2028;
    return 3;
  }
  return 0;
}

// UTF-8 text as an attribute value: the markup characters, the controls and the restricted
// characters as references, except the controls that only XML 1.1 could refer to, which
// become "?" (in a keyboard's name, which then never makes the document XML 1.1).
std::string AttributeText(std::string_view bytes, bool controlsAsReferences) {
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    unsigned restricted = 0;
    if (const size_t length = RestrictedCharacter(bytes, i, restricted)) {
      PutReference(out, restricted);
      i += length;
      continue;
    }
    if (!controlsAsReferences && (c == 0 || IsControlOutsideXml10(c))) {
      out.push_back('?');
    } else if (NeedsReference(c)) {
      PutReference(out, c);
    } else {
      out.push_back(static_cast<char>(c));
    }
    ++i;
  }
  return out;
}

// The name inside the comment: no "--", no control character.
std::string CommentName(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '-' && !out.empty() && out.back() == '-') out.push_back(' ');
    unsigned restricted = 0;
    const size_t length = RestrictedCharacter(name, i, restricted);
    out.push_back(c < 0x20 || length > 0 ? '?' : static_cast<char>(c));
    i += std::max<size_t>(length, 1);
  }
  return out;
}

// Writes the document's elements into memory, noting whether a control character was
// written, which decides the XML version of the declaration before them.
class Writer {
 public:
  Writer(const KeyboardConversion& c, const WriterOptions& options, FILE* messages)
      : c_(c), options_(options), messages_(messages), ids_(ActionIds(c)) {}

  const std::string& Body() const { return body_; }
  bool WroteControlCharacter() const { return wroteControl_; }

  __attribute__((format(printf, 2, 3))) void Put(const char* format, ...) {
    va_list arguments, again;
    va_start(arguments, format);
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    if (length > 0) {
      const size_t start = body_.size();
      body_.resize(start + static_cast<size_t>(length) + 1);
      std::vsnprintf(body_.data() + start, static_cast<size_t>(length) + 1, format, again);
      body_.resize(start + static_cast<size_t>(length));
    }
    va_end(again);
    va_end(arguments);
  }

  void Text(uint16_t output) { Text(OutputText(c_, output)); }

  void Text(const std::u16string& text) {
    std::string escaped;
    if (!EscapeOutput(text, options_.utf8, escaped, messages_)) return;
    body_ += escaped;
    if (std::any_of(text.begin(), text.end(), IsControlOutsideXml10)) wroteControl_ = true;
  }

  void KeyLine(size_t code, uint16_t output) {
    if (output >= kActionBase && output < kSequenceBase) {
      Put("\t\t\t<key code=\"%zu\" action=\"", code);
      Text(ids_.at(output - kActionBase));
    } else {
      Put("\t\t\t<key code=\"%zu\" output=\"", code);
      Text(output);
    }
    Put("\"/>\n");
  }

  // Each action is named by its character, a dead key's by its terminator; a name that an
  // earlier action has (dead keys that share a terminator but not their completions, a
  // completor that is a dead key's terminator) gets a number after a blank.
  static std::vector<std::u16string> ActionIds(const KeyboardConversion& c) {
    std::vector<std::u16string> ids;
    std::set<std::u16string> used;
    for (const ActionRecord& action : c.actions) {
      const std::u16string name = OutputText(
          c, action.kind == ActionKind::kCompletor ? action.character
                                                   : static_cast<uint16_t>(action.entries[0]));
      std::u16string id = name;
      for (unsigned n = 2; used.count(id); ++n) {
        id = name + u' ';
        for (char digit : std::to_string(n)) id += static_cast<char16_t>(digit);
      }
      used.insert(id);
      ids.push_back(std::move(id));
    }
    return ids;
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
          Put("\t\t\t<!-- gap, %zu -->\n", gapStart);
        } else {
          Put("\t\t\t<!-- gap, %zu through %zu -->\n", gapStart, k - 1);
        }
        inGap = false;
      }
      KeyLine(k, output);
    }
  }

  void Layouts() {
    Put("\t<layouts>\n");
    static constexpr char line[] =
        "\t\t<layout first=\"%d\" last=\"%d\" modifiers=\"commonModifiers\" mapSet=\"%s\" />\n";
    const int ansiLast = c_.groups.empty() ? 0 : c_.groups[0].keyboardTypes.at(0) - 1;
    Put(line, 0, ansiLast, "ANSI");
    for (const KeyMapGroup& group : c_.groups) {
      const auto& types = group.keyboardTypes;
      for (size_t start = 0, end; start < types.size(); start = end) {
        for (end = start + 1; end < types.size() && types[end] == types[end - 1] + 1; ++end) {
        }
        Put(line, types[start], types[end - 1], group.name.c_str());
      }
    }
    Put("\t</layouts>\n");
  }

  void ModifierMap() {
    const auto& table = c_.kchr.modifierTable;
    Put("\t<modifierMap id=\"%s\" defaultIndex=\"%d\">\n", "commonModifiers",
                 table[0]);
    for (int t = 0; t < 256; ++t) {
      // A table that no combination selects has no cover and no keyMapSelect.
      const std::vector<std::string> cover = ModifierCover(table, t);
      if (cover.empty()) continue;
      Put("\t\t<keyMapSelect mapIndex=\"%d\">\n", t);
      for (const std::string& keys : cover) {
        Put("\t\t\t<modifier keys=\"%s\" />\n", keys.c_str());
      }
      Put("\t\t</keyMapSelect>\n");
    }
    Put("\t</modifierMap>\n");
  }

  void KeyMapSets() {
    Put("\t<keyMapSet id=\"%s\">\n", "ANSI");
    for (size_t t = 0; t < c_.kchr.tableCount; ++t) {
      Put("\t\t<keyMap index=\"%zu\">\n", t);
      BaseKeys(t);
      Put("\t\t</keyMap>\n");
    }
    Put("\t</keyMapSet>\n\n");
    for (const KeyMapGroup& group : c_.groups) {
      Put("\t<keyMapSet id=\"%s\">\n", group.name.c_str());
      for (size_t t = 0; t < c_.kchr.tableCount; ++t) {
        Put("\t\t<keyMap index=\"%zu\" baseMapSet=\"ANSI\" baseIndex=\"%zu\">\n",
                     t, t);
        for (size_t k = 0; k < kKeysPerTable; ++k) {
          const size_t at = t * kKeysPerTable + k;
          if (group.outputs[at] != c_.outputs[at]) KeyLine(k, group.outputs[at]);
        }
        Put("\t\t</keyMap>\n");
      }
      Put("\t</keyMapSet>\n\n");
    }
  }

  void Actions() {
    if (c_.actions.empty()) return;
    Put("\t<actions>\n");
    for (size_t a = 0; a < c_.actions.size(); ++a) {
      const ActionRecord& action = c_.actions[a];
      Put("\t\t<action id=\"");
      Text(ids_[a]);
      Put("\">\n");
      if (action.kind == ActionKind::kCompletor) {
        Put("\t\t\t<when state=\"none\" output=\"");
        Text(action.character);
        Put("\"/>\n");
        for (uint32_t entry : action.entries) {
          Put("\t\t\t<when state=\"%u\" output=\"", entry >> 16);
          Text(static_cast<uint16_t>(entry));
          Put("\"/>\n");
        }
      } else {
        Put("\t\t\t<when state=\"none\" next=\"%d\" />\n", action.state);
      }
      Put("\t\t</action>\n");
    }
    Put("\t</actions>\n\t<terminators>\n");
    for (const ActionRecord& action : c_.actions) {
      if (action.kind != ActionKind::kDeadKey) continue;
      Put("\t\t<when state=\"%d\" output=\"", action.state);
      Text(static_cast<uint16_t>(action.entries[0]));
      Put("\"/>\n");
    }
    Put("\t</terminators>\n");
  }

 private:
  const KeyboardConversion& c_;
  const WriterOptions& options_;
  FILE* messages_;
  const std::vector<std::u16string> ids_;
  std::string body_;
  bool wroteControl_ = false;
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
  for (unsigned m = 0; m < kCombinations; ++m) {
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
    escaped = AttributeText(bytes, true);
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
  Writer writer(conversion, options, messages);
  writer.Put("<!DOCTYPE keyboard SYSTEM \"KeyboardLayout.dtd\">\n");
  writer.Put("<!-- %s Generated from KCHR: \"%s\" -->\n", options.date.c_str(),
             CommentName(name).c_str());
  const int keyboardId = KeepsPositiveId(encoding) ? id : -id;
  const uint32_t maxout = conversion.longestOutput + (conversion.stateCount > 0 ? 1 : 0);
  writer.Put("<keyboard group = \"%d\" id=\"%d\" name=\"%s\" maxout=\"%u\">\n", script,
             keyboardId, AttributeText(name, false).c_str(), maxout);
  writer.Layouts();
  writer.ModifierMap();
  writer.KeyMapSets();
  writer.Actions();
  writer.Put("</keyboard>\n");
  // Keyboards type control characters (escape, backspace, the arrows); only XML 1.1 can hold
  // their references, so only a document that holds one declares it.
  std::fprintf(file, "<?xml version=\"%s\" encoding=\"UTF-8\"?>\n",
               writer.WroteControlCharacter() ? "1.1" : "1.0");
  std::fwrite(writer.Body().data(), 1, writer.Body().size(), file);
}

}  // namespace kchr
