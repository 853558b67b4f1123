// Building 'cmap' subtables of formats 0, 2, 4, 6, 8, 10 and 12 from char-glyph arrays, and the
// choice of format for a code width.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "GlyphoraCMAPInternal.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "LookupTables/SearchFields.h"

// Turns char-glyph pairs into big-endian subtables, each returned in a new handle. The makers for
// formats 0 to 12 run inside Guarded, which gives them an empty Bytes buffer and copies it into
// the handle once the layout succeeds. Except for format 0, they sort the caller's array in place
// first, because the grouping and the first-to-last code spans depend on ascending codes. A layout
// whose 16-bit fields would overflow fails the status instead of being written. The choosers only
// pick a maker, apart from the choice between formats 4 and 6, which builds both and compares
// their sizes.
KOLM_SOURCE_FILE("Sources/GlyphoraCMAPBuild");

namespace kolm::cmap {
namespace {

// A subtable under construction, big-endian.
class Bytes {
 public:
  void U8(uint8_t v) { data_.push_back(v); }
  void U16(uint16_t v) {
    data_.push_back(uint8_t(v >> 8));
    data_.push_back(uint8_t(v));
  }
  void U32(uint32_t v) {
    U16(uint16_t(v >> 16));
    U16(uint16_t(v));
  }
  void Append(const uint8_t* p, size_t n) { data_.insert(data_.end(), p, p + n); }
  // Overwrites bytes already appended: at + 2 must not pass size(). The layouts write zeros first
  // and patch lengths and offsets once the positions are known.
  void Set16(size_t at, uint16_t v) { StoreU16(data_.data() + at, v); }
  void Set32(size_t at, uint32_t v) { StoreU32(data_.data() + at, v); }
  size_t size() const { return data_.size(); }
  const std::vector<uint8_t>& data() const { return data_; }

 private:
  std::vector<uint8_t> data_;
};

// Copies the finished bytes into a new handle that the caller must dispose of. Null when the
// allocation fails.
KmemHandle NewTable(const Bytes& bytes, USNBlock* usn) {
  KmemHandle h = KmemNewHandle(uint32_t(bytes.size()), usn);
  if (!h) return nullptr;
  if (bytes.size()) std::memcpy(*h, bytes.data().data(), bytes.size());
  return h;
}

// The 16-bit length field of formats 2, 4 and 6 holds 0 for subtables of 64 KiB or more.
uint16_t ShortLength(size_t size) { return size < 0x10000 ? uint16_t(size) : 0; }

// Returns false so that a builder can fail the status and stop in one statement.
bool Refuse(USNBlock* usn) {
  KOLM_FAIL(usn, kErrBadWideData);
  return false;
}

// Formats 2, 4 and 6 hold 16-bit codes only; wider codes would be cut and map the wrong text.
bool AllCodesBelow(uint32_t limit, uint32_t count, const KolmCGEntry* array, USNBlock* usn) {
  for (uint32_t i = 0; i < count; ++i)
    if (array[i].charCode >= limit) return Refuse(usn);
  return true;
}

// Runs of consecutive codes with consecutive glyphs, as formats 8 and 12 store them.
struct Group {
  uint32_t start, end, glyph;
};

// Expects ascending codes without repeats, since an equal code would open a second, overlapping
// group. Codes 65, 66, 67 with glyphs 36, 37, 38 give one group {65, 67, 36}: at 67 the group ends
// at 66, and 38 == 36 + 1 + 1. If 67 had glyph 50 it would start a group of its own.
std::vector<Group> MakeGroups(uint32_t count, const KolmCGEntry* array) {
  std::vector<Group> groups;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t code = array[i].charCode, glyph = array[i].glyph;
    if (!groups.empty()) {
      Group& g = groups.back();
      // The test on 0xFFFFFFFF keeps a wrapped g.end + 1 from counting as a successor.
      if (code == g.end + 1 && glyph == g.glyph + (g.end - g.start) + 1 && g.end != 0xFFFFFFFF) {
        g.end = code;
        continue;
      }
    }
    groups.push_back(Group{code, code, glyph});
  }
  return groups;
}

// Writes 4 bytes of count and 12 per group; the lengths computed for formats 8 and 12 rely on
// these sizes.
void PutGroups(Bytes& out, const std::vector<Group>& groups) {
  out.U32(uint32_t(groups.size()));
  for (const Group& g : groups) {
    out.U32(g.start);
    out.U32(g.end);
    out.U32(g.glyph);
  }
}

// ---- format 2 ----

struct Format2Block {
  std::array<uint16_t, 256> glyphs{};
  // Starts inverted so that the first code sets both bounds. Length() is meaningful only for a
  // used block; on an unused one the subtraction wraps.
  uint32_t lowest = 255, highest = 0;
  bool used = false;
  int sharedBlock = -1;  // the block whose glyph array this one reuses
  // Where the shared run begins, counted in glyphs from the other block's lowest code.
  uint32_t window = 0;
  // Added by the reader to each nonzero glyph. It stays 0 for a block that stores its own glyphs.
  uint16_t delta = 0;
  size_t arrayPosition = 0;  // where this block's own glyphs lie in the subtable
  uint32_t Length() const { return highest - lowest + 1; }
};

// Blocks are indexed by the high byte of the code, and block 0 holds the one-byte codes. The order
// vector lists the other used blocks; its entry i becomes subheader i + 1.
struct Format2Analysis {
  std::array<Format2Block, 256> blocks;
  std::vector<uint32_t> order;
};

void MakeFormat2Analysis(uint32_t count, const KolmCGEntry* array, Format2Analysis& a) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t code = array[i].charCode;
    uint32_t high = code < 0x100 ? 0 : code >> 8, low = code & 0xFF;
    Format2Block& b = a.blocks[high];
    b.used = true;
    b.lowest = std::min(b.lowest, low);
    b.highest = std::max(b.highest, low);
    b.glyphs[low] = array[i].glyph;
  }
}

