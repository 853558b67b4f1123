// The legacy enabler utilities: abort checks, short strings, block fills, name lookup in a string
// list, the string pile, resource files and the 'mort'/'prop' resource writer, the save-file
// wrapper and the log-message writer. Event, keyboard, mouse and dialog services do not exist for
// a library here; those routines give the answers that stand for "not available".
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "KolmCheckpoint.h"
#include "KolmCompilers.h"
#include "KolmFont.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "PlatformStrings.h"
#include "ResourceFork.h"

// Holds small helpers that mostly report trouble by setting a code in the caller's USNBlock
// through Fail, while lookups answer -1 or null. ProgramString supplies the fixed texts for both
// the pile and the log. The resource routines share one piece of global state, the current
// resource file: CreateOpenResFile opens or creates a file and makes it current, and
// WriteItl5SpecificTable writes to whichever file is current. WriteItl5Tables runs that sequence
// for 'mort' and then 'prop', closes the file and puts the earlier current file back.
KOLM_SOURCE_FILE("UtilityLibs/EnableMultiScriptFont/LegacyUtilities");

namespace {

namespace platform = kolm::platform;

// The platform's parameter error, which stands for a missing dialog service.
constexpr int32_t kNoDialogService = -50;

// The running program's string lists.
constexpr int16_t kLogMessagesID = 131;
constexpr int16_t kPileStringsID = 132;
// Log messages sent without the two-blank indent; those of kDoubleSpaced get a second line end.
constexpr int16_t kUnindented[] = {1, 2, 15};
constexpr int16_t kDoubleSpaced[] = {2, 15};

// The largest length the leading count byte of a KolmStr255 can hold.
constexpr size_t kMaxShortString = 255;

// Fails without a message: the enabler's domain has no message list.
void Fail(USNBlock* usn, int32_t code) {
  if (!usn) return;
  KOLM_CHECKPOINT(usn);
  // Replaces whatever code the block already held, so a caller that wants to keep an earlier error
  // has to test for it first.
  usn->code = code;
}

// Indexes count from 1: index 1 gives texts[0], while 0, a negative index or one past the count
// gives null. The test for less than 1 comes before the unsigned cast, which would turn a negative
// index into a huge one.
const char* ProgramString(int16_t listID, int index) {
  const platform::MessageList* list = platform::FindMessageList(kolm::tag::STR_, listID);
  if (!list || index < 1 || uint32_t(index) > list->count) return nullptr;
  return list->texts[index - 1];
}

// Legacy Roman letters with a diacritic, and their base letters.
constexpr char kAccented[] =
    "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"
    "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F"
    "\xCB\xCC\xCD\xD8\xD9\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF\xF1\xF2\xF3\xF4";
constexpr char kBases[] =
    "AACENOUaaaaaaceeeeiiiinooooouuuu"
    "AAOyYAEAEEIIIIOOOUUU";
// WithoutDiacritic uses a position found in kAccented as an index into kBases, so the two must
// stay the same length and in the same order.
static_assert(sizeof kAccented == sizeof kBases);

// Maps through the parallel tables: 0x8E stands at position 14 of kAccented, and kBases[14] is
// 'e'. The 0x80 test also keeps out a zero byte, for which strchr would return the terminator.
// Bytes not in the table come back unchanged.
uint8_t WithoutDiacritic(uint8_t c) {
  const char* at = std::strchr(kAccented, char(c));
  return c >= 0x80 && at ? uint8_t(kBases[at - kAccented]) : c;
}

// Both inputs must have at least length bytes. Case still counts, since only diacritics are
// folded.
bool SameIgnoringDiacritics(const uint8_t* a, const uint8_t* b, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (WithoutDiacritic(a[i]) != WithoutDiacritic(b[i])) return false;
  return true;
}

bool Contains(const int16_t* first, const int16_t* last, int16_t value) {
  return std::find(first, last, value) != last;
}

// Calls errorProc without testing it, so the caller must have made sure that it is set.
void Send(USNBlock* usn, const char* text, size_t length) {
  usn->errorProc(usn->errorRefCon, reinterpret_cast<const unsigned char*>(text), uint32_t(length));
}

}  // namespace

