// The desktop-database routines. Linux keeps no desktop database and no legacy desktop file, so
// they answer as for a volume without either: no database to open, no application or icon
// found, no comment. Only the application lookup has somewhere else to look: a catalog search of
// the volume for an application file of that creator.
#include <cstring>

#include "GlyphoraFileSystemInternal.h"
#include "KolmTags.h"

using namespace kolm::fs;

namespace {

// Where DTXGetAPPL found the application.
struct ApplicationFound {
  KolmFSSpec spec = {};
};

// Finds the application by resolving the volume, asking DTOpen for a database and then searching
// the catalog for one file of type APPL with this creator. found.spec holds a match only when the
// result is kFSNoError or kFSEndOfFile.
int16_t FindApplication(const unsigned char* volName, int16_t vRefNum, KolmFourCharCode creator,
                        KolmBoolean searchCatalog, ApplicationFound& found) {
  int16_t realVRefNum = 0;
  int16_t code = DetermineVRefNum(volName, vRefNum, &realVRefNum);
  if (code != kFSNoError) return code;
  int16_t dtRefNum = 0;
  KolmBoolean newDatabase = false;
  code = DTOpen(volName, vRefNum, &dtRefNum, &newDatabase);
  // No database, and no legacy desktop file to list the application either.
  if (code == kFSParameterError) code = kFSItemNotFound;
  // Only "not found" leads on to the search. Another code, such as a failed volume lookup, is
  // returned as it is, and so is "not found" when the caller declined the search.
  if (code != kFSItemNotFound || !searchCatalog) return code;
  int32_t count = 0;
  code = CreatorTypeFileSearch(nullptr, realVRefNum, creator, kolm::tag::APPL, &found.spec, 1,
                               &count, true);
  if (code != kFSNoError && code != kFSEndOfFile) return code;
  // The end of the catalog can be reached with or without a match, so the count decides: 0 gives
  // kFSItemNotFound, while 1 keeps the code, which may be kFSEndOfFile. Callers must take both
  // codes as found.
  return count == 0 ? kFSItemNotFound : code;
}

int16_t ReadComment(int16_t vRefNum, int32_t dirID, const unsigned char* name, unsigned char* comment) {
  if (!comment) return kFSParameterError;
  // Cleared before the steps that can fail, so the caller holds a valid empty string whatever is
  // returned from here on.
  comment[0] = 0;
  int16_t dtRefNum = 0;
  KolmBoolean newDatabase = false;
  if (DTOpen(name, vRefNum, &dtRefNum, &newDatabase) == kFSNoError) return kFSNoError;
  // No database: the object must be there, and it has no comment.
  KolmCatalogInfo info;
  return GetCatInfoNoName(vRefNum, dirID, name, &info);
}

}  // namespace

