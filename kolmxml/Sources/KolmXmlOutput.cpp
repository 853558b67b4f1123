// The document frame every dump shares and the routines through which dumps write text.
#include "KolmXmlOutput.h"

#include <cstring>
#include <ctime>
#include <string>

#include "Kolm.h"
#include "KolmXmlSettings.h"
#include "TextEncodings.h"

namespace {

// Writes XML text to a stream, either byte for byte as UTF-8 or converted to UTF-16BE. WriteText
// makes that choice from gDocumentIsUTF16 and feeds the single shared gEncoder, while the
// byte-order mark and OutputBuffer go straight to WriteRaw. OutputXMLDeclaration has to run before
// other text, because it sets the encoding and clears what the encoder still holds. Escaping rests
// on EntityFor alone, so the stream routines and the string-building ones in kolmxml treat a
// character alike.
constexpr const char* kToolVersion = "1.1d1e32";
constexpr int32_t kWriteFailed = -4;

bool gDocumentIsUTF16 = false;
// True only while OutputFilteredString runs, so a verbose run traces the pieces of filtered text
// but not the plain markup.
bool gTraceOutputStrings = false;

// Turns UTF-8 into UTF-16BE; a sequence split over several writes is held until it is whole.
class UTF16Encoder {
 public:
  void Reset() { pendingLength_ = pendingNeeded_ = 0; }

  // Appends the units of text to out.
  void Encode(const char* text, size_t length, std::string& out) {
    for (size_t i = 0; i < length; ++i) Feed(static_cast<unsigned char>(text[i]), out);
  }

 private:
  void Feed(unsigned char byte, std::string& out) {
    // Each continuation byte adds six bits: E2 82 AC starts with 0x02, grows to 0x82 and then to
    // 0x20AC, which is emitted once the third byte is counted.
    if (pendingNeeded_ > 0) {
      if ((byte & 0xC0) == 0x80) {
        codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
        if (++pendingLength_ == pendingNeeded_) {
          pendingNeeded_ = 0;
          EmitCodePoint(codePoint_, out);
        }
        return;
      }
      // The unfinished sequence becomes one U+FFFD, and the byte that broke it is then handled
      // below as a new start, so an 'A' after a lone E2 is kept.
      pendingNeeded_ = 0;
      EmitCodePoint(kReplacement, out);  // a broken sequence
    }
    // Stray continuation bytes, C0, C1 and F5 to FF cannot start a sequence and end in the last
    // branch, one U+FFFD each.
    if (byte < 0x80) {
      EmitCodePoint(byte, out);
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      Start(byte & 0x1F, 2);
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      Start(byte & 0x0F, 3);
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      Start(byte & 0x07, 4);
    } else {
      EmitCodePoint(kReplacement, out);
    }
  }

  void Start(uint32_t bits, int needed) {
    codePoint_ = bits;
    pendingLength_ = 1;
    pendingNeeded_ = needed;
  }

  static void EmitUnit(uint32_t unit, std::string& out) {
    out.push_back(static_cast<char>(unit >> 8));
    out.push_back(static_cast<char>(unit & 0xFF));
  }

  static void EmitCodePoint(uint32_t cp, std::string& out) {
    // The bit assembly can produce values UTF-16 cannot carry: ED A0 80 gives 0xD800 and F4 90 80
    // 80 gives 0x110000.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper ten bits 0x3D give D83D and whose lower ten bits 0x200
      // give DE00.
      cp -= 0x10000;
      EmitUnit(0xD800 | (cp >> 10), out);
      EmitUnit(0xDC00 | (cp & 0x3FF), out);
    } else {
      EmitUnit(cp, out);
    }
  }

  static constexpr uint32_t kReplacement = 0xFFFD;
  uint32_t codePoint_ = 0;
  int pendingLength_ = 0;
  int pendingNeeded_ = 0;
};

// Shared by all writes because OutputFilteredChar passes one byte at a time, so a multi-byte
// character arrives over several calls.
UTF16Encoder gEncoder;

int32_t WriteRaw(FILE* stream, const void* bytes, size_t length) {
  // Nothing to write counts as success; this happens when the encoder holds back an incomplete
  // sequence.
  if (length == 0) return 0;
  return std::fwrite(bytes, 1, length, stream) == length ? 0 : kWriteFailed;
}

