// 'post': the header against the font, then the glyph names (format 2.0), the offsets to the
// standard names (format 2.5) or the character codes (format 4.0). Every read is bounded by the
// table copy.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "FontFacts.h"
#include "KolmOwners.h"
#include "KolmPOST.h"
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

constexpr uint32_t kVersion1 = 0x00010000;
constexpr uint32_t kVersion2 = 0x00020000;
constexpr uint32_t kVersion25 = 0x00028000;
constexpr uint32_t kVersion3 = 0x00030000;
constexpr uint32_t kVersion4 = 0x00040000;
using kolm::layout::kPostHeader;
using kolm::layout::OffsetOf;

constexpr size_t kHeaderSize = kPostHeader.size;
constexpr size_t kGlyphCountOffset = kPostHeader.size;  // formats 2 and 2.5
constexpr size_t kFormat2Indices = kGlyphCountOffset + 2;
constexpr uint16_t kStandardNames = 258;
constexpr uint16_t kHighestStandardIndex = 257;
constexpr long kSlack = 3;  // padding a table may carry after its data

// 1 when every long metric with an advance has the same advance; glyphs of no width (.null, marks)
// say nothing about the pitch. -1 when the metrics cannot be read (said as the font's fact has it).
int IsMonospaced(KmemHandle font, USNBlock* usn) {
  BlockOwner hhea(GetTableCopy(font, tag::hhea, usn));
  if (hhea == nullptr) {
    ReportMessage(kInternalError, "'post': 'hhea' table doesn't exist for proper monospace determination");
    return 1;
  }
  BlockOwner hmtx(GetTableCopy(font, tag::hmtx, usn));
  if (hmtx == nullptr) {
    ReportMessage(kInternalError, "'post': 'hmtx' table doesn't exist for proper monospace determination");
    return 1;
  }
  Fact<uint16_t>& fact = FactsOf(font).horizontalLongMetrics;
  if (!Usable(fact, "'post' isFixedPitch against the advances")) return -1;
  const uint16_t longMetrics = *fact.value;
  if (longMetrics < 2) return 1;
  const kolm::ByteView metrics = BlockView(hmtx.get());
  uint16_t pitch = 0;
  for (size_t g = 0; g < longMetrics; ++g) {
    uint16_t advance = 0;
    if (!metrics.U16(4 * g, advance)) break;
    if (advance == 0) continue;
    if (pitch == 0) pitch = advance;
    if (advance != pitch) return 0;
  }
  return 1;
}

// False, after the one finding, when the table is shorter than the header every format has.
bool CheckPostHeader(KmemHandle font, kolm::ByteView post, USNBlock* usn) {
  uint32_t version = 0, angle = 0, fixedPitch = 0;
  int16_t underlinePosition = 0, underlineThickness = 0;
  if (!post.Has(0, kHeaderSize) || !post.U32(OffsetOf(kPostHeader, "version"), version) ||
      !post.U32(OffsetOf(kPostHeader, "italicAngle"), angle) ||
      !post.S16(OffsetOf(kPostHeader, "underlinePosition"), underlinePosition) ||
      !post.S16(OffsetOf(kPostHeader, "underlineThickness"), underlineThickness) ||
      !post.U32(OffsetOf(kPostHeader, "isFixedPitch"), fixedPitch)) {
    ReportTableTooShort("post", post.size(), kHeaderSize);
    return false;
  }
  ReportMessage(kInformation, " table format: 0x%08lX", (unsigned long)version);
  ReportMessage(kInformation, " italic angle: 0x%08lX", (unsigned long)angle);
  ReportMessage(kInformation, " underline position: %ld", long(underlinePosition));
  ReportMessage(kInformation, " underline thickness: %ld", long(underlineThickness));
  if (uint32_t(angle + 0x002D0000) > 0x005A0000) {
    ReportMessage(kWarning, "italic angle is unusal: %G", double(int32_t(angle)) / 65536.0);
  }
  if (fixedPitch > 1) ReportMessage(kWarning, "isFixedPitch Boolean should be 0 or 1, it is %d", int(fixedPitch));
  if (KolmGetFontFormat(font, usn) == tag::true_) {
    const int monospaced = IsSbitOnly(font, usn) ? 0 : IsMonospaced(font, usn);
    if (monospaced == 1 && fixedPitch == 0) ReportMessage(kWarning, "font is monospaced and table believes it isn't");
    if (monospaced == 0 && fixedPitch != 0) ReportMessage(kWarning, "font is not monospaced and table believes it is");
  }
  static const char* const kMemoryNotices[] = {
      "expected minMemType42 to be zero (Brennal only)", "expected maxMemType42 to be zero (Brennal only)",
      "expected minMemType1 to be zero (Brennal only)", "expected maxMemType1 to be zero (Brennal only)"};
  for (size_t i = 0; i < 4; ++i) {
    uint32_t memory = 0;
    if (post.U32(OffsetOf(kPostHeader, "minMemType42") + 4 * i, memory) && memory != 0) {
      ReportMessage(kNotice, kMemoryNotices[i]);
    }
  }
  return true;
}