void MakeOrderVector(Format2Analysis& a) {
  for (uint32_t h = 1; h < 256; ++h)
    if (a.blocks[h].used) a.order.push_back(h);
  // OrderEntryCompareFunction: longer ranges first, then by first byte.
  std::sort(a.order.begin(), a.order.end(), [&](uint32_t x, uint32_t y) {
    uint32_t lx = a.blocks[x].Length(), ly = a.blocks[y].Length();
    return lx != ly ? lx > ly : x < y;
  });
}

// Tells whether the run of b equals the run of a from position w on, with delta added. A missing
// glyph may only face a missing glyph, because a reader does not add idDelta to glyph 0.
bool WindowMatches(const Format2Block& a, const Format2Block& b, uint32_t w, uint16_t delta) {
  for (uint32_t k = 0; k < b.Length(); ++k) {
    uint32_t ga = a.glyphs[a.lowest + w + k], gb = b.glyphs[b.lowest + k];
    if ((ga == 0) != (gb == 0)) return false;
    if (ga != 0 && gb != ga + delta) return false;
  }
  return true;
}

// Lets a block point into the glyph array of an earlier one instead of storing its own. If the
// earlier block holds glyphs 10, 11, 12 and this one 21, 22, then window 0 with delta 11 fits: 10
// + 11 = 21 and 11 + 11 = 22.
void OptimizeDeltasOrGlyphs(Format2Analysis& a) {
  for (size_t i = 1; i < a.order.size(); ++i) {
    Format2Block& b = a.blocks[a.order[i]];
    uint32_t n = b.Length();
    for (size_t j = 0; j < i && b.sharedBlock < 0; ++j) {
      const Format2Block& candidate = a.blocks[a.order[j]];
      // A block that itself shares has no array position of its own, so only blocks that store
      // their glyphs can be pointed into.
      if (candidate.sharedBlock >= 0 || candidate.Length() < n) continue;
      for (uint32_t w = 0; w + n <= candidate.Length(); ++w) {
        uint16_t delta = uint16_t(b.glyphs[b.lowest] - candidate.glyphs[candidate.lowest + w]);
        if (WindowMatches(candidate, b, w, delta)) {
          b.sharedBlock = int(a.order[j]);
          b.window = w;
          b.delta = delta;
          break;
        }
      }
    }
  }
}

