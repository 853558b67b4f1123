// Conversions between the 'prop' directionality classes and the Unicode bidirectional tags.
#include <cstddef>

#include "KolmPROP.h"

namespace {

// Class c is entry c: the twelve classes the Unicode data's reading knows, then the explicit
// embeddings and overrides, the pop, nonspacing marks and boundary neutrals.
constexpr const char* kClassTags[kKolmPropLastDirectionalityClass + 1] = {
    "L", "R",  "AL", "EN",  "ES",  "ET",  "AN",  "CS",  "B",  "S",
    "WS", "ON", "LRE", "LRO", "RLE", "RLO", "PDF", "NSM", "BN"};
constexpr uint16_t kTaggedClasses = 12;
constexpr uint16_t kOtherNeutral = 11;

uint32_t FoldAscii(uint32_t c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// Units are bytes or UTF-16 code units; anything outside ASCII never matches a tag.
template <typename Unit>
uint16_t ClassOfTag(const Unit* units, size_t length) {
  for (uint16_t c = 0; c < kTaggedClasses; ++c) {
    const char* tag = kClassTags[c];
    size_t i = 0;
    while (i < length && tag[i] != '\0' && FoldAscii(uint32_t(units[i])) == uint32_t(tag[i])) ++i;
    if (i == length && tag[i] == '\0') return c;
  }
  return kOtherNeutral;
}

}  // namespace

extern "C" {

const char* KolmPropDirectionalityClassToUnicodeTag(uint16_t directionalityClass) {
  const uint16_t c = directionalityClass & kKolmPropDirectionalityMask;
  return kClassTags[c <= kKolmPropLastDirectionalityClass ? c : kOtherNeutral];
}

uint16_t KolmPropUnicodeTagToDirectionality(const char* tag) {
  if (!tag) return kOtherNeutral;
  size_t length = 0;
  while (tag[length] != '\0') ++length;
  return ClassOfTag(reinterpret_cast<const unsigned char*>(tag), length);
}

uint16_t KolmPropTessalyUnicodeTagToDirectionality(const KolmTessalyString* tag) {
  if (!tag || (!tag->characters && tag->length != 0)) return kOtherNeutral;
  return ClassOfTag(tag->characters, tag->length);
}

}  // extern "C"