void ReportExtra(long extra, const char* larger, const char* smaller) {
  if (extra > kSlack) ReportMessage(kWarning, larger, extra);
  if (extra < 0) ReportMessage(kError, smaller, extra);
}

void CheckPostFormat25(KmemHandle font, kolm::ByteView post, USNBlock* usn) {
  uint16_t glyphCount = 0;
  if (!post.U16(kGlyphCountOffset, glyphCount)) return ReportTableTooShort("post", post.size(), kFormat2Indices);
  const uint32_t fontGlyphs = GlyphLimitFor(font, "'post' numberOfGlyphs");
  if (fontGlyphs != kNoGlyphLimit && glyphCount != fontGlyphs) {
    ReportMessage(kError, "'post': # glyphs in table doesn't match # in font (%d vs. %ld)", int(glyphCount),
                  long(fontGlyphs));
  }
  ReportExtra(long(post.size()) - (34 + long(glyphCount)), "'post': table is larger than necessary by %ld bytes",
              "'post': table is smaller than expected by %ld bytes");
  // How often each target came before, so that a glyph reports one duplicate per earlier glyph
  // of its target without a scan of them all. Targets run from -128 to glyphCount + 127.
  constexpr int kLowestTarget = -128;
  std::vector<uint32_t> earlier(size_t(glyphCount) + 256, 0);
  for (int g = 0; g < glyphCount; ++g) {
    uint8_t byte = 0;
    if (!post.U8(kFormat2Indices + size_t(g), byte)) break;
    const int offset = int8_t(byte);
    const int target = g + offset;
    if (target < 0 || target > glyphCount) {
      ReportMessage(kError, "'post': offset to standard glyph out of range @ %d offset %d -> %d", g, offset, target);
    }
    uint32_t& count = earlier[size_t(target - kLowestTarget)];
    for (uint32_t i = 0; i < count; ++i) ReportMessage(kError, "'post': duplicate glyph index mapping found");
    ++count;
  }
}

// A glyph whose name is one of the table's own strings, and the index that names it.
struct NewName {
  int glyph;
  uint16_t index;
};

// The glyphs whose name indices are above 257, in glyph order, and the highest of those indices.
struct NewNames {
  std::vector<NewName> glyphs;
  uint16_t highest = 0;
};

