// Text layout through HarfBuzz over FreeType, line breaks through ICU (the directions are in
// TextDirections.cpp).
#include "TextLayout.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb-ft.h>
#include <hb.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "SafeFiles.h"

namespace kolm::platform {

struct LayoutFont::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_font_t* font = nullptr;
  hb_buffer_t* buffer = nullptr;  // reused by every shaping
  // Each glyph's outline box, loaded from its outline once: the font's size never changes.
  struct Extents {
    hb_glyph_extents_t box{};
    bool known = false, inked = false;
  };
  std::vector<Extents> extents;

  // The glyph's box; false for a glyph without ink.
  bool InkBox(hb_codepoint_t glyph, hb_glyph_extents_t& box) {
    if (glyph >= extents.size()) {
      return hb_font_get_glyph_extents(font, glyph, &box) && box.width != 0 && box.height != 0;
    }
    Extents& known = extents[glyph];
    if (!known.known) {
      known.known = true;
      known.inked = hb_font_get_glyph_extents(font, glyph, &known.box) && known.box.width != 0 &&
                    known.box.height != 0;
    }
    box = known.box;
    return known.inked;
  }
};

LayoutFont::~LayoutFont() {
  if (!impl_) return;
  if (impl_->buffer) hb_buffer_destroy(impl_->buffer);
  if (impl_->font) hb_font_destroy(impl_->font);
  if (impl_->face) FT_Done_Face(impl_->face);
  if (impl_->library) FT_Done_FreeType(impl_->library);
  delete impl_;
}

std::unique_ptr<LayoutFont> LayoutFont::Open(const std::string& path, uint32_t faceIndex,
                                             int32_t pointSize) {
  if (pointSize <= 0) return nullptr;
  // FreeType maps the font file: one that shrinks meanwhile ends the run with a message.
  GuardMappedReads();
  std::unique_ptr<LayoutFont> font(new LayoutFont);
  font->impl_ = new Impl;
  Impl& impl = *font->impl_;
  if (FT_Init_FreeType(&impl.library) != 0) return nullptr;
  if (FT_New_Face(impl.library, path.c_str(), FT_Long(faceIndex), &impl.face) != 0) {
    impl.face = nullptr;
    return nullptr;
  }
  // 72 dots an inch: a pixel is a point.
  if (FT_Set_Char_Size(impl.face, 0, FT_F26Dot6(pointSize) * 64, 72, 72) != 0) return nullptr;
  impl.font = hb_ft_font_create_referenced(impl.face);
  if (!impl.font) return nullptr;
  // Unhinted: the same advances whatever the size's grid.
  hb_ft_font_set_load_flags(impl.font, FT_LOAD_NO_HINTING);
  impl.buffer = hb_buffer_create();
  if (!hb_buffer_allocation_successful(impl.buffer)) return nullptr;
  impl.extents.resize(size_t(std::max<FT_Long>(impl.face->num_glyphs, 0)));
  return font;
}

ShapedRun LayoutFont::Shape(std::u16string_view text, TextDirection paragraph) const {
  return Shape(text, VisualRuns(text, paragraph));
}

ShapedRun LayoutFont::Shape(std::u16string_view text,
                            const std::vector<DirectionalRun>& runs) const {
  ShapedRun run;
  int32_t pen = 0;
  hb_buffer_t* buffer = impl_->buffer;
  for (const DirectionalRun& piece : runs) {
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()),
                        unsigned(piece.start), int(piece.length));
    hb_buffer_set_direction(buffer, piece.rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(impl_->font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    run.glyphs.reserve(run.glyphs.size() + count);
    for (unsigned i = 0; i < count; ++i) {
      ShapedGlyph g;
      g.glyph = infos[i].codepoint;
      g.cluster = infos[i].cluster;
      g.flags = uint32_t(hb_glyph_info_get_glyph_flags(&infos[i]));
      g.xAdvance = positions[i].x_advance;
      g.yAdvance = positions[i].y_advance;
      g.xOffset = positions[i].x_offset;
      g.yOffset = positions[i].y_offset;
      g.penX = pen;
      AddInk(g, run.ink);
      pen += g.xAdvance;
      run.glyphs.push_back(g);
    }
  }
  hb_buffer_clear_contents(buffer);
  run.advance = pen;
  return run;
}

