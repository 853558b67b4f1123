// linegauge -A: XML test cases measured into the kolmRulerResult document; linegauge -l: the
// default font's glyph for every code point, as ranges.
#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "GlyphNames.h"
#include "KolmHex.h"
#include "Kolm.h"
#include "LineGauge.h"
#include "SaxParser.h"
#include "TextEncodings.h"
#include "ToolUtilities.h"
#include "XmlDocument.h"
#include "XmlWriter.h"

namespace linegauge {
namespace {

using kolm::platform::LayoutFont;
using kolm::xml::AppendAttribute;

constexpr uint32_t kDeletedGlyph = 0xFFFF;
constexpr uint32_t kLastCodePoint = 0x10FFFF;
constexpr size_t kMaxFontNameBytes = 255;
constexpr size_t kNameCapacity = 256;
constexpr const char* kYesNo[] = {"yes", "no"};

constexpr char kResultHeader[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
    "<!DOCTYPE kolmRulerResult [\n"
    "<!ELEMENT kolmRulerResult (testResult+)>\n"
    "<!ELEMENT testResult (line+)>\n"
    "<!ELEMENT line (char*, glyph*)>\n"
    "<!ELEMENT char EMPTY>\n"
    "<!ELEMENT glyph EMPTY>\n"
    "<!ATTLIST testResult font CDATA #REQUIRED\n"
    "\tpointSize CDATA #REQUIRED \n"
    "\tuseOmbrel CDATA #REQUIRED \n"
    "\tantialiasText CDATA #REQUIRED \n"
    "\tlineWidth CDATA #REQUIRED >\n"
    "<!ATTLIST line index CDATA #REQUIRED\n"
    "\tlength CDATA #REQUIRED \n"
    "\ttextImageHeight CDATA #REQUIRED\n"
    "\ttextImageWidth CDATA #REQUIRED\n"
    "\tunjustifiedBoundsBefore CDATA #REQUIRED\n"
    "\tunjustifiedBoundsAfter CDATA #REQUIRED\n"
    "\tunjustifiedBoundsAscent CDATA #REQUIRED\n"
    "\tunjustifiedBoundsDescent CDATA #REQUIRED\n"
    "\ttext CDATA #REQUIRED >\n"
    "<!ATTLIST char index CDATA #REQUIRED\n"
    "\tvalue CDATA #REQUIRED\n"
    "\tname CDATA #IMPLIED >\n"
    "<!ATTLIST glyph index CDATA #REQUIRED\n"
    "\tglyphRefID CDATA #REQUIRED\n"
    "\tglyphName CDATA #IMPLIED >\n"
    "\n]>\n"
    "<kolmRulerResult>\n";

// The integer part, toward zero, as of a 16.16 value.
int32_t IntegerPart(int32_t value) { return value / 64; }

// A framework font, disposed of when replaced and at the end, and its glyph names.
class FrameworkFont {
 public:
  ~FrameworkFont() { Reset(); }
  KmemHandle get() const { return font_; }
  void Reset(KmemHandle font = nullptr) {
    if (font_) {
      USNBlock scratch;
      ClearUSN(&scratch);
      KolmDisposeFont(font_, 0, &scratch);
    }
    font_ = font;
    names_.Reset(font);
  }

  // The glyph's 'post' name; false when it cannot be read. The table is read once, on the first
  // name asked for, so that a line of many glyphs does not search it once per glyph.
  bool Name(uint16_t glyph, std::string& name) {
    USNBlock usn;
    ClearUSN(&usn);
    return names_.Name(glyph, name, &usn);
  }

 private:
  KmemHandle font_ = nullptr;
  kolm::tools::FontGlyphNames names_;
};

// Walks a test-case file's tree into the result document, which it builds in memory: a run that
// fails part way leaves no part of it behind.
class TestCaseWalker {
 public:
  explicit TestCaseWalker(const Options& options) : options_(options) {}
  // The test cases run so far.
  int cases() const { return cases_; }
  const std::string& document() const { return out_; }
  void Reserve(size_t bytes) { out_.reserve(bytes); }

  int WalkChildren(const xmlNode* node, int depth) {
    for (const xmlNode* child = node->children; child; child = child->next) {
      if (child->type == XML_COMMENT_NODE || child->type == XML_DTD_NODE) continue;
      if (child->name == nullptr) return 1;
      const bool text = child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE;
      if (options_.verbose) {
        std::fprintf(stderr, "%s%s\n", std::string(size_t(depth), '\t').c_str(),
                     text && child->content ? reinterpret_cast<const char*>(child->content)
                                            : kolm::xml::NodeName(child));
      }
      int status = 0;
      if (child->type == XML_PI_NODE && strcasecmp(kolm::xml::NodeName(child), "xml") == 0) {
        status = WalkChildren(child, depth + 1);
      } else if (child->type == XML_ELEMENT_NODE && kolm::xml::NodeNameIs(child, "linegauge")) {
        out_ += kResultHeader;
        status = WalkChildren(child, depth + 1);
        if (status == 0) out_ += "</kolmRulerResult>\n";
      } else if (child->type == XML_ELEMENT_NODE && kolm::xml::NodeNameIs(child, "testCase")) {
        ++cases_;
        status = TestCase(child, depth);
      } else if (text) {
        const char* content = child->content ? reinterpret_cast<const char*>(child->content) : "";
        text_.clear();
        if (!kolm::platform::UTF8ToUTF16(content, std::strlen(content), text_)) return 1;
      }
      if (status != 0) return status;
    }
    return 0;
  }

 private:
  // False after the message on a test case's attribute value that is not allowed.
  static bool Refuse(const char* name, const std::string& value, const std::string& allowed) {
    std::fprintf(stderr, "##### ERROR:  %s\n",
                 kolm::values::RefusedValue("testCase", name, value, allowed).c_str());
    return false;
  }

  // A yes-or-no attribute (either word in any case), no when absent; another value is refused.
  bool Switch(const xmlNode* element, const char* name, bool& on) {
    std::string value;
    on = false;
    if (!kolm::xml::AttributeText(element, name, value)) return true;
    if (options_.verbose) std::fprintf(stderr, "\t%s == %s\n", name, value.c_str());
    const std::optional<size_t> word = kolm::values::ReadWord(value, kYesNo);
    if (!word) return Refuse(name, value, kolm::values::DescribeWords(kYesNo));
    on = *word == 0;
    return true;
  }

  // An integer attribute, 0 when absent. A value that is not wholly a number a 16-bit size or
  // width holds, or a negative one, is refused rather than wrapped around, cut short or measured
  // at the start size.
  static bool Number(const xmlNode* element, const char* name, int16_t& number) {
    std::string value;
    number = 0;
    if (!kolm::xml::AttributeText(element, name, value)) return true;
    int64_t parsed = 0;
    if (!kolm::values::ReadNumber(value, kPointsNumber, parsed))
      return Refuse(name, value, kolm::values::DescribeNumber(kPointsNumber));
    number = int16_t(parsed);
    return true;
  }

  // The installed font of the PostScript name, and the framework font of it that names its
  // glyphs; 0 (the default font) and no framework font when either cannot be had. Each name and
  // each font is looked up once for the whole run.
  static uint32_t FindFont(const std::string& postScriptName, FrameworkFont*& glyphNames) {
    glyphNames = nullptr;
    const uint32_t id = Fonts().ByPostScriptName(postScriptName);
    if (id == 0) return 0;
    static std::map<uint32_t, std::unique_ptr<FrameworkFont>> opened;
    auto [at, added] = opened.try_emplace(id);
    if (added) {
      USNBlock usn;
      ClearUSN(&usn);
      KmemHandle font = KolmNewFontFromFontObjectID(id, 1, &usn);
      if (usn.code == 0 && font != nullptr) {
        at->second = std::make_unique<FrameworkFont>();
        at->second->Reset(font);
      }
    }
    glyphNames = at->second.get();
    return glyphNames ? id : 0;
  }

  int TestCase(const xmlNode* element, int depth) {
    // The case's own, so that the cases nested in it leave it the names of its font.
    FrameworkFont* glyphNames = nullptr;
    text_.clear();
    bool ombrel = false, antialias = false;
    int16_t pointSize = 0, lineWidth = 0;
    if (!Switch(element, "useOmbrel", ombrel) || !Switch(element, "antialiasText", antialias) ||
        !Number(element, "pointSize", pointSize) || !Number(element, "lineWidth", lineWidth)) {
      return 1;
    }
    out_ += "\t<testResult";
    AppendAttribute(out_, "pointSize", pointSize);
    AppendAttribute(out_, "lineWidth", lineWidth);
    AppendAttribute(out_, "useOmbrel", ombrel ? "YES" : "no");
    AppendAttribute(out_, "antialiasText", antialias ? "YES" : "no");
    // The document type requires a font: a test case that names none (or a name no legacy
    // string holds) gets an empty one.
    uint32_t fontID = 0;
    std::string name;
    std::u16string units;
    std::string legacy;
    if (kolm::xml::AttributeText(element, "font", name) &&
        kolm::platform::UTF8ToUTF16(name.data(), name.size(), units) &&
        kolm::platform::UTF16ToMacScript(kScriptRoman, units.data(), units.size(), legacy) &&
        legacy.size() <= kMaxFontNameBytes) {
      fontID = FindFont(name, glyphNames);
    } else {
      name.clear();
    }
    AppendAttribute(out_, "font", name);
    out_ += " >\n";
    // The size 0 of a test case without one stands for the start size.
    const ShelfFont font = Fonts().Installed(fontID, pointSize > 0 ? pointSize : kStartPointSize);
    if (!font) return kInvalidFont;
    if (int status = WalkChildren(element, depth + 1); status != 0) return status;
    if (int status = MeasureLines(*font, lineWidth, glyphNames); status != 0) return status;
    text_.clear();
    out_ += "\t</testResult>\n";
    return 0;
  }

  int MeasureLines(const LayoutFont& font, int16_t lineWidth, FrameworkFont* glyphNames) {
    kolm::platform::LineBreaker breaker(font, text_);
    const int32_t ascent = IntegerPart(font.Ascent()), descent = IntegerPart(font.Descent());
    int index = 0;
    // The directions are resolved over each whole paragraph; each line's glyphs come in the
    // visual order of its own runs.
    for (size_t start = 0; index == 0 || start < text_.size();) {
      const kolm::platform::LineBreak brk = breaker.Next(start, int32_t(lineWidth) * 64);
      const std::u16string_view line = std::u16string_view(text_).substr(start, brk.end - start);
      const kolm::platform::ShapedRun run = breaker.Shaped(start, brk.end);
      const kolm::platform::InkBounds& ink = run.ink;
      const int32_t height = ink.empty ? 0 : CeilingPoints(ink.top) - FloorPoints(ink.bottom);
      const int32_t width = ink.empty ? 0 : CeilingPoints(ink.right) - FloorPoints(ink.left);
      out_ += "\t\t<line";
      AppendAttribute(out_, "index", index++);
      AppendAttribute(out_, "length", int(line.size()));
      AppendAttribute(out_, "textImageHeight", height);
      AppendAttribute(out_, "textImageWidth", width);
      AppendAttribute(out_, "unjustifiedBoundsBefore", 0);
      AppendAttribute(out_, "unjustifiedBoundsAfter", IntegerPart(run.advance));
      AppendAttribute(out_, "unjustifiedBoundsAscent", ascent);
      AppendAttribute(out_, "unjustifiedBoundsDescent", descent);
      std::string utf8;
      if (!kolm::platform::UTF16ToUTF8(line.data(), line.size(), utf8)) return 1;
      AppendAttribute(out_, "text", utf8);
      out_ += ">\n";
      if (options_.characters) {
        if (int status = Characters(line); status != 0) return status;
      }
      if (options_.glyphs) {
        if (int status = Glyphs(run, start, glyphNames); status != 0) return status;
      }
      out_ += "\t\t</line>\n";
      start = brk.end;
    }
    return 0;
  }

  int Characters(std::u16string_view line) {
    int index = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      uint32_t c = line[i];
      // A high surrogate with its low one is one character; a lone one stands for itself.
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < line.size() && line[i + 1] >= 0xDC00 &&
          line[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (line[++i] - 0xDC00);
      }
      out_ += "\t\t\t<char";
      AppendAttribute(out_, "index", index++);
      out_ += " value=\"U+";
      kolm::hex::AppendNumber(c, 4, out_);
      out_ += '"';
      if (options_.charNames) {
        char name[kNameCapacity] = "";
        USNBlock usn;
        ClearUSN(&usn);
        KolmGetUnicodeScalarName(c, name, &usn);
        if (usn.code != 0) return kParameterError;
        AppendAttribute(out_, "name", name);
      }
      out_ += " />\n";
    }
    return 0;
  }

  int Glyphs(const kolm::platform::ShapedRun& run, size_t lineStart, FrameworkFont* glyphNames) {
    int index = 0;
    for (const kolm::platform::ShapedGlyph& g : run.glyphs) {
      out_ += "\t\t\t<glyph";
      AppendAttribute(out_, "index", index++);
      AppendAttribute(out_, "glyphRefID", g.glyph);
      // Without a framework font (its font not found) there are no names to write.
      if (options_.glyphNames && (g.glyph == kDeletedGlyph || glyphNames)) {
        std::string name = "DEL";
        if (g.glyph != kDeletedGlyph && !glyphNames->Name(uint16_t(g.glyph), name)) {
          return kParameterError;
        }
        AppendAttribute(out_, "glyphName", name);
      }
      if (options_.glyphFlags) {
        out_ += " flags=\"0x";
        kolm::hex::AppendNumber(g.flags, 8, out_);
        out_ += '"';
      }
      if (options_.offsets) AppendAttribute(out_, "originalOffset", int(lineStart + g.cluster));
      if (options_.positions) AppendAttribute(out_, "realPos", IntegerPart(g.penX));
      out_ += " />\n";
    }
    return 0;
  }

  const Options& options_;
  std::string out_;
  int cases_ = 0;
  std::u16string text_;
};

void WriteRange(FILE* log, uint32_t first, uint32_t last, uint32_t glyph) {
  std::fprintf(log, "U+%04X", first);
  if (last != first) std::fprintf(log, "-U+%04X", last);
  std::fprintf(log, "\t%u\n", glyph);
}

}  // namespace

int RunXMLTestCases(const std::string& path, const Options& options) {
  if (options.verbose) {
    KolmFSRef reference;
    if (CheckFontPath(path.c_str(), &reference, true, false, stderr) != 0) return 1;
    std::fprintf(stderr, "TessalyURLCreateWithFileSystemPath returned %s\n", reference.path);
  }
  std::vector<char> data;
  if (!kolm::xml::ReadDocumentFile(path, data)) {
    std::fprintf(stderr, "##### ERROR:  %s could not be read\n", path.c_str());
    return 1;
  }
  if (data.empty()) {
    std::fprintf(stderr, "##### ERROR:  %s is empty: it holds no test cases\n", path.c_str());
    return 1;
  }
  if (options.verbose) std::fputs("Generated XML data\n", stderr);
  kolm::xml::XMLTree tree;
  {
    // With -v the parser prints its own lines; without, the first of them is said here.
    std::optional<kolm::xml::FirstXmlError> first;
    if (!options.verbose) first.emplace();
    tree = kolm::xml::ParseTree(data, kolm::xml::FileURL(path), options.verbose);
    if (!tree && first) {
      std::fprintf(stderr, "##### ERROR:  %s is not well-formed XML: %s (line %d)\n",
                   path.c_str(),
                   first->seen() ? first->message().c_str() : "the document cannot be read",
                   first->line());
    }
  }
  if (!tree) return 1;
  // A document of another kind would give no result and no word.
  const xmlNode* root = xmlDocGetRootElement(tree.get());
  if (!kolm::xml::NodeNameIs(root, "linegauge")) {
    std::fprintf(stderr, "##### ERROR:  The root element of %s is \"%s\", not \"linegauge\"\n",
                 path.c_str(), kolm::xml::NodeName(root));
    return 1;
  }
  TestCaseWalker walker(options);
  // Room for the result taken once, about as large as it will be: grown by doubling, the
  // document would be copied into new memory again and again.
  walker.Reserve(data.size() * (options.glyphs ? 32 : 4));
  const int status = walker.WalkChildren(reinterpret_cast<const xmlNode*>(tree.get()), 0);
  if (status != 0) return status;
  // The result's document type asks for a test result at least.
  if (walker.cases() == 0) {
    std::fprintf(stderr, "##### ERROR:  %s holds no test case\n", path.c_str());
    return 1;
  }
  const std::string& document = walker.document();
  if (std::fwrite(document.data(), 1, document.size(), options.log) != document.size()) {
    std::fprintf(stderr, "##### ERROR:  The result of %s could not be written (%s)\n",
                 path.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}

int ScanFallbackFont(const Options& options) {
  const ShelfFont font = Fonts().Installed(0, kStartPointSize);
  if (!font) return kInvalidFont;
  FILE* log = options.log;
  uint32_t first = 0, glyph = font->NominalGlyph(0);
  for (uint32_t c = 1; c <= kLastCodePoint + 1; ++c) {
    const uint32_t next = c <= kLastCodePoint ? font->NominalGlyph(c) : 0;
    if (c <= kLastCodePoint && next == glyph) continue;
    if (glyph != 0 && first != 0xFFFF) WriteRange(log, first, c - 1, glyph);
    if (next == kDeletedGlyph) {
      WriteRange(log, c, c, kDeletedGlyph);
      return 1;
    }
    first = c;
    glyph = next;
  }
  return 0;
}

}  // namespace linegauge