// The glyphs that name strings. Strings the indices do not name are allowed, and so are indices
// in any order: a reader takes string index - 258.
NewNames CheckPostNameIndices(kolm::ByteView post) {
  uint16_t glyphCount = 0;
  if (!post.U16(kGlyphCountOffset, glyphCount)) return {};  // not reached: the caller read the count
  NewNames newNames;
  // The glyphs that had each name index so far, chained in glyph order (first and last glyph of
  // each index, the next glyph of the same index after each glyph), so that a repeated index is
  // reported against every earlier glyph without a scan of them all.
  std::vector<int> firstOfIndex(size_t(UINT16_MAX) + 1, -1), lastOfIndex(size_t(UINT16_MAX) + 1, -1);
  std::vector<int> nextOfGlyph(glyphCount, -1);
  bool allZero = true;
  for (int g = 0; g < glyphCount; ++g) {
    uint16_t index = 0;
    if (!post.U16(kFormat2Indices + 2 * size_t(g), index)) break;
    // Every index from 258 to 65535 names a string; whether the string is there is checked
    // against the strings the table holds.
    if (index != 0) {
      allZero = false;
      if (index > kHighestStandardIndex) {
        newNames.glyphs.push_back({g, index});
        newNames.highest = std::max(newNames.highest, index);
      }
      for (int h = firstOfIndex[index]; h >= 0; h = nextOfGlyph[size_t(h)]) {
        ReportMessage(kError, " name index isn't unique for glyph # %d (=%d matches that of glyph # %d)", g,
                      int(index), h);
      }
      if (firstOfIndex[index] < 0) firstOfIndex[index] = g;
      else nextOfGlyph[size_t(lastOfIndex[index])] = g;
      lastOfIndex[index] = g;
    } else if (g != 0) {
      ReportMessage(kWarning, "glyph # %d doesn't have right post name (.notdef).", g);
    }
  }
  if (allZero) ReportMessage(kWarning, " All name indexes were zero, this font is weird!");
  return newNames;
}

void CheckStandardGlyphNames(KmemHandle font, USNBlock* usn) {
  static const char* const kExpected[] = {".notdef", ".null"};
  static const char* const kMessages[] = {"Glyph 0 has bad name, \"%s\" instead of \".notdef\"",
                                          "Glyph 1 has bad name, \"%s\" instead of \".null\""};
  // Glyph 0 must be .notdef; naming glyph 1 .null is a convention of older fonts.
  static const int kLevels[] = {kError, kNotice};
  ClearUSN(usn);
  kolm::OwnedHandle post(KolmGetFontTableHandle(font, tag::post, nullptr, usn));
  if (post == nullptr || usn->code != 0) {
    ClearUSN(usn);
    return;
  }
  for (uint16_t glyph = 0; glyph < 2; ++glyph) {
    char name[256] = {};
    KolmFindPSGlyphNameFromTable(post.get(), glyph, name, usn);
    if (usn->code != 0) {
      ClearUSN(usn);
      continue;
    }
    if (std::strcmp(name, kExpected[glyph]) != 0) ReportMessage(kLevels[glyph], kMessages[glyph], name);
  }
}

void CheckPostName(std::string_view name, uint32_t nameIndex) {
  if (name.empty()) {
    ReportMessage(kError, " zero-length post name found");
    return;
  }
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == ' ') {
      ReportMessage(kError, " name contains a space: \"%#s\"", std::string(name).c_str());
    } else if (!std::isalnum(c) && !(i == 0 && c == '.')) {
      ReportMessage(kInformation, " name index %d - PostScript name contains non-alphanumeric characters: \"%#s\"",
                    int(nameIndex), std::string(name).c_str());
      return;
    }
  }
}

// Walks the strings from start up to the one the highest index names (wanted strings); the
// number of strings the table holds there, or -1 after a string that runs past the table's end.
long CheckPostNames(kolm::ByteView post, size_t start, uint32_t wanted) {
  // The names as they lie in the table.
  std::vector<std::string_view> names;
  size_t at = start;
  while (names.size() < wanted && at < post.size()) {
    uint8_t length = 0;
    if (!post.U8(at, length) || !post.Has(at + 1, length)) {
      ReportMessage(kError, " ran off the end of the names; bad name length suspected");
      return -1;
    }
    names.emplace_back(reinterpret_cast<const char*>(post.data()) + at + 1, length);
    at += 1 + size_t(length);
  }
  if (at != post.size()) ReportMessage(kWarning, " Didn't use all post table name data");
  // How often each name came before: one report per earlier copy, without comparing every pair.
  std::unordered_map<std::string_view, uint32_t> earlier;
  earlier.reserve(names.size());
  for (size_t j = 0; j < names.size(); ++j) {
    CheckPostName(names[j], uint32_t(kStandardNames + j));
    uint32_t& count = earlier[names[j]];
    for (uint32_t i = 0; i < count; ++i) {
      ReportMessage(kError, " name not unique: \"%#s\"", std::string(names[j]).c_str());
    }
    ++count;
  }
  return long(names.size());
}

