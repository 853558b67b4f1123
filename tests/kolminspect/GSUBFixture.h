// A small font with a 'GSUB' table for the coverage analyser's tests: a 'ccmp' ligature
// substitution, 'liga' features, a 'vert' range substitution and an unsupported feature.
#ifndef KOLMINSPECT_TEST_GSUB_FIXTURE_H
#define KOLMINSPECT_TEST_GSUB_FIXTURE_H

#include <string>
#include <vector>

#include "InspectFixtures.h"

namespace gsubfixture {

using Bytes = std::vector<uint8_t>;
using Tables = std::vector<kolmtest::SfntTable>;


struct Lookup {
  uint16_t type;
  std::vector<Bytes> subtables;
};
struct Feature {
  std::string tag;
  std::vector<uint16_t> lookups;
};

// A 'GSUB' table of the features and lookups; every offset computed.
inline Bytes Gsub(const std::vector<Feature>& features, const std::vector<Lookup>& lookups) {
  kolmtest::BigEndian featureList;
  featureList.U16(uint16_t(features.size()));
  uint16_t at = uint16_t(2 + 6 * features.size());
  for (const Feature& f : features) {
    featureList.Bytes(f.tag).U16(at);
    at = uint16_t(at + 4 + 2 * f.lookups.size());
  }
  for (const Feature& f : features) {
    featureList.U16(0).U16(uint16_t(f.lookups.size()));
    for (uint16_t l : f.lookups) featureList.U16(l);
  }
  kolmtest::BigEndian lookupList;
  lookupList.U16(uint16_t(lookups.size()));
  at = uint16_t(2 + 2 * lookups.size());
  std::vector<Bytes> bodies;
  for (const Lookup& l : lookups) {
    lookupList.U16(at);
    kolmtest::BigEndian body;
    body.U16(l.type).U16(0).U16(uint16_t(l.subtables.size()));
    uint16_t sub = uint16_t(6 + 2 * l.subtables.size());
    for (const Bytes& s : l.subtables) {
      body.U16(sub);
      sub = uint16_t(sub + s.size());
    }
    for (const Bytes& s : l.subtables) body.Bytes(std::string(s.begin(), s.end()));
    bodies.push_back(body);
    at = uint16_t(at + bodies.back().size());
  }
  for (const Bytes& b : bodies) lookupList.Bytes(std::string(b.begin(), b.end()));
  kolmtest::BigEndian table;
  uint16_t featuresAt = 10, lookupsAt = uint16_t(10 + featureList.bytes().size());
  table.U16(1).U16(0).U16(0).U16(featuresAt).U16(lookupsAt);
  const Bytes& f = featureList.bytes();
  const Bytes& l = lookupList.bytes();
  table.Bytes(std::string(f.begin(), f.end())).Bytes(std::string(l.begin(), l.end()));
  return table;
}

// Glyphs: f (1), i (2), f_f_i (3), three brackets (4-6) and their vertical forms (7-9), and a
// ligature whose name holds a blank (10).
constexpr uint16_t kF = 1, kI = 2, kFFI = 3, kBlankName = 10;

// A ligature substitution: f f i -> f_f_i and f i -> the glyph with a blank in its name.
inline Bytes LigatureSubtable() {
  kolmtest::BigEndian b;
  b.U16(1).U16(8).U16(1).U16(14);          // format, coverage, one set, its offset
  b.U16(1).U16(1).U16(kF);                 // coverage: f
  b.U16(2).U16(6).U16(14);                 // the set: two ligatures
  b.U16(kFFI).U16(3).U16(kF).U16(kI);      // f_f_i = f f i
  b.U16(kBlankName).U16(2).U16(kI);        // "f i" = f i
  return b;
}

// A single substitution with a substitute array over a range coverage of glyphs 4-6.
inline Bytes VerticalSubtable() {
  kolmtest::BigEndian b;
  b.U16(2).U16(12).U16(3).U16(7).U16(8).U16(9);
  b.U16(2).U16(1).U16(4).U16(6).U16(0);
  return b;
}

inline Tables GsubTables(const Bytes& gsub) {
  Tables tables = postfixture::Tables(
      11,
      inspecttest::Post2Names({".notdef", "f", "i", "f_f_i", "parenleft", "bracketleft",
                               "braceleft", "parenleft.v", "bracketleft.v", "braceleft.v", "f i"}),
      postfixture::Cmap({{0, 3, postfixture::Format4({{0x66, kF}, {0x69, kI}})}}));
  if (!gsub.empty()) tables.push_back({kolmtest::Tag("GSUB"), gsub});
  return tables;
}

inline Bytes FixtureGsub() {
  // The ligature subtable comes last, so that a table cut short always cuts it.
  return Gsub({{"ccmp", {2}}, {"liga", {2}}, {"vert", {0}}, {"smcp", {1}}, {"liga", {1}}},
              {{1, {VerticalSubtable()}}, {1, {VerticalSubtable(), VerticalSubtable()}},
               {4, {LigatureSubtable()}}});
}

}  // namespace gsubfixture

#endif