bool LayOutFormat2(Format2Analysis& a, uint32_t language, Bytes& out, USNBlock* usn) {
  // The subheaders follow three 16-bit header fields and 256 keys: 6 + 512 = 518.
  constexpr size_t kSubHeaders = 518;
  size_t subHeaderCount = a.order.size() + 1;
  std::array<uint16_t, 256> keys{};
  // A key is the byte offset of the subheader, 8 bytes each. With order {0x82, 0x81}, key 0x82 is
  // 8 and key 0x81 is 16. Bytes not in the order keep 0, which selects subheader 0 for one-byte
  // codes.
  for (size_t i = 0; i < a.order.size(); ++i) keys[a.order[i]] = uint16_t(8 * (i + 1));
  out.U16(2);
  // A placeholder for the length, filled in at the end when the size is known.
  out.U16(0);
  out.U16(uint16_t(language));
  for (uint16_t key : keys) out.U16(key);
  for (size_t i = 0; i < subHeaderCount * 8; ++i) out.U8(0);

  auto setSubHeader = [&](size_t index, uint16_t firstCode, uint16_t entryCount, uint16_t delta,
                          size_t glyphs) {
    size_t at = kSubHeaders + 8 * index;
    out.Set16(at, firstCode);
    out.Set16(at + 2, entryCount);
    out.Set16(at + 4, delta);
    // Counted from the idRangeOffset field; a wrapped offset would send the reader elsewhere.
    if (glyphs - (at + 6) > 0xFFFF) return Refuse(usn);
    out.Set16(at + 6, uint16_t(glyphs - (at + 6)));
    return true;
  };
  // The result can be ignored: the offset is 8 * subHeaderCount - 6, at most 2042 for 256
  // subheaders, so it always fits.
  setSubHeader(0, 0, 256, 0, out.size());
  for (uint16_t g : a.blocks[0].glyphs) out.U16(g);

  for (size_t i = 0; i < a.order.size(); ++i) {
    Format2Block& b = a.blocks[a.order[i]];
    size_t glyphs;
    if (b.sharedBlock >= 0) {
      // The position is already set: a shared block stands earlier in the order, so its glyphs
      // have been written by now.
      glyphs = a.blocks[b.sharedBlock].arrayPosition + 2 * size_t(b.window);
    } else {
      b.arrayPosition = glyphs = out.size();
      for (uint32_t k = b.lowest; k <= b.highest; ++k) out.U16(b.glyphs[k]);
    }
    if (!setSubHeader(i + 1, uint16_t(b.lowest), uint16_t(b.Length()), b.delta, glyphs))
      return false;
  }
  out.Set16(2, ShortLength(out.size()));
  return true;
}

// ---- format 4 ----

struct Segment {
  // With an empty glyph list, glyph = code + delta modulo 65536. Otherwise delta stays 0 and the
  // list holds one glyph for each code from start to end.
  uint16_t start, end, delta;
  std::vector<uint16_t> glyphs;  // empty when idDelta alone maps the run
};

// Expects sorted codes below 0x10000. Each stretch of consecutive codes becomes one segment,
// whatever its glyphs; the glyphs only decide between a delta and a list.
std::vector<Segment> MakeSegmentsFromList(uint32_t count, const KolmCGEntry* array) {
  std::vector<Segment> segments;
  std::vector<uint16_t> run;
  // Finishes the last segment, so it must run before the next one is pushed. Codes 65 to 67 with
  // glyphs 36 to 38 give 36 - 65, stored as 65507, for each code, so the delta suffices. Glyphs
  // 36, 40, 38 differ in delta and are kept as a list.
  auto close = [&]() {
    Segment& s = segments.back();
    uint16_t delta = uint16_t(run[0] - s.start);
    bool constant = true;
    for (size_t k = 0; k < run.size() && constant; ++k)
      constant = uint16_t(run[k] - (s.start + k)) == delta;
    if (constant) s.delta = delta;
    else s.glyphs = run;
    run.clear();
  };
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t code = array[i].charCode;
    if (i > 0 && code == array[i - 1].charCode) continue;  // the first of equal codes wins
    // Widened to 32 bits so that an end of 0xFFFF does not wrap round to 0.
    if (!segments.empty() && code == uint32_t(segments.back().end) + 1) {
      segments.back().end = uint16_t(code);
    } else {
      if (!segments.empty()) close();
      segments.push_back(Segment{uint16_t(code), uint16_t(code), 0, {}});
    }
    run.push_back(array[i].glyph);
  }
  if (!segments.empty()) close();
  return segments;
}

