// Imaging system 5: glyphs rendered by FreeType from an in-memory copy of the font, as 1-bit
// images with their bounds and advance, and as outlines in 16.16 pixels. FreeType images a glyph
// by its index, so no character layout and no temporary font file are needed.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "FontServices.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmFont.h"
#include "KolmImaging.h"

KOLM_SOURCE_FILE("Sources/GlyphoraImagingLorvane");

namespace {
constexpr uint16_t kNoGlyph = 0xFFFF;
constexpr uint32_t kNoCharacter = 0xFFFF;

// The renderer's state for one context: FreeType over a copy of the font's bytes, which must
// outlive the face.
struct Engine {
  const kolm::platform::FreeTypeCalls* ft = kolm::platform::FreeType();  // null without FreeType
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  KmemHandle fontData = nullptr;
  // The first character that maps to each glyph; filled when first asked.
  std::unordered_map<uint16_t, uint32_t> characters;
  bool charactersRead = false;

  ~Engine() {
    if (face) ft->FT_Done_Face(face);
    if (library) ft->FT_Done_FreeType(library);
    if (fontData) {
      kolm::ScratchUSN scratch;
      KmemDisposeHandle(fontData, &scratch);
    }
  }
};

KimgContextRecord* RecordOf(KimgContext context, USNBlock* usn) {
  if (!context || !*context || !reinterpret_cast<KimgContextRecord*>(*context)->engine) {
    KOLM_FAIL_EXTRA(usn, kErrInternal, "(no imaging context)");
    return nullptr;
  }
  return reinterpret_cast<KimgContextRecord*>(*context);
}

Engine& EngineOf(KimgContextRecord* record) { return *static_cast<Engine*>(record->engine); }

// Point sizes are taken at 72 dpi, so a size in points is a size in pixels per em.
bool ApplyPointSize(Engine& engine, KolmFixed pointSize) {
  const FT_F26Dot6 size = (FT_F26Dot6(pointSize) + 0x200) >> 10;
  return engine.ft->FT_Set_Char_Size(engine.face, 0, size, 72, 72) == 0;
}

// The character of a glyph from the font's Unicode map, 65535 when none maps to it; glyph 65535
// is no glyph at all (-57).
uint32_t GlyphToUnicode(Engine& engine, uint16_t glyph, USNBlock* usn) {
  if (glyph == kNoGlyph) {
    KOLM_FAIL(usn, kErrRenderer);
    return kNoCharacter;
  }
  if (!engine.charactersRead) {
    engine.charactersRead = true;
    if (engine.ft->FT_Select_Charmap(engine.face, FT_ENCODING_UNICODE) == 0) {
      FT_UInt index = 0;
      for (FT_ULong c = engine.ft->FT_Get_First_Char(engine.face, &index); index != 0;
           c = engine.ft->FT_Get_Next_Char(engine.face, c, &index)) {
        if (index < kNoGlyph) engine.characters.emplace(static_cast<uint16_t>(index), uint32_t(c));
      }
    }
  }
  auto found = engine.characters.find(glyph);
  return found == engine.characters.end() ? kNoCharacter : found->second;
}

void ReportCapture(Engine& engine, uint16_t glyph, USNBlock* usn) {
  if (!usn->progressProc) return;
  const uint32_t character = GlyphToUnicode(engine, glyph, usn);
  if (KOLM_FAILED(usn)) return;
  char text[64];
  int length = std::snprintf(text, sizeof text, "Calling CaptureOffscreenDrawing( %d == U+%04X )\n",
                             int(glyph), unsigned(character));
  USNReportProgress(kKolmAnyMessageType, kKolmMessageListID, 0, text, uint32_t(length), usn);
}

// Loads the glyph as the renderer draws it at the context's size; scalable fonts are drawn from
// their outlines, whatever bitmaps they carry.
bool LoadGlyph(Engine& engine, uint16_t glyph, FT_Int32 flags) {
  if (FT_IS_SCALABLE(engine.face)) flags |= FT_LOAD_NO_BITMAP;
  return engine.ft->FT_Load_Glyph(engine.face, glyph, flags) == 0;
}

bool FitsInt16(long v) { return v >= INT16_MIN && v <= INT16_MAX; }

// Copies a 1-bit FreeType bitmap into the record, clearing the bits past the width.
void CaptureBitmap(const FT_GlyphSlot slot, KolmBitMap* bitMap, USNBlock* usn) {
  const FT_Bitmap& source = slot->bitmap;
  const long width = long(source.width), rows = long(source.rows);
  const long rowBytes = (width + 7) / 8;
  const long pitch = source.pitch < 0 ? -long(source.pitch) : long(source.pitch);
  const long top = -long(slot->bitmap_top), left = long(slot->bitmap_left);
  if (source.pixel_mode != FT_PIXEL_MODE_MONO || pitch < rowBytes || !FitsInt16(rowBytes) ||
      !FitsInt16(top) || !FitsInt16(left) || !FitsInt16(top + rows) || !FitsInt16(left + width)) {
    KOLM_FAIL(usn, kErrRenderer);
    return;
  }
  kolm::ScratchUSN scratch;
  KmemPtr pixels = KmemNewPtrClear(uint32_t(rowBytes * rows), &scratch);
  if (!pixels) {
    KOLM_FAIL(usn, kErrRenderer);
    return;
  }
  const uint8_t lastByteMask = static_cast<uint8_t>(0xFF << ((8 - width % 8) % 8));
  for (long row = 0; row < rows; ++row) {
    // A negative pitch means the rows are stored bottom-up.
    const long sourceRow = source.pitch < 0 ? rows - 1 - row : row;
    uint8_t* out = pixels + row * rowBytes;
    std::memcpy(out, source.buffer + sourceRow * pitch, size_t(rowBytes));
    out[rowBytes - 1] &= lastByteMask;
  }
  bitMap->baseAddr = pixels;
  bitMap->rowBytes = static_cast<int16_t>(rowBytes);
  bitMap->bounds = {static_cast<int16_t>(top), static_cast<int16_t>(left),
                    static_cast<int16_t>(top + rows), static_cast<int16_t>(left + width)};
}

int32_t ToFixed(FT_Pos v26Dot6) {
  const int64_t v = int64_t(v26Dot6) * 1024;
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// The outline in the layout of KolmImaging.h, as 32-bit words in machine order.
std::vector<uint32_t> EncodeOutline(const FT_Outline& outline) {
  std::vector<uint32_t> words;
  words.push_back(uint32_t(outline.n_contours));
  int first = 0;
  for (int c = 0; c < outline.n_contours; ++c) {
    const int last = outline.contours[c];
    const uint32_t count = uint32_t(last - first + 1);
    words.push_back(count);
    const size_t flagStart = words.size();
    words.resize(flagStart + (count + 31) / 32, 0);
    for (uint32_t i = 0; i < count; ++i) {
      if (FT_CURVE_TAG(outline.tags[first + int(i)]) == FT_CURVE_TAG_ON)
        words[flagStart + i / 32] |= 1u << (i % 32);
    }
    for (int p = first; p <= last; ++p) {
      words.push_back(uint32_t(ToFixed(outline.points[p].x)));
      words.push_back(uint32_t(ToFixed(outline.points[p].y)));
    }
    first = last + 1;
  }
  return words;
}

KmemHandle NewOutlineHandle(const std::vector<uint32_t>& words, USNBlock* usn) {
  const size_t bytes = words.size() * sizeof(uint32_t);
  if (bytes > UINT32_MAX) return nullptr;
  KmemHandle handle = KmemNewHandle(static_cast<uint32_t>(bytes), usn);
  if (handle) std::memcpy(*handle, words.data(), bytes);
  return handle;
}

// Opens FreeType on a copy of the font; the engine owns everything it made.
bool OpenEngine(KmemHandle font, Engine& engine, USNBlock* usn) {
  engine.fontData = KolmCopyFont(font, usn);
  if (KOLM_FAILED(usn)) return false;
  if (!engine.ft || engine.ft->FT_Init_FreeType(&engine.library) != 0) {
    engine.library = nullptr;
    KOLM_FAIL(usn, kErrInternal);
    return false;
  }
  const uint32_t size = KmemGetHandleSize(engine.fontData, usn);
  if (KOLM_FAILED(usn)) return false;
  if (engine.ft->FT_New_Memory_Face(engine.library, *engine.fontData, FT_Long(size), 0,
                                    &engine.face) != 0) {
    engine.face = nullptr;
    KOLM_FAIL_EXTRA(usn, kErrRenderer, "(the renderer cannot read the font)");
    return false;
  }
  return true;
}

}  // namespace

KimgContext KimgLorvaneNewContext(KmemHandle font, KolmFixed pointSize, uint8_t fractional,
                                  USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  if (!font || !*font) {
    KOLM_FAIL_EXTRA(usn, kErrInternal, "(no font)");
    return nullptr;
  }
  if (reinterpret_cast<const KolmFontRecord*>(*font)->modified) {
    KOLM_FAIL(usn, kErrEditedFont);
    return nullptr;
  }
  auto engine = std::make_unique<Engine>();
  if (!OpenEngine(font, *engine, usn)) return nullptr;
  if (!ApplyPointSize(*engine, pointSize)) {
    KOLM_FAIL(usn, kErrInternal);
    return nullptr;
  }
  KimgContext context = KmemNewHandleClear(sizeof(KimgContextRecord), usn);
  if (!context) return nullptr;
  KimgContextRecord* record = reinterpret_cast<KimgContextRecord*>(*context);
  record->imagingSystem = kKimgRendererImagingSystem;
  record->fractional = fractional;
  record->pointSize = pointSize;
  record->pixelDepth = 0;
  record->engine = engine.release();
  return context;
}

void KimgLorvaneDisposeContext(KimgContext context, USNBlock* usn) {
  if (KOLM_FAILED(usn) || !context) return;
  KOLM_CHECKPOINT(usn);
  if (*context) {
    KimgContextRecord* record = reinterpret_cast<KimgContextRecord*>(*context);
    delete static_cast<Engine*>(record->engine);
    record->engine = nullptr;
  }
  KmemDisposeHandle(context, usn);
}

void KimgLorvaneSetPointsize(KimgContext context, KolmFixed pointSize, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  KimgContextRecord* record = RecordOf(context, usn);
  if (!record) return;
  record->pointSize = pointSize;
  if (!ApplyPointSize(EngineOf(record), pointSize)) KOLM_FAIL(usn, kErrInternal);
}

void KimgLorvaneSetPixelDepth(KimgContext context, uint16_t depth, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  KimgContextRecord* record = RecordOf(context, usn);
  if (!record) return;
  if (depth != 0) {
    KOLM_FAIL(usn, kErrUnpairedSurrogate);
    return;
  }
  record->pixelDepth = depth;
}

void KimgLorvaneSetFractional(KimgContext context, uint8_t fractional, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  KimgContextRecord* record = RecordOf(context, usn);
  if (record) record->fractional = fractional;
}

void KimgLorvaneGetImage(KimgContext context, uint16_t glyph, KolmBitMap* bitMap,
                         KolmFixed* advance, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  if (bitMap) *bitMap = KolmBitMap{};
  if (advance) *advance = 0;
  KimgContextRecord* record = RecordOf(context, usn);
  if (!record) return;
  Engine& engine = EngineOf(record);
  if (glyph == kNoGlyph) {
    KOLM_FAIL(usn, kErrRenderer);
    return;
  }
  ReportCapture(engine, glyph, usn);
  if (KOLM_FAILED(usn)) return;
  if (!LoadGlyph(engine, glyph, FT_LOAD_TARGET_MONO)) {
    KOLM_FAIL(usn, kErrRenderer);
    return;
  }
  const FT_GlyphSlot slot = engine.face->glyph;
  if (advance) *advance = ToFixed(slot->advance.x);
  // An outline without points draws nothing (the renderer would still give it one pixel).
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points == 0) return;
  if (engine.ft->FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) {
    KOLM_FAIL(usn, kErrRenderer);
    return;
  }
  if (slot->bitmap.width == 0 || slot->bitmap.rows == 0 || !bitMap) return;
  CaptureBitmap(slot, bitMap, usn);
}

KmemHandle KimgLorvaneGetOutline(KimgContext context, uint16_t glyph, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  KimgContextRecord* record = RecordOf(context, usn);
  if (!record) return nullptr;
  Engine& engine = EngineOf(record);
  // A glyph the renderer cannot load has no contours; that is no error.
  std::vector<uint32_t> words = {0};
  if (glyph != kNoGlyph && LoadGlyph(engine, glyph, FT_LOAD_NO_HINTING) &&
      engine.face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
    words = EncodeOutline(engine.face->glyph->outline);
  return NewOutlineHandle(words, usn);
}
