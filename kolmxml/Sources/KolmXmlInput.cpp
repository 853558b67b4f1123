// Fuse input: the temporary copy of the input, the libxml2 tree, and the typed attribute getters.
#include "KolmXmlInput.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "DocumentCheck.h"
#include "KolmHex.h"
#include "KolmTags.h"
#include "KolmXmlDiagnosticParse.h"
#include "KolmXmlErrors.h"
#include "KolmXmlSettings.h"
#include "PlatformPaths.h"
#include "SaxParser.h"
#include "TextEncodings.h"

namespace {

// Takes a fuse's XML input from gInputFile to checked attribute values. LoadXMLTree gets a path
// from CopyInputToTemporaryFile, which names a regular file where it is or makes a bounded copy of
// a stream, and parses it into a tree; StreamedInput instead feeds a SaxParser directly, with no
// copy. The getters then fetch an attribute's text from a tree element, check it and convert it. A
// status block runs through these steps: a failure is set and reported where it happens, and once
// a code is set the later reads do nothing. Callers must therefore test usn->code, since a
// returned 0 or false can also be a real value.
constexpr char kSourceFile[] = "Sources/KolmXmlInput";
// Shared by Get8BitAttribute and DecodeXMLEntities, so a text the first accepts is never too long
// for the second.
constexpr size_t kMaxAttributeBytes = 1023;

using kolmxml::ToolCode;

using kolm::xml::AttributeText;

void ShowAttribute(const char* name, const std::string& value) {
  if (gVerbose) kolmxml::PrintDiagnostic(std::string(name) + "\n" + value + "\n");
}

}  // namespace

