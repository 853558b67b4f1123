// The generated strike of -B: every glyph of the font rendered at one size by the framework's
// imaging and written as the one strike of a BitmapGlyph document, which the bitmap fuse can then
// store in the font. The line metrics are fixed placeholders whatever the size.
#include <cstdio>
#include <memory>
#include <string>

#include "BitmapGlyphDocument.h"
#include "GlyphNameTable.h"
#include "KolmTags.h"
#include "KolmXmlErrors.h"
#include "KolmXmlMemory.h"
#include "KolmXmlOutput.h"
#include "KolmXmlSettings.h"
#include "TableRegistry.h"
#include "XmlWriter.h"

void DumpNewBitmaps(KmemHandle font, uint8_t ppem, USNBlock* usn);
void GenerateBitmapStrike(KmemHandle font, uint8_t ppem, USNBlock* usn);

namespace {

constexpr char kSourceFile[] = "Sources/DumpNewBitmaps";
constexpr size_t kGlyphNameBytes = 256;

using kolmxml::ToolCode;

const char kStrikeLineMetrics[] =
    "\t\t<lineMetrics ascender=\"8\" descender=\"-2\" widthMax=\"12\" caretSlopeNumerator=\"1\" "
    "caretSlopeDenominator=\"0\" caretOffset=\"0\" minimumWithStreamBearing=\"-2\" "
    "minimumWithStreamAdvance=\"-3\" maximumCrossStreamBearing=\"8\" "
    "maximumCrossStreamAdvance=\"-2\" />\n"
    "\t\t<lineMetrics ascender=\"0\" descender=\"0\" widthMax=\"0\" caretSlopeNumerator=\"1\" "
    "caretSlopeDenominator=\"0\" caretOffset=\"0\" minimumWithStreamBearing=\"0\" "
    "minimumWithStreamAdvance=\"0\" maximumCrossStreamBearing=\"0\" "
    "maximumCrossStreamAdvance=\"0\" />\n";

struct ContextFree {
  void operator()(KimgContext context) const {
    USNBlock scratch;
    ClearUSN(&scratch);
    KimgDisposeContext(context, &scratch);
  }
};
struct ImageFree {
  void operator()(KmemHandle image) const {
    USNBlock scratch;
    ClearUSN(&scratch);
    KimgDisposeBitMapHandle(image, &scratch);
  }
};
using OwnedContext = std::unique_ptr<KmemPtr, ContextFree>;
using OwnedImage = std::unique_ptr<KmemPtr, ImageFree>;

// After a framework call: its code, translated, stays in the block; true when it failed.
bool FrameworkFailed(USNBlock* usn) {
  if (usn->code == 0) return false;
  MapFrameworkStatus(usn);
  return true;
}

bool Write(const std::string& text, USNBlock* usn) {
  if (OutputASCIIString(text.c_str()) == 0) return true;
  KOLMXML_FAIL(usn, ToolCode::kFileIO);
  return false;
}

// The strike's one-byte glyph fields cannot hold every image: such a glyph is refused by name
// rather than stored with wrapped metrics.
bool GlyphFitsStrike(uint16_t glyph, const char* field, int32_t value, int32_t lowest,
                     int32_t highest, USNBlock* usn) {
  if (value >= lowest && value <= highest) return true;
  std::fprintf(stderr,
               "##### ERROR:  Glyph %d cannot be put into the strike: its %s (%d) lies outside "
               "%d to %d.\n",
               glyph, field, value, lowest, highest);
  KOLMXML_FAIL(usn, ToolCode::kAlreadyReported);
  return false;
}

// One bitmapGlyphData element; false after a failure (left in the block).
bool WriteGlyph(KimgContext context, const kolmxml::GlyphNameTable& names, uint16_t glyph,
                USNBlock* usn) {
  std::string text = "\t\t\t<bitmapGlyphData";
  kolm::xml::AppendAttribute(text, "glyphRefID", glyph);
  if (gIncludePSNames) {
    char name[kGlyphNameBytes] = "";
    names.Name(glyph, name, usn);
    if (FrameworkFailed(usn)) return false;
    if (!Write(text + " glyphName=\"", usn)) return false;
    text.clear();
    if (OutputFilteredString(kolmxml::MacRomanToUTF8(name).c_str()) != 0) {
      KOLMXML_FAIL(usn, ToolCode::kFileIO);
      return false;
    }
    text = "\"";
  }
  KolmFixed advance = 0;
  OwnedImage image(KimgCreateImage(context, glyph, &advance, usn));
  if (FrameworkFailed(usn)) return false;
  const KolmBitMap& bitMap = *reinterpret_cast<const KolmBitMap*>(*image);
  const int32_t height = int32_t(bitMap.bounds.bottom) - bitMap.bounds.top;
  const int32_t width = int32_t(bitMap.bounds.right) - bitMap.bounds.left;
  // The image's left edge relative to the origin is the bearing itself (the fuse and the
  // framework read it so), not its negation.
  const int32_t bearingX = bitMap.bounds.left;
  const int32_t bearingY = -int32_t(bitMap.bounds.top);
  const int32_t horiAdvance = advance / 65536;
  if (!GlyphFitsStrike(glyph, "height", height, 0, 255, usn) ||
      !GlyphFitsStrike(glyph, "width", width, 0, 255, usn) ||
      !GlyphFitsStrike(glyph, "horiBearingX", bearingX, -128, 127, usn) ||
      !GlyphFitsStrike(glyph, "horiBearingY", bearingY, -128, 127, usn) ||
      !GlyphFitsStrike(glyph, "horiAdvance", horiAdvance, 0, 255, usn)) {
    return false;
  }
  int32_t rowBytes = (width + 7) / 8;
  if (rowBytes == 0) rowBytes = 1;
  if (rowBytes > bitMap.rowBytes) rowBytes = bitMap.rowBytes;
  kolm::xml::AppendAttribute(text, "height", height);
  kolm::xml::AppendAttribute(text, "width", width);
  kolm::xml::AppendAttribute(text, "horiBearingX", bearingX);
  kolm::xml::AppendAttribute(text, "horiBearingY", bearingY);
  kolm::xml::AppendAttribute(text, "horiAdvance", horiAdvance);
  text += " vertBearingX=\"-1\" vertBearingY=\"-1\" vertAdvance=\"255\" >";
  text += gCompact ? " <bitMap" : "\n\t\t\t\t<bitMap";
  kolm::xml::AppendAttribute(text, "top", bitMap.bounds.top);
  kolm::xml::AppendAttribute(text, "left", bitMap.bounds.left);
  kolm::xml::AppendAttribute(text, "bottom", bitMap.bounds.bottom);
  kolm::xml::AppendAttribute(text, "right", bitMap.bounds.right);
  kolm::xml::AppendAttribute(text, "rowBytes", rowBytes);
  text += " data=\"" + kolmxml::BitmapDataText(bitMap, rowBytes, gCompact) + "\"";
  text += gCompact ? " /> </bitmapGlyphData>\n" : " />\n\t\t\t</bitmapGlyphData>\n";
  return Write(text, usn);
}

// The -B size: the command line takes only sizes a strike's one byte of pixels per em holds.
void DumpStrikeOfRequestedSize(KmemHandle font, USNBlock* usn) {
  DumpNewBitmaps(font, uint8_t(gBitmapSize), usn);
}

const kolmxml::TableRegistration kRegistration(kolm::tag::SBIT, DumpStrikeOfRequestedSize, nullptr);

}  // namespace

