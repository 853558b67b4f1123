// Installed fonts: font objects over an installed font (font-manager fonts and system font
// objects, both named by the stable ID of the platform layer) and the font lists of an ID or of
// a family's plain members.
#include <fcntl.h>
#include <unistd.h>

#include "GlyphoraAccessInternal.h"
#include "GlyphoraListsInternal.h"
#include "InstalledFonts.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "PlatformFiles.h"

KOLM_SOURCE_FILE("Sources/GlyphoraInstalledFonts");

namespace kolm::lists {
namespace {

// Where the face's offset table starts: 0 in a single font, the header's entry in a collection.
bool OffsetTableStart(int fd, uint32_t face, uint64_t& start) {
  uint8_t header[12];
  if (!platform::PReadExact(fd, header, sizeof header, 0)) return false;
  if (LoadU32(header) != kolm::tag::ttcf) {
    start = 0;
    return face == 0;
  }
  if (face >= LoadU32(header + 8)) return false;
  uint8_t entry[4];
  if (!platform::PReadExact(fd, entry, sizeof entry, 12 + 4 * uint64_t(face))) return false;
  start = LoadU32(entry);
  return true;
}

// Opens the installed font's file and makes a read-only font of the given kind over its face;
// a font that cannot be found or read gives failure.
KmemHandle NewInstalledFont(uint32_t id, uint32_t kind, int32_t failure, USNBlock* usn) {
  platform::InstalledFont installed;
  if (!platform::FindInstalledFont(id, installed)) {
    KOLM_FAIL(usn, failure);
    return nullptr;
  }
  int fd = open(installed.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd == 0) {  // 0 means "no file" in the font record
    int other = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    close(fd);
    fd = other;
  }
  uint64_t start = 0;
  if (fd < 0 || !OffsetTableStart(fd, installed.faceIndex, start)) {
    if (fd >= 0) close(fd);
    KOLM_FAIL(usn, failure);
    return nullptr;
  }
  return font::NewFontFromOpenFile(fd, start, kind, intptr_t(id), true, usn);
}

bool FillInstalledEntry(KolmFontListEntry& entry, uint32_t id, USNBlock* usn) {
  entry.kind = kKolmEntryInstalled;
  entry.readOnly = 1;
  entry.u.installed.fontID = id;
  entry.font = KolmNewFontFromFontObjectID(id, 1, usn);
  return entry.font != nullptr;
}

}  // namespace
}  // namespace kolm::lists

using namespace kolm::lists;

extern "C" {

KmemHandle KolmNewFontFromFMFont(KolmFMFont font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  return NewInstalledFont(font, kKolmSourceFMFont, kErrFontManagerRead, usn);
}

KmemHandle KolmNewFontFromFontObjectID(KolmFontObjectID fontID, uint8_t readOnly, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  return NewInstalledFont(fontID, kKolmSourceFontObject, kErrFontObjectDirectory, usn);
}

KolmFontList KolmFontIDToFontList(uint32_t fontID, uint32_t* count, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  if (fontID == 0) {
    KOLM_FAIL(usn, kErrNoSuchFont);
    return nullptr;
  }
  KolmFontList list = NewFontList(1, usn);
  if (!list) return nullptr;
  if (!FillInstalledEntry(list[0], fontID, usn)) {
    FreeFontList(list);
    return nullptr;
  }
  if (count) *count = 1;
  return list;
}

KolmFontList KolmFontNameToFontList(const char* familyName, uint32_t* count, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  std::vector<kolm::platform::InstalledFont> members;
  if (!familyName || !kolm::platform::PlainMembersOfFamily(familyName, members)) {
    KOLM_FAIL(usn, kErrNoSuchFont);
    return nullptr;
  }
  auto fonts = uint32_t(members.size());
  KolmFontList list = NewFontList(fonts, usn);
  if (!list) return nullptr;
  for (uint32_t i = 0; i < fonts; ++i) {
    if (FillInstalledEntry(list[i], members[i].id, usn)) continue;
    kolm::ScratchUSN scratch;
    KolmDisposeFontList(list, i + 1, &scratch);
    return nullptr;
  }
  if (count) *count = fonts;
  return list;
}

}  // extern "C"