namespace kolmxml {

// Unlike the other getters it does not test usn->code on entry, so a caller such as
// GetTagAttribute does that first. A missing attribute, a failed conversion and a text over the
// limit all give the same error, with the attribute's name as its detail.
bool Get8BitAttribute(const xmlNode* element, const char* name, std::string& value,
                      USNBlock* usn) {
  std::string text;
  if (!AttributeText(element, name, text) ||
      !kolmxml::ConvertToMacRoman(text.c_str(), kMaxAttributeBytes, value)) {
    KOLMXML_FAIL_EXTRA(usn, ToolCode::kXMLParse, name);
    ReportError(usn);
    return false;
  }
  // Shows the UTF-8 text as read, not the converted bytes in value.
  ShowAttribute(name, text);
  return true;
}

TemporaryInput& TemporaryInput::operator=(TemporaryInput&& other) noexcept {
  // Without this test a self-assignment would delete the file the object still needs.
  if (this != &other) {
    // The file held so far goes first, because its path is about to be overwritten.
    if (owned_ && !path_.empty()) ::unlink(path_.c_str());
    path_ = std::move(other.path_);
    owned_ = other.owned_;
    // An empty path marks the source as holding nothing, so its destructor cannot delete the file
    // that now belongs here.
    other.path_.clear();
  }
  return *this;
}

TemporaryInput::~TemporaryInput() {
  if (owned_ && !path_.empty()) ::unlink(path_.c_str());
}

// The limit applies to the converted bytes, not the UTF-8 ones: an "é" takes two bytes in UTF-8
// but counts as one. When only the limit fails, out still holds the whole converted text.
bool ConvertToMacRoman(const char* utf8, size_t maxBytes, std::string& out) {
  constexpr uint32_t kRomanScript = 0;
  size_t length = std::strlen(utf8);
  // The cast matters where char is signed, since bytes from 0x80 up would be negative and pass as
  // ASCII. An empty text also takes this path and succeeds.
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
    KOLMXML_FAIL_EXTRA(usn, ToolCode::kFileIO, "a copy of the input: " + std::string(std::strerror(errno)));
    ReportError(usn);
    return;
  }
  // A stream (standard input, a FIFO, a device) may never end: it is copied only up to the bound.
  const uint64_t limit = kolm::platform::StreamInputLimit();
  uint64_t copied = 0;
  char chunk[65536];
  size_t got;
  bool ok = true, tooLong = false;
  int error = 0;  // why the copy failed, where the system said
  while (ok && (got = std::fread(chunk, 1, sizeof(chunk), gInputFile)) > 0) {
    // copied never exceeds limit, so the subtraction cannot wrap, as a sum might. With a limit of
    // 100000, a first chunk of 65536 leaves 34464: a second chunk of that size passes, and one
    // byte more is refused before it is written.
    if (got > limit - copied) {
      tooLong = true;
      break;
    }
    copied += got;
    ok = std::fwrite(chunk, 1, got, out) == got;
    if (!ok) error = errno;
  }
  // fread returns 0 both at the end and on an error; only ferror tells a complete input from a
  // broken one.
  if (ok && !tooLong && std::ferror(gInputFile)) {
    ok = false;
    error = errno;
  }
  // Closing flushes the buffered bytes, so a full disk may show up only here. The call comes first
  // in the condition so that the file is closed even after a failure, whose own error is then
  // kept.
  if (std::fclose(out) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (tooLong) {
    ::unlink(path.c_str());
    FailInputTooLong(usn, limit);
  } else if (!ok) {
    KOLMXML_FAIL_EXTRA(usn, ToolCode::kFileIO,
                       "a copy of the input: " + std::string(error ? std::strerror(error) : "it could not be made"));
    ReportError(usn);
  }
}

kolmxml::TemporaryInput CopyInputToTemporaryFile(USNBlock* usn) {
  if (usn->code != 0) return {};
  KOLMXML_STEP(usn);
  int input = ::fileno(gInputFile);
  struct stat info {};
  // Only a regular file has a size to check beforehand and can be read by name from its start;
  // anything else, or a stream without a descriptor, is copied.
  if (input >= 0 && ::fstat(input, &info) == 0 && S_ISREG(info.st_mode)) {
    if (uint64_t(info.st_size) > kolm::platform::StreamInputLimit()) {
      FailInputTooLong(usn, kolm::platform::StreamInputLimit());
      return {};
    }
    // The path leads to the open descriptor, so gInputFile must stay open while it is used.
    // Passing false keeps the destructor from unlinking it.
    return kolmxml::TemporaryInput("/proc/self/fd/" + std::to_string(input), false);
  }
  std::string path;
  int descriptor = kolm::platform::MakeTempFile("kolmxml-input", path);
  if (descriptor < 0) {
    KOLMXML_FAIL_EXTRA(usn, ToolCode::kFileIO, "a copy of the input: " + std::string(std::strerror(errno)));
    ReportError(usn);
    return {};
  }
  ::close(descriptor);
  // Takes ownership before the copying starts, so the early return below deletes a partial file.
  kolmxml::TemporaryInput copy(path);
  CopyInputToFile(path, usn);
  if (usn->code != 0) return {};
  return copy;
}

kolmxml::TemporaryInput LoadXMLTree(kolmxml::XMLTree& tree, USNBlock* usn) {
  // Cleared first, so a failure before the parse cannot leave the caller with an earlier document.
  tree.reset();
  kolmxml::TemporaryInput copy = CopyInputToTemporaryFile(usn);
  // Empty means the status is already set, here or before the call, so nothing more is reported.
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

  kolm::xml::ParseFailure failure;
  tree = kolm::xml::ParseDocumentTree(document, path, gVerbose, false, failure);
  if (!tree) {
    // The diagnostic parse reads the document again, only for the report of a failure.
    std::vector<char> data;
    if (gVerbose && kolm::xml::ReadDocumentFile(path, data)) kolmxml::RunDiagnosticParse(data, path);
    kolmxml::ReportParseFailure(failure, usn);
    return {};
  }
  return copy;
}

namespace kolmxml {

StreamedInput::StreamedInput(FILE* input) : input_(input), name_("-") {
  int descriptor = ::fileno(input);
  struct stat info {};
  if (descriptor >= 0 && ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode)) {
    regular_ = true;
    size_ = uint64_t(info.st_size);
    name_ = "/proc/self/fd/" + std::to_string(descriptor);
  }
}

bool StreamedInput::Parse(kolm::xml::SaxParser& parser, USNBlock* usn) {
  if (usn->code != 0) return false;
  // Set ahead of both branches, so files and streams are parsed under the same rule.
  parser.RefuseEntityReferences();
  KOLMXML_STEP(usn);
  const uint64_t limit = kolm::platform::StreamInputLimit();
  if (gVerbose) {
    std::fprintf(stderr, "TessalyURLCreateWithFileSystemPath returned %s\n", name_.c_str());
  }
  bool parsed = false;
  if (regular_) {
    // The size was taken in the constructor, so an overlong file is refused before any of it is
    // parsed.
    if (size_ > limit) {
      FailInputTooLong(usn, limit);
      return false;
    }
    kolm::xml::DocumentFile document(name_);
    if (!document.readable()) {
      KOLMXML_FAIL(usn, ToolCode::kXMLRead);
      ReportError(usn);
      return false;
    }
    if (gVerbose) std::fputs("Generated XML data\n", stderr);
    parsed = parser.Parse(document);
    // The diagnostic parse reads the document again, only for the report of a failure.
    std::vector<char> data;
    if (!parsed && gVerbose && kolm::xml::ReadDocumentFile(name_, data)) {
      kolmxml::RunDiagnosticParse(data, name_);
    }
  } else {
    kolm::xml::BoundedStream stream(input_, limit);
    parsed = parser.Parse(stream);
    if (!parsed) {
      // A copy would have met the bound, a failed read or an empty stream before any parse.
      stream.Drain();
      // These tests come before the parse report: a malformed stream that also passes the limit is
      // reported as too long, not as a syntax error.
      if (stream.exceeded()) {
        FailInputTooLong(usn, limit);
        return false;
      }
      if (stream.failed() || stream.bytesRead() == 0) {
        KOLMXML_FAIL(usn, stream.failed() ? ToolCode::kFileIO : ToolCode::kXMLRead);
        ReportError(usn);
        return false;
      }
    }
  }
  // A refusal is considered only when the parser saw no failure of its own. If ReportRefusal has
  // nothing to report, the general parse report follows, so a failed parse never returns with no
  // report made.
  if (!parsed) {
    // A document that is well formed but that the form refuses: the refusal says what is wrong.
    if (!parser.failure().seen() && parser.check() != nullptr &&
        kolmxml::ReportRefusal(parser.check()->refusal(), usn)) {
      return false;
    }
    kolmxml::ReportParseFailure(parser.failure(), usn);
  }
  return parsed;
}

}  // namespace kolmxml