extern "C" {

uint8_t AbortRequested(USNBlock*) { return 0; }

void AbortCheck(USNBlock* usn) {
  if (usn && usn->code != kEMFErrUserCancelled && AbortRequested(usn))
    Fail(usn, kEMFErrUserCancelled);
}

uint8_t IsCommandPeriod(const KolmEventRecord*, USNBlock*) { return 0; }

uint8_t IsTrapAvailable(uint16_t) { return 0; }

void WaitForMouseClick(void) {}

void CatStr255(KolmStr255 first, const KolmStr255 second, USNBlock*) {
  if (!first || !second) return;
  const size_t have = first[0];
  // Cuts the added text to the room left: with 250 characters present and 10 to add, 5 are copied
  // and the length becomes 255.
  const size_t add = std::min<size_t>(second[0], kMaxShortString - have);
  // The ranges overlap when a string is appended to itself, which memmove allows.
  std::memmove(first + 1 + have, second + 1, add);
  first[0] = uint8_t(have + add);
}

void FillBlockWithCharConstant(void* block, uint8_t value, uint32_t count, uint32_t stride,
                               USNBlock* usn) {
  KolmFillBlockWithCharConstant(block, value, count, stride, usn);
}

void FillBlockWithShortConstant(void* block, int16_t value, uint32_t count, uint32_t stride,
                                USNBlock* usn) {
  // The cast keeps the bit pattern, so -1 fills with 0xFFFF and one unsigned filler serves both
  // signed and unsigned callers.
  KolmFillBlockWithShortConstant(block, uint16_t(value), count, stride, usn);
}

void FillBlockWithUnsignedShortConstant(void* block, uint16_t value, uint32_t count,
                                        uint32_t stride, USNBlock* usn) {
  KolmFillBlockWithShortConstant(block, value, count, stride, usn);
}

void FillBlockWithLongConstant(void* block, uint32_t value, uint32_t count, uint32_t stride,
                               USNBlock* usn) {
  KolmFillBlockWithLongConstant(block, value, count, stride, usn);
}

// Walks a list made of a 16-bit count followed by strings that each start with a length byte. The
// result is the zero-based position of the first match, or -1 for null input, no match or a list
// that ends before its count is reached.
int32_t PSNameToVirtual(const KolmStr255 name, KmemHandle list, USNBlock*) {
  if (!name || !list || !*list) return -1;
  kolm::ScratchUSN probe;
  const kolm::ByteView strings(*list, KmemGetHandleSize(list, &probe));
  uint16_t count = 0;
  if (!strings.U16(0, count)) return -1;
  size_t at = 2;
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t length = 0;
    kolm::ByteView text;
    if (!strings.U8(at, length) || !strings.Sub(at + 1, length, text)) return -1;
    // Lengths are compared first, so the byte comparison stays within both strings.
    if (length == name[0] && SameIgnoringDiacritics(text.data(), name + 1, length)) return i;
    // Steps over the length byte and the text: a 5-character name at offset 2 puts the next one at
    // 8.
    at += 1 + size_t(length);
  }
  return -1;
}

// Appends a program string with its terminator and returns its place inside the pile, which the
// caller owns. On failure neither the pile nor usedLength changes.
char* AddStringToPile(char* pile, uint32_t pileCapacity, uint32_t* usedLength, uint16_t index,
                      USNBlock* usn) {
  if (!pile || !usedLength) return nullptr;
  const char* text = ProgramString(kPileStringsID, index);
  if (!text) {
    Fail(usn, kEMFErrMissingResource);
    return nullptr;
  }
  const size_t length = std::strlen(text);
  // The first test keeps the subtraction from wrapping. With capacity 10 and 6 used, 4 bytes
  // remain, so a 3-character text just fits with its terminator.
  if (*usedLength > pileCapacity || length + 1 > pileCapacity - *usedLength) {
    Fail(usn, kEMFErrFile);
    return nullptr;
  }
  char* at = pile + *usedLength;
  std::memcpy(at, text, length + 1);
  *usedLength += uint32_t(length + 1);
  return at;
}

// Returns the reference number of the opened file, now the current one, or 0 after setting an
// error.
int16_t CreateOpenResFile(const KolmFSSpec* file, USNBlock* usn) {
  if (!file) {
    Fail(usn, kEMFErrFile);
    return 0;
  }
  const std::string path = file->path;
  int16_t refNum = 0;
  platform::ForkStatus status = platform::ResourceFile::Open(
      path, platform::ForkPlace::kSidecar, platform::ResourcePermission::kReadWrite, refNum);
  bool created = false;
  if (status == platform::ForkStatus::kNoFile || status == platform::ForkStatus::kNoFork) {
    // A new file becomes a resource file of the resource editor; a file without a fork is only
    // given an empty one.
    created = status == platform::ForkStatus::kNoFile;
    // Each later step runs only if the one before succeeded, so status ends up holding the first
    // failure.
    status = platform::ResourceFile::CreateEmpty(path, platform::ForkPlace::kSidecar);
    if (status == platform::ForkStatus::kOk && created)
      status = platform::WriteFileTypeCreator(path, {kolm::tag::rsrc, kolm::tag::Kred});
    if (status == platform::ForkStatus::kOk)
      status = platform::ResourceFile::Open(path, platform::ForkPlace::kSidecar,
                                            platform::ResourcePermission::kReadWrite, refNum);
  }
  if (status != platform::ForkStatus::kOk) {
    // Removes only a file this call made; one that existed without a fork is left in place.
    if (created) platform::RemoveFileAndSidecar(path);
    Fail(usn, kEMFErrFile);
    return 0;
  }
  platform::UseResourceFile(refNum);
  return refNum;
}

