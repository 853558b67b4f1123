// Damaged copies of a sound input text for the compilers' damaged-input tests: cut at every line
// end, each line dropped or repeated, tokens replaced by hostile values.
#ifndef KOLM_DAMAGED_TEXTS_H
#define KOLM_DAMAGED_TEXTS_H

#include <cstddef>
#include <string>
#include <vector>

namespace hostile {

struct DamagedText {
  std::string what;
  std::string text;
};

// The text cut before and after each line feed.
std::vector<DamagedText> CutAtEveryLineEnd(const std::string& text);
// The text without each line in turn, and with each line doubled.
std::vector<DamagedText> LinesDroppedOrRepeated(const std::string& text);
// Every every-th token (blanks, tabs and line ends separate them) replaced by each value in turn.
std::vector<DamagedText> TokensAtValues(const std::string& text,
                                        const std::vector<std::string>& values, size_t every);

}  // namespace hostile

#endif
