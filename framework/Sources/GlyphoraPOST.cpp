// PostScript glyph names from 'post' tables of versions 1.0, 2.0, 2.5, 3.0 and 4.0: the name of a
// glyph, the glyph of a name, sorted lookups, glyph references and the index-to-name handle.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "GlyphoraCMAPInternal.h"
#include "GlyphoraPOSTInternal.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmFont.h"
#include "KolmOwners.h"
#include "KolmTags.h"
#include "Parser/ParserCommon.h"

// Translates between glyph indices and PostScript names by reading a font's 'post' table, whose
// layout depends on the version in its first four bytes. The public calls fetch a copy of the
// table as a handle, view its bytes through PostView and branch on the version. Versions 1.0 and
// 2.5 can be rewritten in the copy as 2.0, so that lookup building handles one layout. For
// repeated searches a sorted lookup handle is built once and searched by bisection. A failed name
// search answers kNoGlyph, whereas the reference converters answer 0 and put the reason in the
// USNBlock.
KOLM_SOURCE_FILE("Sources/GlyphoraPOST");

namespace kolm::post {
namespace {
constexpr size_t kHeader = 32;
constexpr size_t kStandardWidth = 16;
constexpr char kPost4Prefix[] = "post4_";

// A table too short for the field gives 0: version 0 is none a reader knows, and a count of 0
// names no glyph.
uint32_t Version(ByteView post) {
  uint32_t v = 0;
  return post.U32(0, v) ? v : 0;
}

uint16_t NumGlyphs(ByteView post) {
  uint16_t n = 0;
  return post.U16(kHeader, n) ? n : 0;
}

// Version 4.0 stores no count, so it follows from the size: 40 bytes hold (40 - 32) / 2 = 4 codes.
// An odd last byte is ignored.
size_t Post4Count(ByteView post) { return post.size() < kHeader ? 0 : (post.size() - kHeader) / 2; }

// The caller's buffer must hold 256 bytes: up to 255 of text and the closing zero. Longer text is
// cut.
void CopyName(std::string_view text, char* name) {
  size_t n = std::min<size_t>(text.size(), 255);
  std::memcpy(name, text.data(), n);
  name[n] = '\0';
}

// The standard names as 16-byte blank-padded records in byte order, with their indices.
struct SortedStandardNames {
  // Both arrays run in parallel: names[k] is the k-th name in byte order and indices[k] its
  // standard index. Padding relies on no standard name being longer than kStandardWidth.
  std::array<std::array<char, kStandardWidth>, 258> names;
  std::array<uint16_t, 258> indices;
  SortedStandardNames() {
    std::array<uint16_t, 258> order;
    for (uint16_t i = 0; i < 258; ++i) order[i] = i;
    auto padded = [](uint16_t i) {
      std::array<char, kStandardWidth> r;
      r.fill(' ');
      std::memcpy(r.data(), gStandard258Names[i], std::strlen(gStandard258Names[i]));
      return r;
    };
    std::sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) {
      return std::memcmp(padded(a).data(), padded(b).data(), kStandardWidth) < 0;
    });
    for (size_t k = 0; k < 258; ++k) {
      names[k] = padded(order[k]);
      indices[k] = order[k];
    }
  }
};

const SortedStandardNames& Sorted258() {
  // Built on the first call and shared afterwards; the language makes this initialization happen
  // once even with several threads.
  static const SortedStandardNames sorted;
  return sorted;
}

// The strings of a 2.0 table, from behind the index array to the end of the table; a string cut
// short by the table's end is left out.
std::vector<std::string_view> Post2Strings(ByteView post) {
  // The views point into the table's bytes, so they become invalid when the block behind post is
  // freed, resized or moved. With 3 glyphs the first length byte is at 32 + 2 + 6 = 40.
  std::vector<std::string_view> strings;
  size_t at = kHeader + 2 + 2 * size_t(NumGlyphs(post));
  uint8_t length = 0;
  while (post.U8(at, length) && post.Has(at + 1, length)) {
    strings.emplace_back(reinterpret_cast<const char*>(post.data()) + at + 1, length);
    at += 1 + size_t(length);
  }
  return strings;
}