void CheckPostFormat2(KmemHandle font, kolm::ByteView post, USNBlock* usn) {
  uint16_t glyphCount = 0;
  if (!post.U16(kGlyphCountOffset, glyphCount)) return ReportTableTooShort("post", post.size(), kFormat2Indices);
  const uint32_t fontGlyphs = GlyphLimitFor(font, "'post' numberOfGlyphs");
  if (fontGlyphs != kNoGlyphLimit && glyphCount != fontGlyphs) {
    ReportMessage(kError, " # glyphs in table doesn't match # in font (%d vs. %ld)", int(glyphCount), long(fontGlyphs));
  }
  const NewNames newNames = CheckPostNameIndices(post);
  CheckStandardGlyphNames(font, usn);
  const size_t namesStart = kFormat2Indices + 2 * size_t(glyphCount);
  if (!newNames.glyphs.empty()) {
    const long strings = CheckPostNames(post, namesStart, uint32_t(newNames.highest - kHighestStandardIndex));
    // A reader finds no name for an index past the last string.
    for (const NewName& name : newNames.glyphs) {
      if (strings >= 0 && name.index - kStandardNames >= strings) {
        ReportMessage(kError,
                      "'post': glyphNameIndex of glyph # %d is %d, past the last name string (the table holds %ld, "
                      "so at most %ld)",
                      name.glyph, int(name.index), strings, long(kHighestStandardIndex) + strings);
      }
    }
  } else {
    ReportExtra(long(post.size()) - long(namesStart), " table is larger than necessary by %ld bytes",
                " table is smaller than expected by %ld bytes");
  }
}

void CheckPostFormat4(KmemHandle font, kolm::ByteView post, USNBlock* usn) {
  const uint32_t fontGlyphs = KolmCountFontGlyphs(font, usn);
  ReportExtra(long(post.size()) - (long(kHeaderSize) + 2 * long(fontGlyphs)),
              " 'post' table is larger than necessary by %ld bytes", " 'post' table is smaller than expected by %ld bytes");
  uint16_t code = 0;
  if (post.U16(kHeaderSize + 2, code) && code != 0) {
    ReportMessage(kError, "Glyph 1 is not mapped to character 0 in format 4 post table");
  }
  const size_t codes = post.size() >= kHeaderSize ? (post.size() - kHeaderSize) / 2 : 0;
  for (size_t g = 2; g < codes; ++g) {
    if (post.U16(kHeaderSize + 2 * g, code) && code == 0) {  // inside by the count of codes
      ReportMessage(kError, "Glyph %d is mapped to character 0 in format 4 post table", int(g));
    }
  }
}

void TestPost(KmemHandle font, uint32_t, USNBlock* usn) {
  PrintTableStatus("post", kTestingRequired);
  BlockOwner copy(GetTableCopy(font, tag::post, usn));
  if (copy == nullptr) {
    ReportMessage(kError, "Required table(post) is missing.");
    PrintTableStatus("post", kTestComplete);
    return;
  }
  const kolm::ByteView post = BlockView(copy.get());
  uint32_t version = 0;
  if (!CheckPostHeader(font, post, usn) || !post.U32(OffsetOf(kPostHeader, "version"), version)) {
    PrintTableStatus("post", kTestComplete);
    return;
  }
  switch (version) {
    case kVersion25:
      CheckPostFormat25(font, post, usn);
      ReportMessage(kError, "Format 2.5 is deprecated. Please convert to different 'post' table format.");
      break;
    case kVersion1: break;
    case kVersion2: CheckPostFormat2(font, post, usn); break;
    case kVersion3:
      ReportMessage(kNotice,
                    "table format: %08lX - no Postscript name information is provided for the glyphs in this font",
                    (unsigned long)version);
      break;
    case kVersion4: CheckPostFormat4(font, post, usn); break;
    default: ReportMessage(kError, "Unknown table version: %08lX", (unsigned long)version); break;
  }
  PrintTableStatus("post", kTestComplete);
}

TableTestRegistration registration(tag::post, TestPost);

}  // namespace
}  // namespace kolmcheck
