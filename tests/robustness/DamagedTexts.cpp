// Damaged copies of a sound input text.
#include "DamagedTexts.h"

namespace hostile {

namespace {

// Each line keeps its line feed, so Join on an unchanged list gives back the exact text. "a\nb"
// becomes "a\n" and "b"; an empty text has no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end + 1 - start));
  // A last line without a line feed still counts. After a final line feed start equals the size,
  // and no empty line is added.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

}  // namespace

std::vector<DamagedText> CutAtEveryLineEnd(const std::string& text) {
  std::vector<DamagedText> cases;
  // "a\nb\n" gives "a", "a\n", "a\nb" and the whole text. A text without line feeds gives no
  // cases.
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) {
    cases.push_back({"cut before the line end at " + std::to_string(at), text.substr(0, at)});
    cases.push_back({"cut after the line end at " + std::to_string(at), text.substr(0, at + 1)});
  }
  return cases;
}

std::vector<DamagedText> LinesDroppedOrRepeated(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  std::vector<DamagedText> cases;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> dropped = lines, repeated = lines;
    dropped.erase(dropped.begin() + long(i));
    // The copy goes in front of the original. A last line without a line feed runs into its copy:
    // "a\nb" becomes "a\nbb".
    repeated.insert(repeated.begin() + long(i), lines[i]);
    cases.push_back({"line " + std::to_string(i + 1) + " dropped", Join(dropped)});
    cases.push_back({"line " + std::to_string(i + 1) + " repeated", Join(repeated)});
  }
  return cases;
}

std::vector<DamagedText> TokensAtValues(const std::string& text,
                                        const std::vector<std::string>& values, size_t every) {
  std::vector<DamagedText> cases;
  size_t token = 0;
  for (size_t at = 0; at < text.size();) {
    size_t start = text.find_first_not_of(" \t\r\n", at);
    if (start == std::string::npos) break;
    size_t end = text.find_first_of(" \t\r\n", start);
    if (end == std::string::npos) end = text.size();
    // Counting starts at 0, so the first token is replaced whatever the step: with every at 2,
    // tokens 0, 2 and 4 are. The step must not be 0, as it is a divisor. Names show 20 characters
    // of a value at most.
    if (token++ % every == 0)
      for (const std::string& value : values)
        cases.push_back({"token at " + std::to_string(start) + " set to \"" + value.substr(0, 20) + "\"",
                         text.substr(0, start) + value + text.substr(end)});
    // Positions refer to the untouched text, so each case differs from it in one token.
    at = end;
  }
  return cases;
}

}  // namespace hostile