void LayoutFont::AddInk(const ShapedGlyph& g, InkBounds& ink) const {
  const InkBounds glyphInk = GlyphInk(g.glyph);
  if (glyphInk.empty) return;
  const int32_t dx = g.penX + g.xOffset, dy = g.yOffset;
  const int32_t left = glyphInk.left + dx, right = glyphInk.right + dx;
  const int32_t top = glyphInk.top + dy, bottom = glyphInk.bottom + dy;
  if (ink.empty) {
    ink = {left, right, top, bottom, false};
  } else {
    ink.left = std::min(ink.left, left);
    ink.right = std::max(ink.right, right);
    ink.top = std::max(ink.top, top);
    ink.bottom = std::min(ink.bottom, bottom);
  }
}

InkBounds LayoutFont::GlyphInk(uint32_t glyph) const {
  hb_glyph_extents_t extents;
  if (!impl_->InkBox(glyph, extents)) return {};
  const int32_t left = extents.x_bearing, top = extents.y_bearing;
  return {left, left + extents.width, top, top + extents.height, false};
}

uint32_t LayoutFont::NominalGlyph(uint32_t codePoint) const {
  hb_codepoint_t glyph = 0;
  return hb_font_get_nominal_glyph(impl_->font, codePoint, &glyph) ? glyph : 0;
}

int32_t LayoutFont::GlyphAdvance(uint32_t glyph) const {
  if (glyph >= uint32_t(impl_->face->num_glyphs)) return 0;
  return hb_font_get_glyph_h_advance(impl_->font, glyph);
}

namespace {

struct OutlineSink {
  std::vector<OutlineStep> steps;
  void Add(OutlineStep::Kind kind, std::initializer_list<const FT_Vector*> points) {
    OutlineStep step;
    step.kind = kind;
    int i = 0;
    for (const FT_Vector* p : points) {
      step.x[i] = int32_t(p->x);
      step.y[i] = int32_t(p->y);
      ++i;
    }
    steps.push_back(step);
  }
};

int MoveTo(const FT_Vector* to, void* sink) {
  static_cast<OutlineSink*>(sink)->Add(OutlineStep::kMove, {to});
  return 0;
}
int LineTo(const FT_Vector* to, void* sink) {
  static_cast<OutlineSink*>(sink)->Add(OutlineStep::kLine, {to});
  return 0;
}
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* sink) {
  static_cast<OutlineSink*>(sink)->Add(OutlineStep::kQuadratic, {control, to});
  return 0;
}
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* sink) {
  static_cast<OutlineSink*>(sink)->Add(OutlineStep::kCubic, {c1, c2, to});
  return 0;
}

}  // namespace

std::vector<OutlineStep> LayoutFont::GlyphOutline(uint32_t glyph) const {
  OutlineSink sink;
  FT_Face face = impl_->face;
  if (glyph >= uint32_t(face->num_glyphs) ||
      FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return {};
  static const FT_Outline_Funcs funcs = {MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
  if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink) != 0) return {};
  return sink.steps;
}

std::string LayoutFont::FamilyName() const {
  return impl_->face->family_name ? impl_->face->family_name : "";
}

std::string LayoutFont::PostScriptName() const {
  const char* name = FT_Get_Postscript_Name(impl_->face);
  return name ? name : "";
}

namespace {
hb_font_extents_t Extents(hb_font_t* font) {
  hb_font_extents_t extents{};
  hb_font_get_h_extents(font, &extents);
  return extents;
}
}  // namespace

int32_t LayoutFont::Ascent() const { return Extents(impl_->font).ascender; }
int32_t LayoutFont::Descent() const { return -Extents(impl_->font).descender; }
int32_t LayoutFont::LineGap() const { return Extents(impl_->font).line_gap; }