bool LayOutFormat4(const std::vector<Segment>& segments, uint32_t language, Bytes& out,
                   USNBlock* usn) {
  // One more than the runs, for the closing 0xFFFF segment the format requires.
  size_t segCount = segments.size() + 1;
  if (2 * segCount > 0xFFFF) return Refuse(usn);
  const kolm::SearchFields search = kolm::ExpectedSearchFields(uint32_t(segCount), 2);
  out.U16(4);
  out.U16(0);
  out.U16(uint16_t(language));
  out.U16(uint16_t(2 * segCount));
  out.U16(search.searchRange);
  out.U16(search.entrySelector);
  out.U16(search.rangeShift);
  for (const Segment& s : segments) out.U16(s.end);
  out.U16(0xFFFF);
  out.U16(0);
  for (const Segment& s : segments) out.U16(s.start);
  out.U16(0xFFFF);
  for (const Segment& s : segments) out.U16(s.delta);
  // The delta of the closing segment: 0xFFFF + 1 wraps to 0, the missing glyph.
  out.U16(1);
  size_t rangeOffsets = out.size();
  for (size_t i = 0; i < segCount; ++i) out.U16(0);
  for (size_t i = 0; i < segments.size(); ++i) {
    if (segments[i].glyphs.empty()) continue;
    // idRangeOffset counts from its own field. With three segments, a list for the first lies 6
    // bytes on, just past the three offset fields.
    size_t field = rangeOffsets + 2 * i, distance = out.size() - field;
    // A wrapped offset would send the reader to the wrong glyphs.
    if (distance > 0xFFFF) return Refuse(usn);
    out.Set16(field, uint16_t(distance));
    for (uint16_t g : segments[i].glyphs) out.U16(g);
  }
  out.Set16(2, ShortLength(out.size()));
  return true;
}

// Does nothing when the status has already failed. An allocation failure in the builder or its
// vectors becomes kErrNoMemory here, so the bad_alloc does not travel on to the caller. A builder
// that returns false must have failed the status itself.
template <typename Build>
KmemHandle Guarded(USNBlock* usn, Build build) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  try {
    Bytes out;
    if (!build(out)) return nullptr;
    return NewTable(out, usn);
  } catch (const std::bad_alloc&) {
    KOLM_FAIL(usn, kErrNoMemory);
    return nullptr;
  }
}

// The smaller of formats 4 and 6; format 6 on a tie. Either may refuse codes the other holds.
KmemHandle SmallerOf4And6(uint32_t count, KolmCGEntry* array, uint32_t language, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  // Each attempt has its own status, so one format's refusal neither stops the other nor reaches
  // the caller. Only when both fail is an error reported, with the code from format 4.
  kolm::ScratchUSN status4, status6, scratch;
  KmemHandle h4 = KolmMakeFormat4MappingTable(count, array, language, &status4);
  KmemHandle h6 = KolmMakeFormat6MappingTable(count, array, language, &status6);
  if (!h4 && !h6) {
    KOLM_FAIL(usn, status4.block.code);
    return nullptr;
  }
  if (h4 && h6) {
    // For 95 consecutive codes with consecutive glyphs, format 4 takes 32 bytes and format 6 takes
    // 200, so format 4 is kept. With scattered glyphs format 4 grows to 222 and format 6 is kept.
    bool keep4 = KmemGetHandleSize(h4, &scratch) < KmemGetHandleSize(h6, &scratch);
    KmemDisposeHandle(keep4 ? h6 : h4, &scratch);
    return keep4 ? h4 : h6;
  }
  return h4 ? h4 : h6;
}

}  // namespace

// If the check for two-byte codes fails the status, the maker called next sees that on entry and
// returns null.
KmemHandle MakeBestMappingTable(uint32_t count, KolmCGEntry* array, uint32_t language,
                                uint8_t twoByte, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  if (twoByte) return SmallerOf4And6(count, array, language, usn);
  if (HasTwoByteCharCodes(count, array, usn))
    return KolmMakeFormat2MappingTable(count, array, language, usn);
  return KolmMakeBestOneByteMappingTable(count, array, language, usn);
}

}  // namespace kolm::cmap