// Writes text in the document encoding.
int32_t WriteText(FILE* stream, const char* text, size_t length) {
  if (!gDocumentIsUTF16) return WriteRaw(stream, text, length);
  std::string units;
  gEncoder.Encode(text, length, units);
  return WriteRaw(stream, units.data(), units.size());
}

const char* EntityFor(char character) {
  switch (character) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    // Font data may hold control characters: the three XML allows go as references (so they
    // survive attribute normalisation), the rest, which no XML 1.0 document may hold, as U+FFFD.
    case '\t': return "&#x9;";
    case '\n': return "&#xA;";
    case '\r': return "&#xD;";
    // The test for a positive value lets the bytes of multi-byte characters through where char is
    // signed.
    default: return (character > 0 && character < 0x20) ? "\xEF\xBF\xBD" : nullptr;
  }
}

}  // namespace

int32_t OutputXMLDeclaration(bool utf16) {
  gDocumentIsUTF16 = utf16;
  gEncoder.Reset();
  if (utf16) {
    static const unsigned char kByteOrderMark[2] = {0xFE, 0xFF};
    // Written raw, since WriteText would take FE and FF for broken UTF-8.
    if (WriteRaw(gOutputFile, kByteOrderMark, 2) != 0) return kWriteFailed;
    return OutputASCIIString("<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\" ?>\n");
  }
  return OutputASCIIString("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n");
}

int32_t OutputASCIIString(const char* text) {
  if (gVerbose && gTraceOutputStrings) {
    std::fprintf(stderr, "Executing OutputASCIIString( \"%s\" )\n", text);
  }
  return WriteText(gOutputFile, text, std::strlen(text));
}

int32_t OutputFilteredChar(char character) {
  const char* entity = EntityFor(character);
  if (entity != nullptr) return OutputASCIIString(entity);
  char single[2] = {character, '\0'};
  return OutputASCIIString(single);
}

int32_t OutputFilteredString(const char* text) {
  if (gVerbose) std::fprintf(stderr, "Executing OutputFilteredString( \"%s\" )\n", text);
  gTraceOutputStrings = true;
  int32_t result = 0;
  for (const char* p = text; *p != '\0' && result == 0; ++p) result = OutputFilteredChar(*p);
  gTraceOutputStrings = false;
  return result;
}

int32_t OutputBuffer(uint32_t byteCount, const void* bytes) {
  return WriteRaw(gOutputFile, bytes, byteCount);
}

void OutputHeaderComment(FILE* stream) {
  std::time_t now = std::time(nullptr);
  // Stays empty if the local time cannot be had; otherwise it brings its own newline, and the one
  // added below makes a blank line.
  char date[64] = "";
  std::tm local{};
  if (localtime_r(&now, &local) != nullptr) {
    std::strftime(date, sizeof(date), "%a %b %e %H:%M:%S %Y\n", &local);  // the ctime form
  }
  std::string pieces[4] = {
      "<!--\n\n\tData generated ",
      std::string("\t") + date + "\n",
      "\tGenerated by " + gProgramName + ", version " + kToolVersion + "\n\t" + KolmVersion() +
          "\n",
      "-->\n\n",
  };
  // A broken stream is found by the dump's next write.
  for (const std::string& piece : pieces) WriteText(stream, piece.data(), piece.size());
}

const char* GetToolVersion() { return kToolVersion; }

namespace kolmxml {

void AppendEscapedText(std::string_view text, std::string& out) {
  for (char c : text) {
    if (const char* entity = EntityFor(c)) out += entity;
    else out.push_back(c);
  }
}

std::string EscapedText(std::string_view text) {
  std::string out;
  AppendEscapedText(text, out);
  return out;
}

std::string MacRomanToUTF8(std::string_view bytes) {
  bool ascii = true;
  for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // ASCII bytes mean the same in Macintosh Roman and UTF-8; others change, as 8E (e acute) becomes
  // C3 A9.
  if (ascii) return std::string(bytes);  // the common case: no conversion needed
  std::u16string units;
  std::string utf8;
  if (!kolm::platform::MacScriptToUTF16(0, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                        units) ||
      !kolm::platform::UTF16ToUTF8(units.data(), units.size(), utf8)) {
    return std::string(bytes);
  }
  return utf8;
}


int32_t OutputLines(const char* const* lines) {
  for (; *lines != nullptr; ++lines) {
    if (OutputASCIIString(*lines) != 0) return kWriteFailed;
  }
  return 0;
}

}  // namespace kolmxml