namespace {

// An ICU break iterator of the kind, made once a thread (making one loads and copies its rules)
// and set to each text in turn.
UBreakIterator* BreakIterator(UBreakIteratorType kind) {
  struct Iterators {
    UBreakIterator* line = nullptr;
    UBreakIterator* character = nullptr;
    ~Iterators() {
      if (line) ubrk_close(line);
      if (character) ubrk_close(character);
    }
  };
  thread_local Iterators iterators;
  UBreakIterator*& it = kind == UBRK_LINE ? iterators.line : iterators.character;
  if (!it) {
    UErrorCode status = U_ZERO_ERROR;
    it = ubrk_open(kind, "", nullptr, 0, &status);
    if (U_FAILURE(status) && it) {
      ubrk_close(it);
      it = nullptr;
    }
  }
  return it;
}

// The boundaries after 0 an ICU break iterator of the kind finds, with the rule status of each.
void Boundaries(UBreakIteratorType kind, std::u16string_view text, std::vector<size_t>& ends,
                std::vector<bool>* hard) {
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* it = BreakIterator(kind);
  if (it) ubrk_setText(it, reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()), &status);
  if (it && U_SUCCESS(status)) {
    for (int32_t at = ubrk_next(it); at != UBRK_DONE; at = ubrk_next(it)) {
      ends.push_back(size_t(at));
      if (hard) hard->push_back(ubrk_getRuleStatus(it) >= UBRK_LINE_HARD);
    }
  }
  // Without ICU's answer the text's end is still a boundary.
  if (ends.empty() || ends.back() != text.size()) {
    if (!text.empty()) {
      ends.push_back(text.size());
      if (hard) hard->push_back(false);
    }
  }
}

}  // namespace

LineBreaker::LineBreaker(const LayoutFont& font, std::u16string_view text)
    : font_(font), text_(text), bidi_(text_) {
  Boundaries(UBRK_LINE, text_, opportunities_, &mandatory_);
}

LineBreaker::~LineBreaker() = default;

const std::vector<size_t>& LineBreaker::Characters() {
  // A text that is not empty has its end for a boundary at least, so none yet means not found.
  if (characters_.empty()) Boundaries(UBRK_CHARACTER, text_, characters_, nullptr);
  return characters_;
}

int32_t LineBreaker::Width(size_t start, size_t end) {
  // Inside the stretch last shaped whole, between two places it may be cut: its advances.
  const size_t count = advances_.size();
  if (start >= advancesStart_ && end < advancesStart_ + count &&
      breakable_[start - advancesStart_] && breakable_[end - advancesStart_]) {
    return advances_[end - advancesStart_] - advances_[start - advancesStart_];
  }
  return ShapeLine(start, end, true);
}

