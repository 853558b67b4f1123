// Fuse input: the temporary copy of the input, the libxml2 tree, and the typed attribute getters.
#include "KolmXmlInput.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "KolmHex.h"
#include "KolmTags.h"
#include "KolmXmlDiagnosticParse.h"
#include "KolmXmlErrors.h"
#include "KolmXmlSettings.h"
#include "PlatformPaths.h"
#include "SaxParser.h"
#include "TextEncodings.h"

namespace {

constexpr char kSourceFile[] = "Sources/KolmXmlInput";
constexpr size_t kMaxAttributeBytes = 1023;

using kolmxml::ToolCode;

using kolm::xml::AttributeText;

void ShowAttribute(const char* name, const std::string& value) {
  if (gVerbose) std::fprintf(stderr, "%s\n%s\n", name, value.c_str());
}

}  // namespace

namespace kolmxml {

bool Get8BitAttribute(const xmlNode* element, const char* name, std::string& value,
                      USNBlock* usn) {
  std::string text;
  if (!AttributeText(element, name, text) ||
      !kolmxml::ConvertToMacRoman(text.c_str(), kMaxAttributeBytes, value)) {
    KOLMXML_FAIL_EXTRA(usn, ToolCode::kXMLParse, name);
    ReportError(usn);
    return false;
  }
  ShowAttribute(name, text);
  return true;
}

TemporaryInput& TemporaryInput::operator=(TemporaryInput&& other) noexcept {
  if (this != &other) {
    if (owned_ && !path_.empty()) ::unlink(path_.c_str());
    path_ = std::move(other.path_);
    owned_ = other.owned_;
    other.path_.clear();
  }
  return *this;
}

TemporaryInput::~TemporaryInput() {
  if (owned_ && !path_.empty()) ::unlink(path_.c_str());
}

bool ConvertToMacRoman(const char* utf8, size_t maxBytes, std::string& out) {
  constexpr uint32_t kRomanScript = 0;
  size_t length = std::strlen(utf8);
  if (std::all_of(utf8, utf8 + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out.assign(utf8, length);  // ASCII reads the same in both
    return out.size() <= maxBytes;
  }
  std::u16string units;
  if (!kolm::platform::UTF8ToUTF16(utf8, length, units) ||
      !kolm::platform::UTF16ToMacScript(kRomanScript, units.data(), units.size(), out)) {
    out.clear();
    return false;
  }
  return out.size() <= maxBytes;
}

uint32_t ParseHexText(const char* text) {
  static const char* const kPrefixes[] = {"0x", "0X", "U+", "u+", "\\u", "\\U", "$"};
  const char* p = text;
  for (const char* prefix : kPrefixes) {
    size_t length = std::strlen(prefix);
    if (std::strncmp(p, prefix, length) == 0) p += length;
  }
  uint32_t value = 0;
  for (int digit; (digit = kolm::hex::DigitValue(*p)) >= 0; ++p) {
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  return value;
}

bool ParseLongText(const char* text, int64_t& value) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t magnitude = 0;
  bool overflow = false;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > (int64_t{1} << 32)) {
      overflow = true;
      magnitude = int64_t{1} << 32;
    }
  }
  value = negative ? -magnitude : magnitude;
  return !overflow && value >= std::numeric_limits<int32_t>::min() &&
         value <= std::numeric_limits<int32_t>::max();
}

KolmFixed ParseFixedText(const char* text) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*p)) && *p != '.') return 0;
  double number = 0;
  auto [end, error] = std::from_chars(p, p + std::strlen(p), number, std::chars_format::general);
  if (error == std::errc::invalid_argument || std::isnan(number)) return 0;
  if (error == std::errc::result_out_of_range) number = std::numeric_limits<double>::max();
  double scaled = std::round((negative ? -number : number) * 65536.0);
  if (scaled >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (scaled <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<KolmFixed>(scaled);
}

}  // namespace kolmxml

namespace {

void FailInputTooLong(USNBlock* usn, uint64_t limit) {
  KOLMXML_FAIL_EXTRA(usn, ToolCode::kFileIO,
                     "the input is longer than " + std::to_string(limit) +
                         " bytes, the most that is read; nothing was fused");
  ReportError(usn);
}

}  // namespace

void CopyInputToFile(const std::string& path, USNBlock* usn) {
  if (usn->code != 0) return;
  KOLMXML_STEP(usn);
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    KOLMXML_FAIL(usn, ToolCode::kFileIO);
    ReportError(usn);
    return;
  }
  // A stream (standard input, a FIFO, a device) may never end: it is copied only up to the bound.
  const uint64_t limit = kolm::platform::StreamInputLimit();
  uint64_t copied = 0;
  char chunk[65536];
  size_t got;
  bool ok = true, tooLong = false;
  while (ok && (got = std::fread(chunk, 1, sizeof(chunk), gInputFile)) > 0) {
    if (got > limit - copied) {
      tooLong = true;
      break;
    }
    copied += got;
    ok = std::fwrite(chunk, 1, got, out) == got;
  }
  ok = ok && !tooLong && !std::ferror(gInputFile);
  if (std::fclose(out) != 0) ok = false;
  if (tooLong) {
    ::unlink(path.c_str());
    FailInputTooLong(usn, limit);
  } else if (!ok) {
    KOLMXML_FAIL(usn, ToolCode::kFileIO);
    ReportError(usn);
  }
}

