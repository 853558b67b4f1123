// Every glyph's PostScript name from one copy of the font's 'post' table.
#include "GlyphNames.h"

#include <algorithm>
#include <cstring>

#include "KolmOwners.h"
#include "KolmPOST.h"
#include "KolmReader.h"
#include "KolmTags.h"

namespace kolm::tools {

namespace {
constexpr size_t kNameBytes = 255;  // a 256-byte buffer with its terminator
}

bool GlyphNameTable::Open(KmemHandle font, USNBlock* usn) {
  post_.reset();
  index_.reset();
  indexBytes_ = {};
  size_ = 0;
  if (usn->code != 0) return false;
  post_.reset(KolmGetFontTableHandle(font, kolm::tag::post, &size_, usn));
  if (usn->code != 0) return false;
  if (!post_) return true;
  // The index is only a faster path: a table it refuses is named glyph by glyph instead.
  USNBlock scratch;
  ClearUSN(&scratch);
  index_.reset(KolmNewPostIndexToNameHandle(font, &scratch));
  if (scratch.code != 0) index_.reset();
  indexBytes_ = kolm::HandleBytes(index_.get());
  return true;
}

bool GlyphNameTable::HoldsNames() const {
  constexpr uint32_t kFormat3 = 0x00030000;
  uint32_t version = 0;
  return post_ && kolm::ByteView(*post_, size_).U32(0, version) && version != kFormat3;
}

bool GlyphNameTable::Name(uint16_t glyph, std::string& name, USNBlock* usn) const {
  name.clear();
  if (usn->code != 0) return false;
  if (index_) {
    // count, offset of the strings, then an offset per glyph of its zero-ended name (glyphs of
    // one name share it, so the next glyph's offset is no end of this one's)
    const kolm::ByteView& view = indexBytes_;
    uint32_t count = 0, start = 0;
    if (view.U32(0, count) && glyph < count && view.U32(8 + 4 * size_t{glyph}, start) &&
        start < view.size()) {
      const char* text = reinterpret_cast<const char*>(view.data() + start);
      name.assign(text, strnlen(text, std::min<size_t>(view.size() - start, kNameBytes)));
      return true;
    }
  }
  char buffer[kNameBytes + 1] = "";
  KolmFindPSGlyphNameFromTable(post_.get(), glyph, buffer, usn);
  if (usn->code != 0) return false;
  name = buffer;
  return true;
}

bool GlyphNameTable::Name(uint16_t glyph, char* name, USNBlock* usn) const {
  std::string text;
  bool named = Name(glyph, text, usn);
  std::memcpy(name, text.c_str(), text.size() + 1);
  return named;
}

void FontGlyphNames::Reset(KmemHandle font) {
  font_ = font;
  opened_ = indexed_ = false;
}

bool FontGlyphNames::Name(uint16_t glyph, std::string& name, USNBlock* usn) {
  if (!opened_) {
    opened_ = true;
    USNBlock scratch;
    ClearUSN(&scratch);
    indexed_ = table_.Open(font_, &scratch) && table_.HasPost();
  }
  if (indexed_) return table_.Name(glyph, name, usn);
  char buffer[kNameBytes + 1] = "";
  KolmGetGlyphName(font_, glyph, buffer, usn);
  name.assign(buffer, strnlen(buffer, sizeof buffer));
  return usn->code == 0;
}

}  // namespace kolm::tools