void DumpNewBitmaps(KmemHandle font, uint8_t ppem, USNBlock* usn) {
  if (usn->code != 0) return;
  KOLMXML_STEP(usn);
  if (OutputXMLDeclaration(gUTF16) != 0 || kolmxml::OutputLines(kolmxml::kBitmapGlyphDTD) != 0) {
    KOLMXML_FAIL(usn, ToolCode::kFileIO);
    ReportError(usn);
    return;
  }
  OutputHeaderComment(gOutputFile);
  GenerateBitmapStrike(font, ppem, usn);
  if (usn->code != 0) ReportError(usn);
}

void GenerateBitmapStrike(KmemHandle font, uint8_t ppem, USNBlock* usn) {
  if (usn->code != 0) return;
  KimgSetCurrentImagingSystem(kKimgRendererImagingSystem, usn);
  if (FrameworkFailed(usn)) return;
  OwnedContext context(KimgNewContext(font, KolmFixed(ppem) << 16, 0, usn));
  if (FrameworkFailed(usn)) return;
  KimgSetPixelDepth(context.get(), 0, usn);
  if (FrameworkFailed(usn)) return;
  bool hasPost = KolmFontHasTable(font, kolm::tag::post, usn) != 0;
  if (FrameworkFailed(usn)) return;
  if (!hasPost) {
    KOLMXML_FAIL(usn, ToolCode::kNoPostTable);
    return;
  }
  kolmxml::GlyphNameTable names;
  names.Open(font, usn);
  if (FrameworkFailed(usn)) return;
  uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  if (FrameworkFailed(usn)) return;
  std::string text = "<BitmapGlyph version=\"2.0\">\n\t<bitmapStrike colorRef=\"0\"";
  kolm::xml::AppendAttribute(text, "ppemX", ppem);
  kolm::xml::AppendAttribute(text, "ppemY", ppem);
  text += " bitDepth=\"1\" bitmapFlags=\"0x1\" >\n";
  text += kStrikeLineMetrics;
  text += "\t\t<bitmapSubtable>\n";
  if (!Write(text, usn)) return;
  for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
    if (!WriteGlyph(context.get(), names, uint16_t(glyph), usn)) return;
  }
  Write("\t\t</bitmapSubtable>\n\t</bitmapStrike>\n</BitmapGlyph>\n\n", usn);
}