extern "C" {

// Never succeeds: a volume error is passed on, and kFSParameterError stands for "no database",
// which FindApplication turns into kFSItemNotFound. The two outputs are not written, so callers
// set their variables beforehand.
int16_t DTOpen(const unsigned char* volName, int16_t vRefNum, int16_t*, KolmBoolean*) {
  uint8_t parms[kFSVolParmsBufferSize] = {};
  int32_t size = sizeof parms;
  int16_t code = HGetVolParms(volName, vRefNum, parms, &size);
  if (code != kFSNoError) return code;
  // Volumes here report no desktop database (and there is no other to open).
  return kFSParameterError;
}

int16_t DTXGetAPPL(const unsigned char* volName, int16_t vRefNum, KolmFourCharCode creator,
                   KolmBoolean searchCatalog, int16_t* applVRefNum, int32_t* applParID,
                   unsigned char* applName) {
  ApplicationFound found;
  int16_t code = FindApplication(volName, vRefNum, creator, searchCatalog, found);
  if (code != kFSNoError && code != kFSEndOfFile) return code;
  SpecLocation at;
  int16_t located = SpecParts(&found.spec, at);
  if (located != kFSNoError) return located;
  if (applVRefNum) *applVRefNum = at.vRefNum;
  if (applParID) *applParID = at.parID;
  // The first byte is the length, so a name of 5 characters copies 6 bytes; applName must have
  // room for them.
  if (applName) std::memcpy(applName, at.name, size_t(at.name[0]) + 1);
  return code;
}

int16_t DTGetAPPL(const unsigned char* volName, int16_t vRefNum, KolmFourCharCode creator,
                  int16_t* applVRefNum, int32_t* applParID, unsigned char* applName) {
  return DTXGetAPPL(volName, vRefNum, creator, true, applVRefNum, applParID, applName);
}

int16_t FSpDTXGetAPPL(const unsigned char* volName, int16_t vRefNum, KolmFourCharCode creator,
                      KolmBoolean searchCatalog, KolmFSSpec* spec) {
  ApplicationFound found;
  int16_t code = FindApplication(volName, vRefNum, creator, searchCatalog, found);
  // The spec is written only on a match and otherwise keeps what the caller had in it.
  if ((code == kFSNoError || code == kFSEndOfFile) && spec) *spec = found.spec;
  return code;
}

int16_t FSpDTGetAPPL(const unsigned char* volName, int16_t vRefNum, KolmFourCharCode creator,
                     KolmFSSpec* spec) {
  return FSpDTXGetAPPL(volName, vRefNum, creator, true, spec);
}

int16_t DTGetIcon(const unsigned char* volName, int16_t vRefNum, int16_t, KolmFourCharCode,
                  KolmFourCharCode, KmemHandle* iconHandle) {
  // Cleared before the volume lookup, so no old handle is left behind when that fails.
  if (iconHandle) *iconHandle = nullptr;
  int16_t realVRefNum = 0;
  int16_t code = DetermineVRefNum(volName, vRefNum, &realVRefNum);
  return code != kFSNoError ? code : kFSItemNotFound;
}

// Stores nothing and returns DTOpen's answer, so it reports an error even for a good volume.
int16_t DTSetComment(int16_t vRefNum, int32_t, const unsigned char* name, const unsigned char*) {
  int16_t dtRefNum = 0;
  KolmBoolean newDatabase = false;
  return DTOpen(name, vRefNum, &dtRefNum, &newDatabase);
}

int16_t FSpDTSetComment(const KolmFSSpec* spec, const unsigned char* comment) {
  SpecLocation at;
  int16_t code = SpecParts(spec, at);
  return code != kFSNoError ? code : DTSetComment(at.vRefNum, at.parID, at.name, comment);
}

int16_t DTGetComment(int16_t vRefNum, int32_t dirID, const unsigned char* name, unsigned char* comment) {
  return ReadComment(vRefNum, dirID, name, comment);
}

int16_t FSpDTGetComment(const KolmFSSpec* spec, unsigned char* comment) {
  // SpecParts can fail before ReadComment gets to clear the text, so it is done here too. A null
  // comment is left for ReadComment to refuse.
  if (comment) comment[0] = 0;
  SpecLocation at;
  int16_t code = SpecParts(spec, at);
  return code != kFSNoError ? code : DTGetComment(at.vRefNum, at.parID, at.name, comment);
}

int16_t DTCopyComment(int16_t srcVRefNum, int32_t srcDirID, const unsigned char* srcName,
                      int16_t dstVRefNum, int32_t dstDirID, const unsigned char* dstName) {
  KolmStr255 comment;
  int16_t code = DTGetComment(srcVRefNum, srcDirID, srcName, comment);
  // ReadComment leaves each comment empty, so for an existing source the copy ends here with
  // kFSNoError, and the error DTSetComment would give does not come up.
  if (code != kFSNoError || comment[0] == 0) return code;
  return DTSetComment(dstVRefNum, dstDirID, dstName, comment);
}

int16_t FSpDTCopyComment(const KolmFSSpec* srcSpec, const KolmFSSpec* dstSpec) {
  SpecLocation from, to;
  int16_t code = SpecPairParts(srcSpec, dstSpec, from, to);
  if (code != kFSNoError) return code;
  return DTCopyComment(from.vRefNum, from.parID, from.name, to.vRefNum, to.parID, to.name);
}

}  // extern "C"