// The name of glyph g of a 2.0 table given its strings; false when it lies beyond the table.
bool Post2Name(ByteView post, const std::vector<std::string_view>& strings, uint16_t glyph,
               std::string_view& name) {
  uint16_t index = 0;
  if (!post.U16(kHeader + 2 + 2 * size_t(glyph), index)) return false;
  // Indices below 258 name standard glyphs, the rest count strings from 258 on: 260 is strings[2].
  if (index < 258) {
    name = gStandard258Names[index];
    return true;
  }
  if (size_t(index - 258) >= strings.size()) return false;
  name = strings[index - 258];
  return true;
}

bool BadPost(USNBlock* usn) {
  KOLM_FAIL(usn, kErrBadPost);
  return false;
}

// The name of a glyph by the table's version; the empty name for 3.0 and unknown versions.
bool GlyphName(ByteView post, uint16_t glyph, std::string& out, USNBlock* usn) {
  out.clear();
  switch (Version(post)) {
    case kVersion2: {
      if (glyph >= NumGlyphs(post)) {
        KOLM_FAIL(usn, kErrPost2MissingName);
        return false;
      }
      std::string_view name;
      // The strings have no offsets of their own, so the whole list is walked for this one name.
      // Loops over many glyphs should collect the strings once and call Post2Name, as
      // CollectPost2Names does.
      if (!Post2Name(post, Post2Strings(post), glyph, name)) return BadPost(usn);
      out = name;
      return true;
    }
    case kVersion1:
      if (glyph >= 258) {
        KOLM_FAIL(usn, kErrPostFormat1Index);
        return false;
      }
      out = gStandard258Names[glyph];
      return true;
    case kVersion25: {
      if (glyph >= 258) {
        KOLM_FAIL(usn, kErrPost25Index);
        return false;
      }
      uint8_t offset = 0;
      if (glyph >= NumGlyphs(post) || !post.U8(kHeader + 2 + glyph, offset)) return BadPost(usn);
      // The byte is a signed distance from the glyph's own index to its standard index: for glyph
      // 10, 0xFE means -2 and gives standard name 8. The sum can leave the list at either end,
      // hence the check that follows.
      int standard = int(glyph) + int(int8_t(offset));
      if (standard < 0 || standard >= 258) return BadPost(usn);
      out = gStandard258Names[standard];
      return true;
    }
    case kVersion4: {
      uint16_t code = 0;
      if (glyph >= Post4Count(post) || !post.U16(kHeader + 2 * size_t(glyph), code)) {
        KOLM_FAIL(usn, kErrPost4MissingName);
        return false;
      }
      char text[16];
      // Four digits are padded with zeros, so code 0x41 reads "post4_0041".
      std::snprintf(text, sizeof text, "post4_%04X", unsigned(code));
      out = text;
      return true;
    }
    default: return true;
  }
}

uint16_t FindPost4Code(ByteView post, const char* name) {
  // Read the way strtoul with base 16 reads: blanks, an optional "0x", digits up to a non-digit.
  uint16_t wanted = uint16_t(std::strtoul(name + std::strlen(kPost4Prefix), nullptr, 16));
  // The lowest glyph with the code wins. Stopping below kNoGlyph keeps a real index from being
  // mistaken for the "not found" answer.
  for (size_t g = 0; g < Post4Count(post) && g < kNoGlyph; ++g) {
    uint16_t code = 0;
    if (post.U16(kHeader + 2 * g, code) && code == wanted) return uint16_t(g);
  }
  return kNoGlyph;
}


// ---- lookup handles: uint32 count, then records of uint16 glyph, uint16 width, width bytes ----

struct LookupView {
  uint32_t count = 0;
  uint16_t width = 0;
  const uint8_t* records = nullptr;
  // Each record is 4 bytes of glyph and width plus the name. With width 6 the stride is 10, so
  // record 2 starts at byte 20 and its name at 24.
  size_t Stride() const { return 4 + size_t(width); }
  const uint8_t* Name(uint32_t i) const { return records + i * Stride() + 4; }
  uint16_t Glyph(uint32_t i) const {
    uint16_t g;
    std::memcpy(&g, records + i * Stride(), 2);
    return g;
  }
};