using namespace kolm::cmap;

extern "C" {

// Each code indexes its byte directly, so no sorting is needed, and of equal codes the last in the
// array stays. Codes from 256 up are left out, and a glyph is stored as one byte. The length is 6
// header bytes plus 256.
KmemHandle KolmMakeFormat0MappingTable(uint32_t count, KolmCGEntry* cgArray, uint32_t language,
                                       USNBlock* usn) {
  return Guarded(usn, [&](Bytes& out) {
    out.U16(0);
    out.U16(262);
    out.U16(uint16_t(language));
    std::array<uint8_t, 256> glyphs{};
    for (uint32_t i = 0; i < count; ++i)
      if (cgArray[i].charCode < 256) glyphs[cgArray[i].charCode] = uint8_t(cgArray[i].glyph);
    out.Append(glyphs.data(), glyphs.size());
    return true;
  });
}

KmemHandle KolmMakeFormat2MappingTable(uint32_t count, KolmCGEntry* cgArray, uint32_t language,
                                       USNBlock* usn) {
  return Guarded(usn, [&](Bytes& out) {
    if (!AllCodesBelow(0x10000, count, cgArray, usn)) return false;
    SortCG(cgArray, count);
    // On the heap because the glyph arrays alone take 256 * 512 = 131072 bytes.
    auto analysis = std::make_unique<Format2Analysis>();
    MakeFormat2Analysis(count, cgArray, *analysis);
    MakeOrderVector(*analysis);
    OptimizeDeltasOrGlyphs(*analysis);
    return LayOutFormat2(*analysis, language, out, usn);
  });
}

KmemHandle KolmMakeFormat4MappingTable(uint32_t count, KolmCGEntry* cgArray, uint32_t language,
                                       USNBlock* usn) {
  return Guarded(usn, [&](Bytes& out) {
    if (!AllCodesBelow(0x10000, count, cgArray, usn)) return false;
    SortCG(cgArray, count);
    return LayOutFormat4(MakeSegmentsFromList(count, cgArray), language, out, usn);
  });
}

KmemHandle KolmMakeFormat6MappingTable(uint32_t count, KolmCGEntry* cgArray, uint32_t language,
                                       USNBlock* usn) {
  return Guarded(usn, [&](Bytes& out) {
    if (!AllCodesBelow(0x10000, count, cgArray, usn)) return false;
    SortCG(cgArray, count);
    uint32_t first = count ? cgArray[0].charCode : 0;
    // Sorted codes make this the whole span: 0x20 to 0x7E gives 95 entries. Codes 0 and 0xFFFF
    // together give 65536, one too many for the field. An empty array gives no entries.
    uint32_t entries = count ? cgArray[count - 1].charCode - first + 1 : 0;
    if (entries > 0xFFFF) return Refuse(usn);  // entryCount is 16-bit
    std::vector<uint16_t> glyphs(entries, 0);
    // Codes in the gaps keep glyph 0. Equal codes write the same slot, so the last one stays.
    for (uint32_t i = 0; i < count; ++i) glyphs[cgArray[i].charCode - first] = cgArray[i].glyph;
    out.U16(6);
    out.U16(ShortLength(10 + 2 * size_t(entries)));
    out.U16(uint16_t(language));
    out.U16(uint16_t(first));
    out.U16(uint16_t(entries));
    for (uint16_t g : glyphs) out.U16(g);
    return true;
  });
}

KmemHandle KolmMakeFormat8MappingTable(uint32_t count, KolmCGEntry* cgArray, uint32_t language,
                                       USNBlock* usn) {
  return Guarded(usn, [&](Bytes& out) {
    SortCG(cgArray, count);
    // One bit for each 16-bit value: 65536 / 8 = 8192 bytes.
    std::vector<uint8_t> is32(8192);
    if (!IsValidFormat8Data(count, cgArray, is32.data(), usn)) return Refuse(usn);
    std::vector<Group> groups = MakeGroups(count, cgArray);
    // The 16-bit format number followed by a reserved zero word, written as one value; formats 10
    // and 12 do the same.
    out.U32(0x00080000);
    // 8208 is 12 header bytes, the 8192 bytes of is32 and the 4-byte group count.
    out.U32(uint32_t(8208 + 12 * groups.size()));
    out.U32(language);
    out.Append(is32.data(), is32.size());
    PutGroups(out, groups);
    return true;
  });
}

KmemHandle KolmMakeFormat10MappingTable(uint32_t count, KolmCGEntry* cgArray, uint32_t language,
                                        USNBlock* usn) {
  return Guarded(usn, [&](Bytes& out) {
    // Format 10 holds scalar values; a wider span would ask for a gigantic table.
    if (!AllCodesBelow(0x110000, count, cgArray, usn)) return false;
    SortCG(cgArray, count);
    uint32_t first = count ? cgArray[0].charCode : 0;
    uint32_t numChars = count ? cgArray[count - 1].charCode - first + 1 : 0;
    // Holds a glyph for every code of the span, used or not, so the size follows the distance
    // between the lowest and highest code, not count.
    std::vector<uint16_t> glyphs(numChars, 0);
    for (uint32_t i = 0; i < count; ++i) glyphs[cgArray[i].charCode - first] = cgArray[i].glyph;
    out.U32(0x000A0000);
    out.U32(uint32_t(20 + 2 * size_t(numChars)));
    out.U32(language);
    out.U32(first);
    out.U32(numChars);
    for (uint16_t g : glyphs) out.U16(g);
    return true;
  });
}

KmemHandle KolmMakeFormat12MappingTable(uint32_t count, KolmCGEntry* cgArray, uint32_t language,
                                        USNBlock* usn) {
  return Guarded(usn, [&](Bytes& out) {
    SortCG(cgArray, count);
    // Packs the array in place, keeping the first of equal codes, so that the groups cannot
    // overlap. The caller's array is changed: entries from unique on are leftovers.
    uint32_t unique = 0;
    for (uint32_t i = 0; i < count; ++i)
      if (unique == 0 || cgArray[i].charCode != cgArray[unique - 1].charCode)
        cgArray[unique++] = cgArray[i];
    std::vector<Group> groups = MakeGroups(unique, cgArray);
    out.U32(0x000C0000);
    out.U32(uint32_t(16 + 12 * groups.size()));
    out.U32(language);
    PutGroups(out, groups);
    return true;
  });
}

// A char-glyph array has no variation selectors, so no format-14 subtable can be made from it;
// an unfilled table would be taken for a real one.
KmemHandle KolmMakeFormat14MappingTable(uint32_t count, KolmCGEntry* cgArray, uint32_t language,
                                        USNBlock* usn) {
  (void)language;
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  SortCG(cgArray, count);
  KOLM_FAIL(usn, kErrInternal);
  return nullptr;
}

KmemHandle KolmMakeBestOneByteMappingTable(uint32_t count, KolmCGEntry* cgArray,
                                           uint32_t language, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  // One glyph above 255 rules out format 0, whose single byte would turn glyph 300 into 44. An
  // empty array gives a format 0 table of zeros.
  for (uint32_t i = 0; i < count; ++i)
    if (cgArray[i].glyph > 255) return KolmMakeFormat6MappingTable(count, cgArray, language, usn);
  return KolmMakeFormat0MappingTable(count, cgArray, language, usn);
}

// The width is a selector, not a plain byte count: 1 asks for mixed one- and two-byte codes in
// format 2, while 2 asks for plain 16-bit codes. Any value above 4 fails with kErrBadParameter.
KmemHandle KolmMakeOptimalCMAP(uint32_t count, KolmCGEntry* cgArray, uint32_t language,
                               uint32_t width, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  switch (width) {
    case 0: return KolmMakeBestOneByteMappingTable(count, cgArray, language, usn);
    case 1: return KolmMakeFormat2MappingTable(count, cgArray, language, usn);
    case 2: return SmallerOf4And6(count, cgArray, language, usn);
    case 3: return KolmMakeFormat8MappingTable(count, cgArray, language, usn);
    case 4: return KolmMakeFormat12MappingTable(count, cgArray, language, usn);
    default: KOLM_FAIL(usn, kErrBadParameter); return nullptr;
  }
}

}  // extern "C"
