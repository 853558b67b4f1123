// Random sets of ligatures for the ligature compilers' tests: lists in which ligatures share
// their first components (one often the start of another), runs of their glyphs, and what a
// shaper makes of a run: from the start on, at each place the longest ligature that starts there,
// ignored glyphs stepped over and left where they stand. The fixture font maps each glyph g to
// the private-use character U+E000 + g, so that HarfBuzz shapes glyph runs as text.
#ifndef KOLM_TEST_LIGATURE_SETS_H
#define KOLM_TEST_LIGATURE_SETS_H

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "PostFixture.h"
#include "SfntBuilder.h"

namespace ligaturesets {

using Glyphs = std::vector<uint16_t>;

struct Ligature {
  Glyphs components;
  uint16_t glyph;
};

struct LigatureSet {
  std::vector<Ligature> ligatures;  // components all different
  Glyphs ignored;
};

// Component glyphs 1 to kLetters, an ignorable glyph, a glyph no ligature knows, and ligature
// glyphs from kFirstLigature on.
inline constexpr uint16_t kLetters = 5;
inline constexpr uint16_t kIgnorable = kLetters + 1;
inline constexpr uint16_t kStranger = kLetters + 2;
inline constexpr uint16_t kFirstLigature = 100;
inline constexpr uint32_t kFirstCharacter = 0xE000;

// Ligatures of two to five components; most continue or branch off an earlier one, so that one
// is the start of another and several share their beginnings. One set in three ignores a glyph.
inline LigatureSet RandomLigatureSet(std::mt19937& random, size_t count) {
  LigatureSet set;
  std::set<Glyphs> seen;
  auto letter = [&] { return uint16_t(1 + random() % kLetters); };
  while (set.ligatures.size() < count) {
    Glyphs components;
    if (!set.ligatures.empty() && random() % 4 != 0) {
      const Glyphs& base = set.ligatures[random() % set.ligatures.size()].components;
      components.assign(base.begin(), base.begin() + long(1 + random() % base.size()));
    } else {
      components.push_back(letter());
    }
    while (components.size() < 2 || (components.size() < 5 && random() % 3 == 0))
      components.push_back(letter());
    if (!seen.insert(components).second) continue;
    set.ligatures.push_back({components, uint16_t(kFirstLigature + set.ligatures.size())});
  }
  if (random() % 3 == 0) set.ignored.push_back(kIgnorable);
  return set;
}

// A run of the component glyphs, now and then the ignorable glyph or the stranger.
inline Glyphs RandomRun(std::mt19937& random, size_t maxLength) {
  Glyphs run(1 + random() % maxLength);
  for (uint16_t& g : run) {
    const uint32_t pick = random() % (kLetters + 2);
    g = pick < kLetters ? uint16_t(1 + pick) : pick == kLetters ? kIgnorable : kStranger;
  }
  return run;
}

// What a shaper makes of the run: each ligature stands where its first component stood.
inline Glyphs LongestMatchLigation(const LigatureSet& set, const Glyphs& run) {
  std::vector<size_t> places;  // the glyphs the ligatures look at
  for (size_t i = 0; i < run.size(); ++i)
    if (std::find(set.ignored.begin(), set.ignored.end(), run[i]) == set.ignored.end())
      places.push_back(i);
  Glyphs out = run;
  std::vector<bool> gone(run.size(), false);
  for (size_t i = 0; i < places.size();) {
    const Ligature* best = nullptr;
    for (const Ligature& lig : set.ligatures) {
      const size_t n = lig.components.size();
      if (i + n > places.size() || (best && best->components.size() >= n)) continue;
      bool match = true;
      for (size_t k = 0; k < n && match; ++k) match = run[places[i + k]] == lig.components[k];
      if (match) best = &lig;
    }
    if (!best) {
      ++i;
      continue;
    }
    out[places[i]] = best->glyph;
    for (size_t k = 1; k < best->components.size(); ++k) gone[places[i + k]] = true;
    i += best->components.size();
  }
  Glyphs kept;
  for (size_t i = 0; i < out.size(); ++i)
    if (!gone[i]) kept.push_back(out[i]);
  return kept;
}

// The ligature list of a Morph Input File (glyphs by number), its header lines before it.
inline std::string LigatureListEntries(const LigatureSet& set) {
  std::string text;
  if (!set.ignored.empty()) {
    text += "Ignore\n";
    for (uint16_t g : set.ignored) text += "\t" + std::to_string(g) + "\n";
  }
  text += "List\n";
  for (const Ligature& lig : set.ligatures) {
    text += "\t" + std::to_string(lig.glyph) + "\t";
    for (uint16_t g : lig.components) text += std::to_string(g) + " ";
    text += "\n";
  }
  return text;
}

// A Unicode 'cmap' of U+E000 + g for every glyph up to the last ligature glyph a test may use.
inline kolmtest::SfntTable PrivateUseCmap(uint16_t lastGlyph) {
  const postfixture::Segment all{uint16_t(kFirstCharacter + 1), uint16_t(kFirstCharacter + lastGlyph),
                                 1};
  return {kolmtest::Tag("cmap"), postfixture::Cmap({{0, 3, postfixture::Format4Segments({all})}})};
}

inline std::string Describe(const LigatureSet& set) {
  std::string text;
  for (const Ligature& lig : set.ligatures) {
    text += std::to_string(lig.glyph) + "=";
    for (uint16_t g : lig.components) text += std::to_string(g) + ".";
    text += " ";
  }
  for (uint16_t g : set.ignored) text += "ignoring " + std::to_string(g);
  return text;
}

inline std::string Describe(const Glyphs& run) {
  std::string text;
  for (uint16_t g : run) text += std::to_string(g) + " ";
  return text;
}

// The run as UTF-8 text of its private-use characters.
inline std::string RunText(const Glyphs& run) {
  std::string text;
  for (uint16_t g : run) {
    const uint32_t c = kFirstCharacter + g;
    text += char(0xE0 | (c >> 12));
    text += char(0x80 | ((c >> 6) & 0x3F));
    text += char(0x80 | (c & 0x3F));
  }
  return text;
}

}  // namespace ligaturesets

#endif
