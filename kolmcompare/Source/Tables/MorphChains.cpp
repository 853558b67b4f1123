/*
 * Walks the chain list of a table, each chain's length giving the start of the next, and stops at
 * the first chain that does not fit.
 */
#include "Tables/MorphChains.h"

namespace kolmcompare {

std::vector<MorphChain> ReadMorphChains(kolm::ByteView table, bool extended, bool& complete) {
  std::vector<MorphChain> chains;
  uint32_t count = 0;
  complete = table.U32(4, count);
  size_t header = extended ? kMorxChainHeaderSize : kMortChainHeaderSize;
  size_t offset = kMorphChainsOffset;
  for (uint32_t i = 0; complete && i < count; ++i) {
    kolm::Cursor cursor(table, offset);
    MorphChain chain;
    chain.defaultFlags = cursor.U32();
    chain.length = cursor.U32();
    chain.featureCount = extended ? cursor.U32() : cursor.U16();
    chain.subtableCount = extended ? cursor.U32() : cursor.U16();
    // A length below the header size is refused, as a zero length would leave the offset on the
    // same chain for the next pass.
    complete = cursor.ok() && chain.length >= header && table.Sub(offset, chain.length, chain.bytes);
    if (!complete) break;
    chains.push_back(chain);
    offset += chain.length;
  }
  return chains;
}

}  // namespace kolmcompare