void DecodeXMLEntities(std::string& text) {
  if (text.size() > kMaxAttributeBytes) return;
  static const struct {
    const char* entity;
    char character;
  } kEntities[] = {{"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}, {"&gt;", '>'}, {"&lt;", '<'}};
  std::string decoded;
  // One pass over the source, never over the decoded output: "&amp;lt;" becomes "&lt;" and not
  // "<". An ampersand that starts none of the five entities is copied as it stands.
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
  // A missing attribute counts as false and sets no error, unlike in the number and tag getters.
  if (!AttributeText(element, name, text)) return false;
  ShowAttribute(name, text);
  static constexpr const char* kYesNo[] = {"YES", "NO"};
  const std::optional<size_t> word = kolm::values::ReadWord(text, kYesNo);
  if (!word) {
    KOLMXML_FAIL_EXTRA(usn, ToolCode::kXMLParse,
                       kolm::values::RefusedValue(kolm::xml::NodeName(element), name, text,
                                                  kolm::values::DescribeWords(kYesNo)));
    ReportError(usn);
    return false;
  }
  // The result is a position in kYesNo, so "YES" must stay first.
  return *word == 0;
}

uint32_t GetTagAttribute(const xmlNode* element, const char* name, USNBlock* usn) {
  if (usn->code != 0) return kolm::tag::unknown;
  std::string text;
  if (!kolmxml::Get8BitAttribute(element, name, text, usn)) return kolm::tag::unknown;
  DecodeXMLEntities(text);
  uint32_t tag = 0;
  for (size_t i = 0; i < 4; ++i) {
    // Packs the first four bytes, the first one highest; further bytes are ignored and missing
    // ones are zero. "cvt " gives 0x63767420, while "cvt" without its space gives 0x63767400, a
    // different tag.
    tag = (tag << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
  }
  return tag;
}

int64_t GetNumberAttribute(const xmlNode* element, const char* name,
                           const kolmxml::NumberFormat& format, USNBlock* usn) {
  if (usn->code != 0) return 0;
  std::string text;
  if (!AttributeText(element, name, text)) {
    KOLMXML_FAIL_EXTRA(usn, ToolCode::kXMLParse, name);
    ReportError(usn);
    return 0;
  }
  ShowAttribute(name, text);
  int64_t value = 0;
  if (!kolmxml::ReadNumber(text, format, value)) {
    KOLMXML_FAIL_EXTRA(usn, ToolCode::kXMLParse,
                       kolmxml::RefusedNumberText(kolm::xml::NodeName(element), name, text, format));
    ReportError(usn);
    return 0;
  }
  return value;
}

uint32_t GetHexAttribute(const xmlNode* element, const char* name, USNBlock* usn) {
  // The 64-bit result holds 0xFFFFFFFF as a positive number, so the cast keeps all 32 bits.
  return static_cast<uint32_t>(GetNumberAttribute(element, name, kolmxml::kHex32Number, usn));
}

int32_t GetLongAttributeInRange(const xmlNode* element, const char* name, int64_t minimum,
                                int64_t maximum, USNBlock* usn) {
  // The bounds must themselves fit in 32 signed bits, because the cast does not check: a maximum
  // of 4294967295 would let that value through as -1.
  return static_cast<int32_t>(GetNumberAttribute(
      element, name, {kolmxml::NumberForm::kDecimal, minimum, maximum}, usn));
}

int32_t GetLongAttribute(const xmlNode* element, const char* name, USNBlock* usn) {
  return static_cast<int32_t>(GetNumberAttribute(element, name, kolmxml::kInt32Number, usn));
}

KolmFixed GetFixedAttribute(const xmlNode* element, const char* name, USNBlock* usn) {
  // The value is in 16.16 form, where 1.5 is 98304, that is 1.5 times 65536.
  return static_cast<KolmFixed>(GetNumberAttribute(element, name, kolmxml::kFixedNumber, usn));
}
