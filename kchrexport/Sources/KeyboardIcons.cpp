// The keyboard's small icons ('kcs#', 'kcs4', 'kcs8') as an icon-family file.
#include <algorithm>

#include "KchrExport.h"
#include "KolmReader.h"
#include "KolmTags.h"

namespace kchr {

namespace {

constexpr size_t kHeaderSize = 8;

void PutElement(std::vector<uint8_t>& family, uint32_t type, const std::vector<uint8_t>& data) {
  uint8_t head[kHeaderSize];
  kolm::StoreU32(head, type);
  kolm::StoreU32(head + 4, static_cast<uint32_t>(data.size() + kHeaderSize));
  family.insert(family.end(), head, head + kHeaderSize);
  family.insert(family.end(), data.begin(), data.end());
}

}  // namespace

std::vector<uint8_t> BuildIconFamily(const std::vector<uint8_t>* kcsMask,
                                     const std::vector<uint8_t>* kcs4,
                                     const std::vector<uint8_t>* kcs8) {
  if (!kcsMask && !kcs4 && !kcs8) return {};
  // An empty 16 x 16 image under a mask covering the whole square.
  std::vector<uint8_t> simple(64, 0x00);
  std::fill(simple.begin() + 32, simple.end(), 0xFF);
  std::vector<uint8_t> family(kHeaderSize);
  PutElement(family, kolm::tag::ics_, kcsMask ? *kcsMask : simple);
  if (kcs4) PutElement(family, kolm::tag::ics4, *kcs4);
  if (kcs8) PutElement(family, kolm::tag::ics8, *kcs8);
  kolm::StoreU32(family.data(), kolm::tag::icns);
  kolm::StoreU32(family.data() + 4, static_cast<uint32_t>(family.size()));
  return family;
}

}  // namespace kchr