// Fills a view that points into the handle's block, valid only while that block stays in place. An
// empty lookup is refused like a damaged one, and neither sets an error for the caller.
bool ReadLookup(KolmPostLookupHandle lookup, LookupView& view) {
  kolm::ScratchUSN scratch;
  if (!lookup || !*lookup) return false;
  uint32_t size = KmemGetHandleSize(lookup, &scratch);
  if (size < 4) return false;
  std::memcpy(&view.count, *lookup, 4);
  if (view.count == 0 || size < 8) return false;
  // The width is taken from the first record, at byte 4 + 2, and holds for all of them because
  // MakeLookup writes one width throughout. This is why at least 8 bytes are required.
  std::memcpy(&view.width, *lookup + 6, 2);
  view.records = *lookup + 4;
  return size - 4 >= size_t(view.count) * view.Stride();
}

// LookupComparisonProc: unsigned bytes over the width, a zero byte ending the comparison early.
int LookupComparisonProc(const uint8_t* a, const uint8_t* b, size_t width) {
  for (size_t i = 0; i < width; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (a[i] == 0) break;
  }
  return 0;
}

uint16_t SearchLookup(const LookupView& view, const char* name) {
  size_t length = std::strlen(name);
  // A name longer than the field cannot be in the lookup, and the test also keeps the copy below
  // inside the key. Shorter names are padded with blanks just as MakeLookup pads them, otherwise
  // the bytes would never match.
  if (length > view.width) return kNoGlyph;
  std::vector<uint8_t> key(view.width, ' ');
  std::memcpy(key.data(), name, length);
  // The candidates are the half-open range from low to high, so the loop ends when it is empty. It
  // depends on records sorted by the same LookupComparisonProc.
  uint32_t low = 0, high = view.count;
  while (low < high) {
    uint32_t mid = low + (high - low) / 2;
    int c = LookupComparisonProc(view.Name(mid), key.data(), view.width);
    if (c == 0) return view.Glyph(mid);
    if (c < 0) low = mid + 1;
    else high = mid;
  }
  return kNoGlyph;
}

// Builds the sorted records from glyph-ordered names; a stable sort keeps the lowest glyph of a
// duplicated name, the one a direct search of the table finds.
KmemHandle MakeLookup(const std::vector<std::string>& names, USNBlock* usn) {
  size_t longest = 0;
  for (const std::string& n : names) longest = std::max(longest, n.size());
  // Rounded up to an even width, 5 becoming 6 and 6 staying 6, which keeps the 16-bit fields of
  // every record at even offsets.
  uint16_t width = uint16_t((longest + 1) & ~size_t(1));
  std::vector<uint16_t> order(names.size());
  for (size_t g = 0; g < order.size(); ++g) order[g] = uint16_t(g);
  auto padded = [&](uint16_t g) {
    std::string s = names[g];
    s.resize(width, ' ');
    return s;
  };
  // The keys are padded once, before sorting, and stay indexed by glyph; only order is rearranged.
  std::vector<std::string> keys(names.size());
  for (size_t g = 0; g < names.size(); ++g) keys[g] = padded(uint16_t(g));
  std::stable_sort(order.begin(), order.end(), [&](uint16_t a, uint16_t b) {
    return LookupComparisonProc(reinterpret_cast<const uint8_t*>(keys[a].data()),
                                reinterpret_cast<const uint8_t*>(keys[b].data()), width) < 0;
  });
  // CompactLookupTable: drop every record whose name equals the one kept before it.
  std::vector<uint16_t> kept;
  // Sorting has put equal names side by side, so comparing with the last one kept is enough. If
  // glyphs 3 and 7 share a name, 3 comes first and 7 is dropped.
  for (uint16_t g : order)
    if (kept.empty() ||
        LookupComparisonProc(reinterpret_cast<const uint8_t*>(keys[kept.back()].data()),
                             reinterpret_cast<const uint8_t*>(keys[g].data()), width) != 0)
      kept.push_back(g);
  size_t stride = 4 + size_t(width);
  KmemHandle h = KmemNewHandle(uint32_t(4 + kept.size() * stride), usn);
  if (!h) return nullptr;
  // Count, glyph and width are copied in the machine's byte order, unlike the fields of a font
  // table, and ReadLookup and LookupView read them back the same way.
  uint32_t count = uint32_t(kept.size());
  std::memcpy(*h, &count, 4);
  for (size_t i = 0; i < kept.size(); ++i) {
    uint8_t* record = *h + 4 + i * stride;
    std::memcpy(record, &kept[i], 2);
    std::memcpy(record + 2, &width, 2);
    std::memcpy(record + 4, keys[kept[i]].data(), width);
  }
  return h;
}

