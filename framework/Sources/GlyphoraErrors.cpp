// Status blocks: clearing, message delivery through the callbacks, domain converters and the
// framework codes' texts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "FontTableBuilder/FontTableBuilder.h"
#include "FontTableBuilder/StringList.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "LookupTables/LookupTables.h"
#include "Parser/ParserCommon.h"
#include "PlatformStrings.h"

namespace {

const char kDefaultText[] = "(An internal error in the error handling code occurred.)\n";
const char kNoListText[] = "(An xxxx error or progress string resource was not found.)\n";
constexpr size_t kStr255Text = 254;  // room for the text with its NUL behind it

std::string TypeChars(KolmFourCharCode type) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[i] = char((type >> (24 - 8 * i)) & 0xFF);
  return s;
}

// The list entry for a code of -1 .. -count, or null.
const char* EntryFor(const kolm::platform::MessageList* list, int32_t code) {
  if (!list || code >= 0 || int64_t(code) < -int64_t(list->count)) return nullptr;
  return list->texts[-code - 1];
}

void Deliver(USNMessageProc proc, intptr_t refCon, const std::string& text) {
  proc(refCon, reinterpret_cast<const unsigned char*>(text.data()), uint32_t(text.size()));
}

std::string LocationSuffix(const USNBlock* usn) {
  char buf[64 + sizeof usn->sourceFile];
  std::snprintf(buf, sizeof buf, " [File: \"%.*s\", line %d]", int(sizeof usn->sourceFile),
                usn->sourceFile, int(usn->sourceLine));
  return buf;
}

// The localized text of a framework code's key, or null for codes outside -1 .. -193.
const char* CodeText(const USNBlock* usn) {
  if (!usn || usn->code >= 0 || usn->code < -kKolmErrorCount) return nullptr;
  return kolm::platform::LocalizedString("KolmErrorStrings", gErrorStringKeys[-usn->code - 1]);
}

