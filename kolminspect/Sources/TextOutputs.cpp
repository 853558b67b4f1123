// The Justification Input File, font proof, sample text and Unicode coverage outputs.
#include "TextOutputs.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "InstalledFonts.h"
#include "KolmCMAP.h"
#include "KolmCompilers.h"
#include "KolmInspectErrors.h"
#include "KolmInspectSettings.h"
#include "TableDocuments.h"
#include "TextEncodings.h"
#include "UnicodeBlocks.h"
#include "XmlWriter.h"

namespace kolminspect {
namespace {

// Writes four outputs to a caller's stream: a copied justification file, a property list that
// proofs the font, and two big-endian UTF-16 texts. The UTF-16 outputs begin with a byte order
// mark and pass every character through WriteUTF16Char, while the property list is UTF-8 and takes
// its strings from the UTF8 helper. The proof groups characters by the block lookup that is also
// defined here. Errors travel in the caller's USNBlock, and output already written stays in the
// stream when a writer returns early.
constexpr uint32_t kReplacementCharacter = 0xFFFD;
constexpr uint32_t kZeroWidthSpace = 0x200B;
constexpr uint32_t kByteOrderMark = 0xFEFF;
constexpr uint32_t kRowSize = 16;
// Counts UTF-8 bytes, not characters.
constexpr size_t kMaxComposingBytes = 255;
constexpr char kFallbackReferenceFont[] = "LucidaGrande";

void WriteUTF16Text(const char* ascii, FILE* stream, USNBlock* usn) {
  for (const char* c = ascii; *c; ++c) WriteUTF16Char(uint8_t(*c), stream, usn);
}

// UTF-8 of the characters, cut before the character that would pass maxBytes; a lone surrogate
// (which no UTF-8 text may hold) becomes U+FFFD.
std::string UTF8(const std::vector<uint32_t>& characters, size_t maxBytes) {
  std::string out;
  for (uint32_t c : characters) {
    std::vector<uint16_t> units;
    // The replacement comes before encoding, so the converter gets well-formed UTF-16 only.
    AppendUTF16((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ? kReplacementCharacter : c, units);
    std::string one;
    kolm::platform::UTF16ToUTF8(reinterpret_cast<const char16_t*>(units.data()), units.size(), one);
    // Stops at the first character that does not fit, so the result is a prefix of whole
    // characters: with 254 bytes held and a limit of 255, a two-byte character ends the text at
    // 254.
    if (out.size() + one.size() > maxBytes) break;
    out += one;
  }
  return out;
}

// Deleter for a unique_ptr that owns both the path string and the file it names. The unlink must
// come first because it reads the string; a null pointer never reaches a deleter.
struct TempFileRemover {
  void operator()(const std::string* path) const {
    ::unlink(path->c_str());
    delete path;
  }
};

std::string ReferenceFont() {
  std::string name;
  return kolm::platform::DefaultInstalledPostScriptName(name) ? name : kFallbackReferenceFont;
}

}  // namespace

// Puts the high byte first whatever the host's byte order. Callers replace kNoCharacter beforehand
// and pass nothing above U+10FFFF, since the pair arithmetic holds only up to there.
void WriteUTF16Char(uint32_t codePoint, FILE* stream, USNBlock*) {
  if ((codePoint & 0xFFFF) >= 0xFFFE) return;
  auto put = [stream](uint32_t unit) {
    std::fputc(int((unit >> 8) & 0xFF), stream);
    std::fputc(int(unit & 0xFF), stream);
  };
  if (codePoint <= 0xFFFF) {
    put(codePoint);
  } else {
    // The offset from 0x10000 has 20 bits, ten for each surrogate: U+1F600 gives 0xF600, hence
    // D83D and DE00.
    put(0xD800 + ((codePoint - 0x10000) >> 10));
    put(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
  }
}

// Scans from the start and tests for the end marker first, so the marker row is never matched as a
// block.
int32_t FindUnicodeBlockName(uint32_t codePoint) {
  for (int32_t i = 0; kUnicodeBlocks[i].first != 0xFFFF; ++i)
    if (kUnicodeBlocks[i].first <= codePoint && codePoint <= kUnicodeBlocks[i].last) return i;
  return -1;
}

void WriteDefaultJIF(TFontAnalysis& analysis, FILE* stream, USNBlock* usn) {
  // Zeroed so that an empty path means no file was made.
  KolmFSSpec file{};
  MakeComplexJIF(analysis.GetFont(), analysis.GetFontMap(), &file, usn);
  // The file is the caller's: it goes on every path out of here.
  std::unique_ptr<std::string, TempFileRemover> made(file.path[0] ? new std::string(file.path)
                                                                  : nullptr);
  if (usn->code != 0) {
    ReportUnmappedError(usn);
    return;
  }
  // The output is written beside its target and renamed over it when complete, so the text is
  // copied into its stream: the copy form of exchanging the two files, which works across file
  // systems and keeps the target's metadata.
  FILE* in = made ? std::fopen(made->c_str(), "rb") : nullptr;
  // Starts false when there is no path or the file cannot be opened, so both cases end in the same
  // file error as a failed copy.
  bool copied = in != nullptr;
  if (in) {
    char buffer[8192];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
      if (std::fwrite(buffer, 1, n, stream) != n) copied = false;
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart,
    // and it must be asked before the close.
    if (std::ferror(in)) copied = false;
    std::fclose(in);
  }
  if (!copied) {
    SetError(usn, ErrorCode::kFileIO);
    ReportError(usn);
  }
}

void WriteFontProof(TFontAnalysis& analysis, FILE* stream, USNBlock* usn) {
  TCharGlyphArray pairs = CharGlyphsWithNewGlyphs(analysis);
  std::fputs(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<plist version=\"1.0\">\n<dict>\n\t<key>Characters</key>\n\t<array>\n",
      stream);
  // Runs of characters in one block; a run is opened only when it has a character, so a font
  // without characters gets an empty array.
  bool open = false;
  int32_t block = 0;
  for (uint32_t i = 0; i < pairs.GetCount(); ++i) {
    uint32_t character = pairs.GetEntry(i).GetCharacter();
    int32_t characterBlock = FindUnicodeBlockName(character);
    // A run ends when the block changes, so blocks 0, 0, 1 give two dictionaries. Characters in no
    // block share the index -1, and a block met again later gets another dictionary.
    if (open && characterBlock != block) {
      std::fprintf(stream, "\t\t\t</array>\n\t\t\t<key>Index</key>\n\t\t\t<integer>%d</integer>\n\t\t</dict>\n",
                   block);
      open = false;
    }
    if (!open) std::fputs("\t\t<dict>\n\t\t\t<key>Characters</key>\n\t\t\t<array>\n", stream);
    open = true;
    // Updated only after the previous run is closed, because its closing text prints the old
    // index.
    block = characterBlock;
    std::string name = CharacterName(character, usn);
    if (usn->code != 0) {
      ReportError(usn);
      return;
    }
    // The name ends up inside an XML comment, where "--" is not allowed; CommentText therefore
    // runs last, on the sanitized text.
    SanitizeAttributeText(name);
    std::fprintf(stream, "\t\t\t\t<integer>%u</integer>\t<!-- %s -->\n", character,
                 CommentText(name).c_str());
  }
  // The last run has no following character to close it.
  if (open)
    std::fprintf(stream, "\t\t\t</array>\n\t\t\t<key>Index</key>\n\t\t\t<integer>%d</integer>\n\t\t</dict>\n",
                 block);
  std::fputs("\t</array>\n\t<key>Decompositions</key>\n\t<array>\n", stream);
  WriteFontProofDecompositions(analysis, stream, usn);
  if (usn->code != 0) return;
  std::fputs("\t</array>\n", stream);
  std::fprintf(stream, "\t<key>Font</key>\n\t<string>%s</string>\n",
               kolm::xml::Escaped(analysis.GetPostScriptName()).c_str());
  std::fprintf(stream,
               "\t<key>MaxUnicode</key>\n\t<integer>1114111</integer>\n"
               "\t<key>MinUnicode</key>\n\t<integer>0</integer>\n"
               "\t<key>ReferenceFont</key>\n\t<string>%s</string>\n"
               "\t<key>Size</key>\n\t<real>26</real>\n</dict>\n</plist>\n",
               kolm::xml::Escaped(ReferenceFont()).c_str());
}

void WriteFontProofDecompositions(TFontAnalysis& analysis, FILE* stream, USNBlock* usn) {
  // An error already pending leaves the stream untouched.
  if (usn->code != 0) return;
  for (uint32_t i = 0; i < analysis.CountDecompositions(); ++i) {
    TDecomposition decomposition = analysis.GetDecomposition(i);
    uint16_t glyph = decomposition.GetGlyph();
    std::fprintf(stream,
                 "\t\t<dict>\n\t\t\t<key>Composing</key>\n\t\t\t<string>%s</string>\n"
                 "\t\t\t<key>Glyph</key>\n\t\t\t<string>%s</string>\n",
                 kolm::xml::Escaped(UTF8(DecompositionCharacters(decomposition), kMaxComposingBytes)).c_str(),
                 kolm::xml::Escaped(analysis.GetGlyphName(glyph)).c_str());
    uint32_t precomposed = analysis.GetUnicodeForGlyph(glyph);
    // A glyph without a character keeps its Composing and Glyph entries but gets neither of these
    // keys.
    if (precomposed != kNoCharacter) {
      std::fprintf(stream,
                   "\t\t\t<key>Precomposed</key>\n\t\t\t<string>%s</string>\n"
                   "\t\t\t<key>Unicode</key>\n\t\t\t<integer>%u</integer>\n",
                   kolm::xml::Escaped(UTF8({precomposed}, kMaxComposingBytes)).c_str(),
                   precomposed);
    }
    std::fputs("\t\t</dict>\n", stream);
  }
}

// Writes one line per decomposition in four tab-separated columns: the composed character, its
// components joined, the components kept apart, and a label. U+00E9 made of U+0065 and U+0301 is
// labelled "U+00E9 == U+0065 U+0301".
void WriteSampleText(TFontAnalysis& analysis, FILE* stream, USNBlock* usn) {
  WriteUTF16Char(kByteOrderMark, stream, usn);
  for (uint32_t i = 0; i < analysis.CountDecompositions(); ++i) {
    TDecomposition decomposition = analysis.GetDecomposition(i);
    std::vector<uint32_t> components = DecompositionCharacters(decomposition);
    uint32_t precomposed = analysis.GetUnicodeForGlyph(decomposition.GetGlyph());
    uint32_t shown = precomposed;
    if (shown == kNoCharacter)
      shown = analysis.GetGlyphForCharacter(kReplacementCharacter) != kNoGlyph
                  ? kReplacementCharacter
                  : uint32_t('?');
    WriteUTF16Char(shown, stream, usn);
    WriteUTF16Char('\t', stream, usn);
    for (uint32_t c : components) WriteUTF16Char(c, stream, usn);
    WriteUTF16Char('\t', stream, usn);
    for (uint32_t c : components) {
      WriteUTF16Char(c, stream, usn);
      // The zero-width space separates each component from the next, unlike the column before.
      WriteUTF16Char(kZeroWidthSpace, stream, usn);
    }
    WriteUTF16Char('\t', stream, usn);
    // The full value of a supplementary character, never its low 16 bits.
    char label[32];
    if (precomposed != kNoCharacter) std::snprintf(label, sizeof label, "U+%04X ==", precomposed);
    else std::snprintf(label, sizeof label, "%d ==", int(decomposition.GetGlyph()));
    WriteUTF16Text(label, stream, usn);
    for (uint32_t c : components) {
      std::snprintf(label, sizeof label, " U+%04X", c);
      WriteUTF16Text(label, stream, usn);
    }
    WriteUTF16Char('\n', stream, usn);
  }
}

void WriteUnicodeTable(KmemHandle font, FILE* stream, USNBlock* usn) {
  WriteUTF16Char(kByteOrderMark, stream, usn);
  // The whole Unicode mapping: the rows above the BMP too.
  const uint32_t encoding = UnicodeMappingIndex(FontCmapSubtables(font));
  // Index 0 means that the font has no Unicode mapping; the stream then holds just the byte order
  // mark.
  if (encoding == 0) {
    SetError(usn, ErrorCode::kNoUnicodeEncoding);
    ReportError(usn);
    return;
  }
  uint32_t count = 0;
  uint16_t format = 0;
  // With an error already pending the framework is not called, and the check below reports that
  // error instead.
  KolmCGEntry* pairs =
      usn->code == 0 ? KolmMakeCGArrayFromFont(font, encoding, &count, &format, usn) : nullptr;
  if (usn->code != 0) {
    MapFrameworkStatus(usn);
    ReportError(usn);
    return;
  }
  // One flag per code point puts the rows in code-point order whatever the order of the pairs, and
  // folds duplicates together.
  std::vector<uint8_t> present(kCodeSpaceSize, 0);
  for (uint32_t i = 0; i < count; ++i)
    if (pairs[i].glyph != kNoGlyph && pairs[i].charCode < kCodeSpaceSize)
      present[pairs[i].charCode] = 1;
  // A separate block keeps the disposal from changing the caller's error state.
  USNBlock scratch;
  ClearUSN(&scratch);
  if (pairs) KmemDisposePtr(pairs, &scratch);
  // Steps through whole rows, so kCodeSpaceSize must be a multiple of kRowSize or the last row
  // would read past the flags. Rows without a mapped character are left out.
  for (uint32_t row = 0; row < kCodeSpaceSize; row += kRowSize) {
    bool any = false;
    for (uint32_t k = 0; k < kRowSize && !any; ++k) any = present[row + k] != 0;
    if (!any) continue;
    char label[32];
    std::snprintf(label, sizeof label, "U+%04X-U+%04X", row, row + kRowSize - 1);
    Trace("%s\n", label);
    WriteUTF16Text(label, stream, usn);
    for (uint32_t k = 0; k < kRowSize; ++k) {
      WriteUTF16Char('\t', stream, usn);
      // An unmapped position gets a space so that later characters keep their columns. A font with
      // only A to Z gives the rows U+0040-U+004F and U+0050-U+005F, the first opening with a blank
      // cell for U+0040.
      WriteUTF16Char(present[row + k] ? row + k : uint32_t(' '), stream, usn);
    }
    WriteUTF16Char('\n', stream, usn);
  }
}

}  // namespace kolminspect