// ---- glyph references ----

bool IsUnicodeReference(const char* text) {
  // At least one character must follow "U+"; a bare "U+" is left to be treated as a name.
  return std::strlen(text) > 2 && (text[0] == 'U' || text[0] == 'u') && text[1] == '+';
}

// The first subtable that maps Unicode scalars beyond the BMP (format 10 or 12 under a Unicode
// or Microsoft UCS-4 record), read into an array; empty when the font has none.
bool FindUTF32Map(KmemHandle font, cmap::CGVector& entries, USNBlock* usn) {
  uint32_t length = 0;
  KmemPtr table = KolmGetFontTablePtr(font, kolm::tag::cmap, &length, usn);
  // No table and no error counts as success with empty entries, so that the caller can tell a
  // missing map from a failed read.
  if (!table) return !KOLM_FAILED(usn);
  ByteView cmap(table, length);
  uint16_t numTables = 0;
  // A table too short to count its subtables has no such map.
  const bool counted = cmap.U16(2, numTables);
  bool ok = true;
  for (uint32_t i = 0; counted && i < numTables; ++i) {
    uint16_t pid = 0, sid = 0, fmt = 0;
    uint32_t offset = 0;
    // Encoding records are 8 bytes each behind a 4-byte header, so record 2 starts at byte 20.
    size_t record = 4 + 8 * size_t(i);
    if (!cmap.U16(record, pid) || !cmap.U16(record + 2, sid) || !cmap.U32(record + 4, offset) ||
        !cmap.U16(offset, fmt))
      break;
    bool unicode = (pid == 0 && (sid == 4 || sid == 6)) || (pid == 3 && sid == 10);
    if (!unicode || (fmt != 10 && fmt != 12)) continue;
    // ReadSubtable is given the subtable's number counted from 1. The search ends with this first
    // match even if reading it fails.
    ok = cmap::ReadSubtable(cmap, i + 1, entries, nullptr, usn);
    break;
  }
  // Disposal gets its own block so that it cannot disturb an error from ReadSubtable.
  kolm::ScratchUSN scratch;
  KmemDisposePtr(table, &scratch);
  return ok;
}

uint16_t MapScalarBeyondBMP(KmemHandle font, uint32_t value, USNBlock* usn) {
  cmap::CGVector entries;
  if (!FindUTF32Map(font, entries, usn)) return 0;
  if (entries.empty()) {
    // Cutting the value to 16 bits would name a different character.
    KOLM_FAIL(usn, kErrGlyphCodeTooLarge);
    return 0;
  }
  // The binary search needs entries in ascending charCode order. It stops at the first code not
  // below value, so equality must still be checked; an unmapped character gives glyph 0 without an
  // error.
  auto it = std::lower_bound(entries.begin(), entries.end(), value,
                             [](const KolmCGEntry& e, uint32_t v) { return e.charCode < v; });
  return it != entries.end() && it->charCode == value ? uint16_t(it->glyph) : 0;
}

uint16_t MapUnicodeReference(KmemHandle font, const char* text, USNBlock* usn) {
  uint32_t encoding = KolmFindFontUnicodeEncoding(font, usn);
  if (KOLM_FAILED(usn)) return 0;
  if (encoding == 0) {
    KOLM_FAIL(usn, kErrNoUnicodeCmap);
    return 0;
  }
  uint32_t value = PRSConvertHexNumber(text + 2, usn);
  if (KOLM_FAILED(usn)) {
    KolmConvertPRSError(usn);
    kolm::Report(usn);
    return 0;
  }
  // One 16-bit unit cannot hold such a value, so it goes to the UTF-32 map; everything up to
  // 0xFFFF takes the font's Unicode encoding below.
  if (value > 0xFFFF) return MapScalarBeyondBMP(font, value, usn);
  uint16_t unit = uint16_t(value);  // text of 16-bit units is in the machine's byte order
  uint32_t bytes = 2;
  uint16_t glyph = 0;
  KolmApplyFontEncoding(font, encoding, &bytes, &unit, 1, &glyph, nullptr, usn);
  return KOLM_FAILED(usn) ? 0 : glyph;
}

