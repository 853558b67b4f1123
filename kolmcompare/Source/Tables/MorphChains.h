// The chains of a 'mort' or 'morx' table, read only as far as the table holds them.
#ifndef KOLMCOMPARE_MORPH_CHAINS_H
#define KOLMCOMPARE_MORPH_CHAINS_H

#include <cstdint>
#include <vector>

#include "KolmReader.h"

namespace kolmcompare {

struct MorphChain {
  uint32_t defaultFlags = 0;
  uint32_t length = 0;
  uint32_t featureCount = 0;
  uint32_t subtableCount = 0;
  kolm::ByteView bytes;  // the whole chain, header included
};

// 'mort' chain headers hold 16-bit counts (12 bytes), 'morx' headers 32-bit ones (16 bytes).
inline constexpr size_t kMortChainHeaderSize = 12;
inline constexpr size_t kMorxChainHeaderSize = 16;
inline constexpr size_t kMorphChainsOffset = 8;

// The chains the table holds whole, in order; complete is false when the chain count promises
// more, or a chain's length is shorter than its header or runs past the table.
std::vector<MorphChain> ReadMorphChains(kolm::ByteView table, bool extended, bool& complete);

}  // namespace kolmcompare

#endif