kolmxml::TemporaryInput CopyInputToTemporaryFile(USNBlock* usn) {
  if (usn->code != 0) return {};
  KOLMXML_STEP(usn);
  int input = ::fileno(gInputFile);
  struct stat info {};
  if (input >= 0 && ::fstat(input, &info) == 0 && S_ISREG(info.st_mode)) {
    if (uint64_t(info.st_size) > kolm::platform::StreamInputLimit()) {
      FailInputTooLong(usn, kolm::platform::StreamInputLimit());
      return {};
    }
    return kolmxml::TemporaryInput("/proc/self/fd/" + std::to_string(input), false);
  }
  std::string path;
  int descriptor = kolm::platform::MakeTempFile("kolmxml-input", path);
  if (descriptor < 0) {
    KOLMXML_FAIL(usn, ToolCode::kFileIO);
    ReportError(usn);
    return {};
  }
  ::close(descriptor);
  kolmxml::TemporaryInput copy(path);
  CopyInputToFile(path, usn);
  if (usn->code != 0) return {};
  return copy;
}

kolmxml::TemporaryInput LoadXMLTree(kolmxml::XMLTree& tree, USNBlock* usn) {
  tree.reset();
  kolmxml::TemporaryInput copy = CopyInputToTemporaryFile(usn);
  if (copy.empty()) return {};
  const std::string& path = copy.path();
  if (gVerbose) std::fprintf(stderr, "TessalyURLCreateWithFileSystemPath returned %s\n", path.c_str());

  kolm::xml::DocumentFile document(path);
  if (!document.readable()) {
    KOLMXML_FAIL(usn, ToolCode::kXMLRead);
    ReportError(usn);
    return {};
  }
  if (gVerbose) std::fputs("Generated XML data\n", stderr);

  tree = kolm::xml::ParseTree(document, path, gVerbose);
  if (!tree) {
    // The diagnostic parse reads the document again, only for the report of a failure.
    std::vector<char> data;
    if (gVerbose && kolm::xml::ReadDocumentFile(path, data)) kolmxml::RunDiagnosticParse(data, path);
    KOLMXML_FAIL(usn, ToolCode::kParserFailed);
    ReportError(usn);
    return {};
  }
  return copy;
}

void DecodeXMLEntities(std::string& text) {
  if (text.size() > kMaxAttributeBytes) return;
  static const struct {
    const char* entity;
    char character;
  } kEntities[] = {{"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}, {"&gt;", '>'}, {"&lt;", '<'}};
  std::string decoded;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& entry : kEntities) {
        size_t length = std::strlen(entry.entity);
        if (text.compare(i, length, entry.entity) == 0) {
          decoded.push_back(entry.character);
          i += length;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) decoded.push_back(text[i++]);
  }
  text = std::move(decoded);
}

bool GetBooleanAttribute(const xmlNode* element, const char* name, USNBlock* usn) {
  if (usn->code != 0) return false;
  std::string text;
  if (!AttributeText(element, name, text)) return false;
  ShowAttribute(name, text);
  return strcasecmp(text.c_str(), "yes") == 0;
}

uint32_t GetTagAttribute(const xmlNode* element, const char* name, USNBlock* usn) {
  if (usn->code != 0) return kolm::tag::unknown;
  std::string text;
  if (!kolmxml::Get8BitAttribute(element, name, text, usn)) return kolm::tag::unknown;
  DecodeXMLEntities(text);
  uint32_t tag = 0;
  for (size_t i = 0; i < 4; ++i) {
    tag = (tag << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
  }
  return tag;
}

uint32_t GetHexAttribute(const xmlNode* element, const char* name, USNBlock* usn) {
  if (usn->code != 0) return 0;
  std::string text;
  if (!kolmxml::Get8BitAttribute(element, name, text, usn)) return 0;
  return kolmxml::ParseHexText(text.c_str());
}

int32_t GetLongAttributeInRange(const xmlNode* element, const char* name, int64_t minimum,
                                int64_t maximum, USNBlock* usn) {
  if (usn->code != 0) return 0;
  std::string text;
  if (!kolmxml::Get8BitAttribute(element, name, text, usn)) return 0;
  int64_t value = 0;
  if (!kolmxml::ParseLongText(text.c_str(), value) || value < minimum || value > maximum) {
    // A value its field cannot hold is refused rather than cut to its low bits.
    KOLMXML_FAIL_EXTRA(usn, ToolCode::kXMLParse, std::string(name) + "=\"" + text + "\"");
    ReportError(usn);
    return 0;
  }
  return static_cast<int32_t>(value);
}

int32_t GetLongAttribute(const xmlNode* element, const char* name, USNBlock* usn) {
  return GetLongAttributeInRange(element, name, std::numeric_limits<int32_t>::min(),
                                 std::numeric_limits<int32_t>::max(), usn);
}

KolmFixed GetFixedAttribute(const xmlNode* element, const char* name, USNBlock* usn) {
  if (usn->code != 0) return 0;
  std::string text;
  if (!kolmxml::Get8BitAttribute(element, name, text, usn)) return 0;
  return kolmxml::ParseFixedText(text.c_str());
}