uint16_t ReadGlyphNumber(const char* text, USNBlock* usn) {
  int32_t value = PRSConvertNumber(text, usn);
  if (KOLM_FAILED(usn)) {
    KolmConvertPRSError(usn);
    kolm::Report(usn);
    return 0;
  }
  // The range is tested before narrowing, since 65537 cut to 16 bits would pass as glyph 1.
  if (value < 0 || value > 0xFFFF) {
    KOLM_FAIL(usn, kErrGlyphCodeTooLarge);
    return 0;
  }
  return uint16_t(value);
}

// Shared by both public converters, which differ in the find they pass. A leading digit decides
// for a glyph number, so names are searched only for other text, and only when allowed. The
// kNoGlyph answer of find becomes an error that carries the name, cut to 255 bytes.
template <typename FindName>
uint16_t ConvertReference(const char* text, uint8_t namesAllowed, USNBlock* usn, FindName find) {
  if (std::isdigit(static_cast<unsigned char>(text[0]))) return ReadGlyphNumber(text, usn);
  if (!namesAllowed) {
    KOLM_FAIL(usn, kErrGlyphNameNotAllowed);
    return 0;
  }
  uint16_t glyph = find(text);
  if (KOLM_FAILED(usn)) return 0;
  if (glyph == kNoGlyph) {
    KOLM_FAIL_EXTRA(usn, kErrNoGlyphForName, std::string_view(text, std::min<size_t>(std::strlen(text), 255)));
    return 0;
  }
  return glyph;
}

}  // namespace

// Gives an empty view for a null or empty handle. A view does not follow its handle: after a
// conversion has resized the block, a new one has to be taken.
ByteView PostView(PostTable post) {
  kolm::ScratchUSN scratch;
  if (!post || !*post) return ByteView();
  return ByteView(*post, KmemGetHandleSize(post, &scratch));
}

bool CollectPost2Names(ByteView post, std::vector<std::string>& names, USNBlock* usn) {
  uint16_t count = NumGlyphs(post);
  std::vector<std::string_view> strings = Post2Strings(post);
  names.clear();
  names.reserve(count);
  for (uint16_t g = 0; g < count; ++g) {
    std::string_view name;
    // One glyph without a name fails the whole call, whereas FindNameInPost2Subtable passes over
    // it. On failure names holds the glyphs read so far.
    if (!Post2Name(post, strings, g, name)) return BadPost(usn);
    names.emplace_back(name);
  }
  return true;
}

// Searches the index array alone, comparing numbers and no text. The lowest matching glyph is
// returned.
uint16_t FindIndexInPost2Subtable(ByteView post, uint16_t standardIndex, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  for (uint32_t g = 0; g < NumGlyphs(post); ++g) {
    uint16_t index = 0;
    if (!post.U16(kHeader + 2 + 2 * size_t(g), index)) break;
    if (index == standardIndex) return uint16_t(g);
  }
  return kNoGlyph;
}

uint16_t FindNameInPost2Subtable(ByteView post, const char* name, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  std::vector<std::string_view> strings = Post2Strings(post);
  for (uint32_t g = 0; g < NumGlyphs(post); ++g) {
    // Post2Name also resolves standard indices, so this compares standard names and the table's
    // own strings alike.
    std::string_view candidate;
    // A name beyond the table is no name; the search goes on with the next glyph.
    if (Post2Name(post, strings, uint16_t(g), candidate) && candidate == name) return uint16_t(g);
  }
  return kNoGlyph;
}

namespace {

// Replaces everything behind the 32-byte header of a copy with body and sets version 2.0.
bool ReplaceBody(PostTable post, const std::vector<uint8_t>& body, USNBlock* usn) {
  // Resizing comes first, and *post is read again afterwards because the block may have moved.
  // Header bytes 4 to 31 keep their values; body must not point into the old block.
  KmemSetHandleSize(post, uint32_t(kHeader + body.size()), usn);
  if (KOLM_FAILED(usn)) return false;
  StoreU32(*post, kVersion2);
  std::memcpy(*post + kHeader, body.data(), body.size());
  return true;
}

uint8_t Store(KmemHandle font, PostTable post, uint8_t store, USNBlock* usn) {
  // Without store the copy is converted but the answer is 0, so such callers must judge success by
  // usn and the new version, not by the result.
  if (!store) return 0;
  kolm::ScratchUSN scratch;
  return KolmSetFontTable(font, 0, kolm::tag::post, KmemGetHandleSize(post, &scratch), *post,
                          nullptr, usn);
}

}  // namespace