void WriteItl5SpecificTable(KmemHandle font, int16_t resourceID, KolmFourCharCode tag,
                            const KolmStr255 name, USNBlock* usn) {
  kolm::ScratchUSN local;
  if (!usn) usn = &local;
  platform::ResourceFile* file = platform::ResourceFile::Find(platform::CurrentResourceFile());
  if (!file) return Fail(usn, kEMFErrMissingResource);
  // An existing resource of the same type and ID is removed so that the new one takes its place.
  if (platform::Resource* old = file->Get(tag, resourceID)) {
    if (file->Remove(old) != platform::ForkStatus::kOk)
      return Fail(usn, kEMFErrMissingResource);
  }
  // The read gets its own block, so a table that can't be fetched is reported as kEMFErrFile and
  // not with the reader's code.
  kolm::ScratchUSN read;
  uint32_t length = 0;
  KmemPtr table = KolmGetFontTablePtr(font, tag, &length, &read);
  if (!table) return Fail(usn, kEMFErrFile);
  std::vector<uint8_t> data(table, table + length);
  KmemDisposePtr(table, &read);
  const std::string resourceName =
      name ? std::string(reinterpret_cast<const char*>(name + 1), name[0]) : std::string();
  if (file->Add(tag, resourceID, name ? &resourceName : nullptr, std::move(data)) !=
      platform::ForkStatus::kOk)
    Fail(usn, kEMFErrFile);
}

void WriteItl5Tables(KmemHandle font, const KolmFSSpec* file, int16_t resourceID, USNBlock* usn) {
  kolm::ScratchUSN local;
  // The local block lets the steps below see a failure even when the caller passes none.
  if (!usn) usn = &local;
  // Must be read before CreateOpenResFile, which changes the current file.
  const int16_t previous = platform::CurrentResourceFile();
  const int16_t refNum = CreateOpenResFile(file, usn);
  if (!refNum) return;
  static const KolmStr255 kMortName = "\x04Mort";
  static const KolmStr255 kPropName = "\x04Prop";
  WriteItl5SpecificTable(font, resourceID, kolm::tag::mort, kMortName, usn);
  if (!KOLM_FAILED(usn)) WriteItl5SpecificTable(font, resourceID, kolm::tag::prop, kPropName, usn);
  // After a failed table the file is closed with write false, and the close status is then ignored
  // so that the first error survives.
  const bool write = !KOLM_FAILED(usn);
  const platform::ForkStatus closed = platform::ResourceFile::Close(refNum, write);
  platform::UseResourceFile(previous);
  if (write && closed != platform::ForkStatus::kOk) Fail(usn, kEMFErrFile);
}

int32_t SmartPutFile(int16_t, int16_t, void*, KolmFourCharCode, KolmFSSpec*) {
  return kNoDialogService;
}

void SmartPutFileEventProc(int32_t, void*, void*) {}

// Sends the message in pieces through errorProc: indent, message, optional length-prefixed text,
// line end. Number 2 gets no indent and two line ends; number 3 gets the indent and one. An
// unknown number sends nothing.
void LogMessage(int16_t number, const unsigned char* text, USNBlock* usn) {
  if (!usn || !usn->errorProc) return;
  const char* message = ProgramString(kLogMessagesID, number);
  if (!message) return;
  if (!Contains(std::begin(kUnindented), std::end(kUnindented), number)) Send(usn, "  ", 2);
  Send(usn, message, std::strlen(message));
  if (text && text[0]) Send(usn, reinterpret_cast<const char*>(text + 1), text[0]);
  Send(usn, "\n", 1);
  if (Contains(std::begin(kDoubleSpaced), std::end(kDoubleSpaced), number)) Send(usn, "\n", 1);
}

}  // extern "C"