int32_t LineBreaker::ShapeLine(size_t start, size_t end, bool measuring) {
  shaped_ = font_.Shape(std::u16string_view(text_).substr(start, end - start),
                        bidi_.LineRuns(start, end));
  shapedStart_ = start;
  shapedEnd_ = end;
  if (measuring && bidi_.AllLeftToRight()) {
    // One run left to right: its glyphs in logical order, clusters from start.
    advancesStart_ = start;
    advances_.assign(end - start + 1, 0);
    breakable_.assign(end - start + 1, false);
    breakable_.front() = breakable_.back() = true;
    for (const ShapedGlyph& g : shaped_->glyphs) {
      advances_[g.cluster + 1] += g.xAdvance;
      breakable_[g.cluster] = true;
    }
    for (const ShapedGlyph& g : shaped_->glyphs) {
      if (g.cluster > 0 && (g.flags & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0)
        breakable_[g.cluster] = false;
    }
    // A cluster's advance counts from its first unit; the units inside it are no places to cut.
    for (size_t i = 1; i < advances_.size(); ++i) advances_[i] += advances_[i - 1];
    stretch_ = *shaped_;
  }
  return shaped_->advance;
}

ShapedRun LineBreaker::Shaped(size_t start, size_t end) {
  // A line inside the stretch last shaped whole, cut where HarfBuzz allows: its glyphs are the
  // stretch's, not shaped again.
  const size_t count = advances_.size();
  if ((!shaped_ || shapedStart_ != start || shapedEnd_ != end) && start < end &&
      start >= advancesStart_ && end < advancesStart_ + count &&
      breakable_[start - advancesStart_] && breakable_[end - advancesStart_]) {
    ShapedRun run;
    const int32_t before = advances_[start - advancesStart_];
    for (const ShapedGlyph& g : stretch_.glyphs) {
      if (g.cluster + advancesStart_ < start || g.cluster + advancesStart_ >= end) continue;
      ShapedGlyph glyph = g;
      glyph.cluster = uint32_t(g.cluster + advancesStart_ - start);
      glyph.penX = g.penX - before;
      font_.AddInk(glyph, run.ink);
      run.glyphs.push_back(glyph);
    }
    run.advance = advances_[end - advancesStart_] - before;
    return run;
  }
  if (!shaped_ || shapedStart_ != start || shapedEnd_ != end) ShapeLine(start, end, false);
  return std::move(*std::exchange(shaped_, std::nullopt));
}

LineBreak LineBreaker::Next(size_t start, int32_t width) {
  const size_t length = text_.size();
  if (start >= length) return {length, BreakKind::kRestFits};
  // The candidates run up to the first mandatory break (or the end).
  const size_t first =
      size_t(std::upper_bound(opportunities_.begin(), opportunities_.end(), start) -
             opportunities_.begin());
  size_t last = first;
  while (last < opportunities_.size() && !mandatory_[last] && opportunities_[last] < length) ++last;
  if (last == opportunities_.size()) last = opportunities_.size() - 1;
  const size_t limit = opportunities_[last];
  const BreakKind whole = limit == length ? BreakKind::kRestFits : BreakKind::kWord;
  if (width <= 0) return {limit, whole};
  // Most lines fit whole: widths grow with the text, so every shorter candidate fits too. Only a
  // rest of a few hundred characters is tried whole: a long text is never shaped whole for each
  // of its lines.
  constexpr size_t kWholeRestLimit = 512;
  if (limit - start <= kWholeRestLimit && Width(start, limit) <= width) return {limit, whole};
  // The first word, character by character: when not all of it fits, the line ends inside it.
  // The blanks after it hang past the width: a word that fits without them keeps them, and a cut
  // never leaves them to make a line of their own.
  const size_t wordEnd = opportunities_[first];
  size_t inkEnd = wordEnd;
  while (inkEnd > start && u_isUWhiteSpace(text_[inkEnd - 1])) --inkEnd;
  const std::vector<size_t>& characters = Characters();
  const size_t begin =
      size_t(std::upper_bound(characters.begin(), characters.end(), start) - characters.begin());
  const size_t wordLast = size_t(std::upper_bound(characters.begin(), characters.end(), inkEnd) -
                                 characters.begin()) -
                          1;
  if (inkEnd > start) {
    if (begin > wordLast) return {wordEnd, BreakKind::kCharacter};
    // Only a word that does not fit whole is searched character by character.
    if (Width(start, inkEnd) > width) {
      const size_t cut = characters[LastFitting(characters, start, width, begin, wordLast)];
      return {cut >= inkEnd ? wordEnd : cut, BreakKind::kCharacter};
    }
  }
  const size_t fit = LastFitting(opportunities_, start, width, first, last);
  return {opportunities_[fit], fit == last ? whole : BreakKind::kWord};
}

size_t LineBreaker::LastFitting(const std::vector<size_t>& ends, size_t start, int32_t width,
                                size_t lo, size_t last) {
  // Widths grow with the text: gallop from lo until an end does not fit (so a long text is never
  // shaped whole for a short line), then search between by halves.
  auto fits = [&](size_t index) { return Width(start, ends[index]) <= width; };
  size_t hi = last + 1;  // past the candidates: taken as not fitting
  for (size_t step = 1; lo < last; step *= 2) {
    const size_t probe = std::min(last, lo + step);
    if (!fits(probe)) {
      hi = probe;
      break;
    }
    lo = probe;
  }
  while (hi - lo > 1) {
    const size_t mid = lo + (hi - lo) / 2;
    (fits(mid) ? lo : hi) = mid;
  }
  return lo;
}

std::vector<LineBreak> LineBreaker::All(int32_t width) {
  std::vector<LineBreak> lines;
  size_t start = 0;
  do {
    lines.push_back(Next(start, width));
    start = lines.back().end;
  } while (start < text_.size());
  return lines;
}

}  // namespace kolm::platform