uint8_t Convert1To2(KmemHandle font, PostTable post, uint8_t store, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  if (PostView(post).size() < kHeader) return BadPost(usn);
  // Version 1.0 means that glyph g has standard name g, which 2.0 spells out as a count of 258 and
  // the indices 0 to 257. The body is 2 + 516 = 518 bytes and needs no strings.
  std::vector<uint8_t> body(2 + 2 * 258);
  StoreU16(body.data(), 258);
  for (uint16_t i = 0; i < 258; ++i) StoreU16(body.data() + 2 + 2 * i, i);
  if (!ReplaceBody(post, body, usn)) return 0;
  return Store(font, post, store, usn);
}

uint8_t Convert25To2(KmemHandle font, PostTable post, uint8_t store, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  ByteView view = PostView(post);
  uint16_t count = NumGlyphs(view);
  // All distance bytes are checked at once here, which is what allows the loop to read them
  // directly.
  if (!view.Has(kHeader + 2, count)) return BadPost(usn);
  std::vector<uint8_t> body(2 + 2 * size_t(count));
  StoreU16(body.data(), count);
  for (uint16_t g = 0; g < count; ++g) {
    uint8_t offset = view.data()[kHeader + 2 + g];
    StoreU16(body.data() + 2 + 2 * size_t(g), uint16_t(g + int8_t(offset)));
  }
  // The new body has to be complete by now, because view looks at the block that this call
  // resizes.
  if (!ReplaceBody(post, body, usn)) return 0;
  return Store(font, post, store, usn);
}

}  // namespace kolm::post

using namespace kolm::post;
using kolm::ByteView;
using kolm::StoreU32;