// The length of text cut to at most limit bytes without ending inside a UTF-8 character.
size_t Utf8Cut(std::string_view text, size_t limit) {
  size_t n = std::min(text.size(), limit);
  while (n > 0 && n < text.size() && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

// Copies text into a caller's buffer of bufferSize bytes, cut on a UTF-8 character boundary and
// always NUL-terminated inside the limit.
void CopyBounded(char* buffer, uint32_t bufferSize, const std::string& text) {
  if (!buffer || bufferSize == 0) return;
  const size_t n = Utf8Cut(text, bufferSize - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

namespace kolm {

void SetStr255(KolmStr255 field, std::string_view text) {
  const size_t n = Utf8Cut(text, kStr255Text);
  field[0] = uint8_t(n);
  if (n) std::memcpy(field + 1, text.data(), n);
  field[1 + n] = 0;
}

std::string_view Str255View(const KolmStr255 field) {
  return std::string_view(reinterpret_cast<const char*>(field + 1), field[0]);
}

uint32_t DeliverText(std::string_view text, uint32_t maxLength, char* buffer) {
  // Measured in bytes of the output encoding (UTF-8), so a text that is written always fits.
  const uint32_t length = uint32_t(text.size());
  if (buffer && length < maxLength) {
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
  }
  return length;
}

void Checkpoint(USNBlock* usn, const char* sourceFile, int line) {
  if (!usn) return;
  // Every framework call passes here, often per glyph: a plain bounded copy, no formatting.
  size_t n = strnlen(sourceFile, sizeof usn->sourceFile - 1);
  std::memcpy(usn->sourceFile, sourceFile, n);
  usn->sourceFile[n] = '\0';
  usn->sourceLine = line;
}

void Fail(USNBlock* usn, const char* sourceFile, int line, int32_t code, KolmFourCharCode domain,
          int32_t count, std::string_view extraText) {
  if (!usn) return;
  Checkpoint(usn, sourceFile, line);
  usn->code = code;
  if (!extraText.empty()) SetStr255(usn->extraText, extraText);
  GenericErrorText(domain, kKolmMessageListID, count, usn);
}

void Report(USNBlock* usn, KolmFourCharCode domain, int32_t count) {
  if (usn && usn->code != 0) GenericErrorText(domain, kKolmMessageListID, count, usn);
}

}  // namespace kolm

extern "C" {

uint32_t USNStrlen(const char* text) { return text ? uint32_t(std::strlen(text)) : 0; }

void GenericErrorText(KolmFourCharCode type, int16_t resourceID, int32_t messageCount, USNBlock* usn) {
  if (!usn || !usn->errorProc) return;
  kolm::SetStr255(usn->message, kDefaultText);
  const kolm::platform::MessageList* list = kolm::platform::FindMessageList(type, resourceID);
  if (!list) {
    std::string text = kNoListText;
    text.replace(text.find("xxxx"), 4, TypeChars(type));
    if (usn->sourceFileLength) text += LocationSuffix(usn);
    Deliver(usn->errorProc, usn->errorRefCon, text);
    return;
  }
  if (messageCount < 0 || list->count != uint32_t(messageCount)) return;
  if (const char* entry = EntryFor(list, usn->code)) kolm::SetStr255(usn->message, entry);
  if (usn->suppressType == type && usn->suppressCode == usn->code) return;
  std::string text = "  ";
  text += kolm::Str255View(usn->message);
  if (usn->extraText[0]) {
    text += ' ';
    text += kolm::Str255View(usn->extraText);
  }
  if (usn->sourceFileLength) text += LocationSuffix(usn);
  text += '\n';
  Deliver(usn->errorProc, usn->errorRefCon, text);
}

void USNReportProgress(KolmFourCharCode type, int16_t resourceID, int32_t messageCount,
                       const char* text, uint32_t length, USNBlock* usn) {
  if (!usn || !usn->progressProc) return;
  kolm::SetStr255(usn->progressText, kDefaultText);
  std::string given;
  if (text) {
    size_t n = length ? strnlen(text, length) : std::strlen(text);
    given.assign(text, n);
  }
  const kolm::platform::MessageList* list =
      type == kKolmAnyMessageType ? nullptr : kolm::platform::FindMessageList(type, resourceID);
  if (!list) {
    Deliver(usn->progressProc, usn->progressRefCon, given);
    return;
  }
  if (messageCount < 0 || list->count != uint32_t(messageCount)) return;
  if (const char* entry = EntryFor(list, usn->progressIndex)) kolm::SetStr255(usn->progressText, entry);
  std::string out = "  ";
  out += kolm::Str255View(usn->progressText);
  if (usn->extraText[0]) {
    out += ' ';
    out += kolm::Str255View(usn->extraText);
  }
  out += given;
  out += '\n';
  Deliver(usn->progressProc, usn->progressRefCon, out);
}

void KolmConvertFTBError(USNBlock* usn) {
  if (!usn || usn->code == 0 || usn->code == kFTBErrReserved || usn->code == kFTBErrNoMemory) return;
  usn->code = usn->code == kFTBErrFile ? kErrFileSystem : kErrTableBuilder;
}

void KolmConvertLKTError(USNBlock* usn) {
  if (!usn) return;
  if (usn->code == kLKTErrEmpty) usn->code = kErrEmptyLookup;
  else if (usn->code == kLKTErrBadFormat) usn->code = kErrBadLookupFormat;
}

void KolmConvertPRSError(USNBlock* usn) {
  // Indexed by -code - 1 of the tokenizer's codes kPRSErrGeneral .. kPRSErrFixedTooLarge.
  static const int32_t kMap[10] = {kErrInternal,      kErrNoMemory,       kErrNonDigit,
                                   kErrUnexpectedEnd, kErrUnexpectedToken, kErrTokenTooLong,
                                   kErrStringTooLong, kErrFileSystem,     kErrNonDigitInFixed,
                                   kErrFixedOutOfRange};
  if (!usn || usn->code > kPRSErrGeneral || usn->code < kPRSErrFixedTooLarge) return;
  usn->code = kMap[-usn->code - 1];
}

void KolmConvertStringListError(USNBlock* usn) {
  // Each string-list code becomes the framework code one lower, as the interface has always had
  // it; the table builder's code stays.
  if (!usn || usn->code == 0 || usn->code == kStringListErrFTB) return;
  if (usn->code == kStringListErrBadIndex) usn->code = kErrFileSystem;
  else if (usn->code == kStringListErrNoMemory) usn->code = kErrCmapIndexTooLarge;
  else usn->code = kErrStringList;
}

int32_t KolmConvertErrorToOSStatus(const USNBlock* usn) {
  return (!usn || usn->code == 0) ? 0 : kErrBadParameter;  // the platform's parameter error
}

int32_t KolmGenerateErrorText(char* buffer, uint32_t bufferSize, const USNBlock* usn) {
  if (buffer && bufferSize) buffer[0] = '\0';
  const char* key = CodeText(usn);
  if (!key || key[0] == ')') return 0;  // a text beginning with ')' means "no message"
  std::string text = key;
  if (usn->extraText[0]) {
    text += '\t';
    text += kolm::Str255View(usn->extraText);
    text += '\n';
  }
  if (usn->sourceFile[0]) {
    char line[64 + sizeof usn->sourceFile];
    std::snprintf(line, sizeof line, "\tSource file %.*s, line %d\n", int(sizeof usn->sourceFile),
                  usn->sourceFile, int(usn->sourceLine));
    text += line;
  }
  CopyBounded(buffer, bufferSize, text);
  return int32_t(text.size());
}

uint32_t KolmErrorCodeToString(uint32_t bufferSize, char* buffer, const USNBlock* usn) {
  if (buffer && bufferSize) buffer[0] = '\0';
  const char* text = CodeText(usn);
  return text ? kolm::DeliverText(text, bufferSize, buffer) : 0;
}

}  // extern "C"