extern "C" {

void KolmFindPSGlyphNameFromTable(PostTable post, uint16_t glyph, char* name, USNBlock* usn) {
  // Cleared before anything can fail, so the caller finds an empty string after an error or for a
  // glyph without a name.
  if (name) name[0] = '\0';
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  std::string text;
  if (GlyphName(PostView(post), glyph, text, usn) && name) CopyName(text, name);
}

uint16_t KolmFindGlyphIndexFromPSTable(PostTable post, const char* name, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return kNoGlyph;
  KOLM_CHECKPOINT(usn);
  ByteView view = PostView(post);
  uint32_t version = Version(view);
  int16_t standard = KolmStandard258NameToIndex(name, usn);
  if (version == kVersion2) {
    // A standard name is normally stored as its index, so that is sought first. The text search
    // still follows, since a table may hold a standard name as a string of its own.
    if (standard >= 0) {
      uint16_t glyph = FindIndexInPost2Subtable(view, uint16_t(standard), usn);
      if (glyph != kNoGlyph) return glyph;
    }
    return FindNameInPost2Subtable(view, name, usn);
  }
  if (version < kVersion2) return standard >= 0 ? uint16_t(standard) : kNoGlyph;
  if (version == kVersion4 && std::strncmp(name, kPost4Prefix, std::strlen(kPost4Prefix)) == 0)
    return FindPost4Code(view, name);
  return kNoGlyph;
}

uint16_t KolmFindGlyphIndexFromPSName(KmemHandle font, const char* name, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return kNoGlyph;
  KOLM_CHECKPOINT(usn);
  kolm::OwnedHandle copy;  // the 'post' copy, freed on scope exit
  copy.reset(KolmGetFontTableHandle(font, kolm::tag::post, nullptr, usn));
  if (!copy.get()) return kNoGlyph;
  return KolmFindGlyphIndexFromPSTable(copy.get(), name, usn);
}

uint16_t KolmPostTableGlyphNameCount(PostTable post, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  ByteView view = PostView(post);
  switch (Version(view)) {
    case kVersion1:
    // The fixed answer matches GlyphName, which refuses glyphs from 258 on in both versions.
    case kVersion25: return 258;
    case kVersion2: return NumGlyphs(view);
    // Held to the largest 16-bit value, as a plain cast would wrap a larger count to a small one.
    case kVersion4: return uint16_t(std::min<size_t>(Post4Count(view), 0xFFFF));
    default: return 0;
  }
}

const char* KolmStandard258IndexToName(uint16_t index, USNBlock* usn) {
  (void)usn;
  // An index beyond the table would read outside it; the empty name is answered instead.
  return index < 258 ? gStandard258Names[index] : "";
}

int16_t KolmStandard258NameToIndex(const char* name, USNBlock* usn) {
  (void)usn;
  size_t length = name ? std::strlen(name) : 0;
  // Null, empty and overlong names are no standard names; the upper limit also keeps the copy
  // inside the key.
  if (length < 1 || length > kStandardWidth) return -1;
  std::array<char, kStandardWidth> key;
  key.fill(' ');
  std::memcpy(key.data(), name, length);
  const SortedStandardNames& sorted = Sorted258();
  // Key and table are padded and compared in the same way, which the search relies on. It yields
  // the first name not below the key, so a match has to be confirmed.
  auto it = std::lower_bound(sorted.names.begin(), sorted.names.end(), key,
                             [](const auto& a, const auto& b) {
                               return std::memcmp(a.data(), b.data(), kStandardWidth) < 0;
                             });
  if (it == sorted.names.end() || std::memcmp(it->data(), key.data(), kStandardWidth) != 0)
    return -1;
  return int16_t(sorted.indices[size_t(it - sorted.names.begin())]);
}

KolmPostLookupHandle KolmNewPostLookupHandle(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  kolm::OwnedHandle copy;  // the 'post' copy, freed on scope exit
  copy.reset(KolmGetFontTableHandle(font, kolm::tag::post, nullptr, usn));
  if (!copy.get()) return nullptr;
  uint32_t version = Version(PostView(copy.get()));
  // Storing is off, so only the copy changes and the font keeps its table. Versions that cannot be
  // turned into 2.0 end in a null handle without an error.
  if (version == kVersion1) Convert1To2(font, copy.get(), 0, usn);
  else if (version == kVersion25) Convert25To2(font, copy.get(), 0, usn);
  if (KOLM_FAILED(usn) || Version(PostView(copy.get())) != kVersion2) return nullptr;
  std::vector<std::string> names;
  if (!CollectPost2Names(PostView(copy.get()), names, usn)) return nullptr;
  // Running out of memory in the vectors and strings is turned into an error code, so that
  // MakeLookup's std::bad_alloc does not pass through the C interface.
  try {
    return MakeLookup(names, usn);
  } catch (const std::bad_alloc&) {
    KOLM_FAIL(usn, kErrNoMemory);
    return nullptr;
  }
}

uint16_t KolmFindGlyphFromPostLookup(KolmPostLookupHandle lookup, const char* name,
                                     USNBlock* usn) {
  if (KOLM_FAILED(usn)) return kNoGlyph;
  KOLM_CHECKPOINT(usn);
  LookupView view;
  if (!name || !ReadLookup(lookup, view)) return kNoGlyph;
  return SearchLookup(view, name);
}

void KolmDisposePostLookupHandle(KolmPostLookupHandle lookup, USNBlock* usn) {
  if (!lookup) return;
  // Disposal goes ahead even when usn already holds an error, so a caller can clean up after a
  // failure; a null usn is replaced by the scratch block.
  kolm::ScratchUSN scratch;
  KmemDisposeHandle(lookup, usn ? usn : &scratch);
}

uint16_t KolmConvertGlyphNameNumber(KmemHandle font, const char* text, uint8_t namesAllowed,
                                    USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  // Tested before names, since a reference such as "U+0041" starts with a letter and would
  // otherwise be searched as a glyph name.
  if (IsUnicodeReference(text)) return MapUnicodeReference(font, text, usn);
  return ConvertReference(text, namesAllowed, usn, [&](const char* name) {
    return KolmFindGlyphIndexFromPSName(font, name, usn);
  });
}

uint16_t KolmConvertGlyphNameNumberFast(KolmPostLookupHandle lookup, const char* text,
                                        uint8_t namesAllowed, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  // There is no font to map characters with here, so "U+0041" is looked up as a name like any
  // other text.
  return ConvertReference(text, namesAllowed, usn, [&](const char* name) {
    return KolmFindGlyphFromPostLookup(lookup, name, usn);
  });
}

KmemHandle KolmNewPostIndexToNameHandle(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  uint32_t count = KolmCountFontGlyphs(font, usn);
  if (KOLM_FAILED(usn)) return nullptr;
  kolm::OwnedHandle copy;  // the 'post' copy, freed on scope exit
  copy.reset(KolmGetFontTableHandle(font, kolm::tag::post, nullptr, usn));
  if (KOLM_FAILED(usn)) return nullptr;
  if (!copy.get()) {
    KOLM_FAIL(usn, kErrBadPost);
    return nullptr;
  }
  ByteView view = PostView(copy.get());
  if (Version(view) != kVersion2) return nullptr;
  // Offsets are indexed by glyph, so the table must name exactly as many glyphs as the font has.
  if (NumGlyphs(view) != count) {
    KOLM_FAIL(usn, kErrBadPost);
    return nullptr;
  }
  // Header, count + 1 offsets, then the names, each written once per name index of the table
  // and followed by a zero byte: glyphs of one index share it, found without a search.
  std::vector<std::string_view> strings = Post2Strings(view);
  // Count and header size take 8 bytes and the count + 1 offsets 4 bytes each: 3 glyphs give 12 +
  // 12 = 24, where the first name starts. No name can therefore lie at offset 0, which lets 0 mark
  // an index not yet written.
  size_t header = 12 + 4 * size_t(count);
  std::vector<uint8_t> out(header);
  // Where each name index (the 258 standard names, then the strings) was written; 0: not yet.
  std::vector<uint32_t> placed(258 + strings.size(), 0);
  std::vector<uint32_t> offsets;
  offsets.reserve(size_t(count) + 1);
  for (uint32_t g = 0; g < count; ++g) {
    uint16_t index = 0;
    std::string_view name;
    if (!view.U16(kHeader + 2 + 2 * size_t(g), index) ||
        !Post2Name(view, strings, uint16_t(g), name)) {
      KOLM_FAIL(usn, kErrBadPost);
      return nullptr;
    }
    // The index is within placed because Post2Name has just accepted it, so that check must stay
    // ahead of this line.
    uint32_t& at = placed[index];
    if (at == 0) {
      at = uint32_t(out.size());
      out.insert(out.end(), name.begin(), name.end());
      out.push_back(0);
    }
    offsets.push_back(at);
  }
  // The extra last offset marks the end of the names. As glyphs may share a name, a name's length
  // comes from its zero byte, not from the distance to the next offset.
  offsets.push_back(uint32_t(out.size()));
  StoreU32(out.data(), count);
  StoreU32(out.data() + 4, uint32_t(header));
  for (size_t i = 0; i < offsets.size(); ++i) StoreU32(out.data() + 8 + 4 * i, offsets[i]);
  KmemHandle h = KmemNewHandle(uint32_t(out.size()), usn);
  if (h) std::memcpy(*h, out.data(), out.size());
  return h;
}

void KolmGetGlyphName(KmemHandle font, uint16_t glyph, char* name, USNBlock* usn) {
  if (name) name[0] = '\0';
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  kolm::OwnedHandle copy;  // the 'post' copy, freed on scope exit
  copy.reset(KolmGetFontTableHandle(font, kolm::tag::post, nullptr, usn));
  if (!copy.get()) return;
  KolmFindPSGlyphNameFromTable(copy.get(), glyph, name, usn);
}

void FTBAppendKolmGlyphcode(FTBHandle ftb, int32_t glyph, PostTable post, uint8_t appendBlank,
                            USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  char text[256] = "";
  if (post && glyph >= 0 && glyph <= 0xFFFF) {  // no other number names a glyph
    KolmFindPSGlyphNameFromTable(post, uint16_t(glyph), text, usn);
    // A failed name lookup appends nothing; the number is used only when the lookup succeeds with
    // an empty name or was not made.
    if (KOLM_FAILED(usn)) return;
  }
  // Without a name the number itself is written, for example "12", or "-1" for a value outside the
  // glyph range.
  if (!text[0]) std::snprintf(text, sizeof text, "%d", int(glyph));
  FTBAppendData(ftb, text, uint32_t(std::strlen(text)), usn);
  if (!KOLM_FAILED(usn) && appendBlank) FTBAppendChar(ftb, ' ', usn);
}

}  // extern "C"
