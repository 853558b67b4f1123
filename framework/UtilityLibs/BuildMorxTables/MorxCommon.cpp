// Shared pieces of the 'morx' emitters: bounded reads of the analysis, the subtable header, the
// buffer writes with their failures converted, and lookup tables appended in the chosen format.
#include <cstring>

#include "BuildMorxTables/MorxEmitter.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmReader.h"

// Moves big-endian values out of the analysis and into the table buffer, with one status block
// passed through both sides. Once usn has failed, reads give zero or empty results and buffer
// writes do nothing, so a caller can run a whole sequence and test the block at the end.
// AppendLookup also takes ownership of the builder it is handed, on failure as well as on success.
KOLM_SOURCE_FILE("UtilityLibs/BuildMorxTables/MorxCommon");

namespace kolm::morx {

// Keeps a bare pointer and length taken from the analysis handle now, so a reader must not be used
// after the analysis is resized or disposed.
AnalysisReader::AnalysisReader(PMFContext* c, uint32_t at, USNBlock* usn)
    : bytes_(*(*c->analysis)->data), length_((*c->analysis)->currentLength), at_(at), usn_(usn) {}

uint16_t AnalysisReader::U16() {
  if (KOLM_FAILED(usn_)) return 0;
  uint16_t value = 0;
  if (!ByteView(bytes_, length_).U16(at_, value)) {
    KOLM_FAIL(usn_, kErrOtherParser);
    return 0;
  }
  at_ += 2;
  return value;
}

std::string AnalysisReader::Text() {
  uint16_t length = U16();
  if (KOLM_FAILED(usn_)) return {};
  if (!ByteView(bytes_, length_).Has(at_, length)) {
    KOLM_FAIL(usn_, kErrOtherParser);
    return {};
  }
  std::string text(reinterpret_cast<const char*>(bytes_ + at_), length);
  // A text of 5 bytes moves the position by 8 in all: 2 for the length, 5 for the bytes and 1 for
  // the pad. Only the bytes were checked against the end; a missing pad shows up at the next read.
  at_ += length + (length & 1u);
  return text;
}

std::vector<uint16_t> AnalysisReader::U16s(uint32_t count) {
  std::vector<uint16_t> values;
  // The count comes from the analysis itself: it cannot ask for more than the analysis holds.
  if (uint64_t(count) * 2 > uint64_t(length_)) {
    if (!KOLM_FAILED(usn_)) KOLM_FAIL(usn_, kErrOtherParser);
    return values;
  }
  values.reserve(count);
  // A list that passes the first test can still run off the end. The read that fails adds a 0 and
  // stops the loop, so the result counts only while usn has not failed.
  for (uint32_t i = 0; i < count && !KOLM_FAILED(usn_); ++i) values.push_back(U16());
  return values;
}

SubtableHeader ReadSubtableHeader(PMFContext* c, uint32_t i, AnalysisReader& reader,
                                  USNBlock* usn) {
  SubtableHeader h;
  if (KOLM_FAILED(usn)) return h;
  if (i >= c->subtableCount || !c->subtableOffsets) {
    KOLM_FAIL(usn, kErrOtherParser);
    return h;
  }
  // Replaces whatever reader the caller passed. Both offsets are taken before Text, so they point
  // at each text's length word, not at its first byte.
  reader = AnalysisReader(c, c->subtableOffsets[i], usn);
  h.kind = reader.U16();
  h.nameOffset = reader.at();
  h.name = reader.Text();
  h.featureType = reader.U16();
  h.settingOffset = reader.at();
  h.setting = reader.Text();
  h.selector = reader.U16();
  h.isDefault = reader.U16();
  h.orientation = reader.U16();
  h.forward = reader.U16();
  h.exclusive = reader.U16();
  return h;
}

void ConvertLKT(USNBlock* usn) {
  KolmConvertLKTError(usn);
  kolm::Report(usn);
}

void Append16(FTBHandle b, uint16_t value, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  FTBAppendShort(b, value, usn);
  if (KOLM_FAILED(usn)) ConvertFTB(usn);
}

void Append32(FTBHandle b, uint32_t value, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  FTBAppendLong(b, value, usn);
  if (KOLM_FAILED(usn)) ConvertFTB(usn);
}

void Reserve(FTBHandle b, uint32_t bytes, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  FTBFillChars(b, bytes, 0, usn);
  if (KOLM_FAILED(usn)) ConvertFTB(usn);
}

void Patch32(FTBHandle b, uint32_t offset, uint32_t value, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  FTBSetOffsetLong(b, offset, value, usn);
  if (KOLM_FAILED(usn)) ConvertFTB(usn);
}

void Align4(FTBHandle b, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  FTBForceAlignment(b, 4, usn);
  if (KOLM_FAILED(usn)) ConvertFTB(usn);
}

namespace {

// Glyphs between a format 8 table's first and last glyph that it leaves at 0 map to themselves.
void CleanUpLookupTable(KmemHandle table, uint32_t size) {
  uint8_t* bytes = *table;
  uint16_t format = 0, first = 0, count = 0;
  ByteView view(bytes, size);
  if (!view.U16(0, format) || format != 8 || !view.U16(2, first) || !view.U16(4, count)) return;
  // Values start at byte 6, after the format, first glyph and count. With first glyph 10, a zero
  // at i = 2 becomes 12.
  for (uint32_t i = 0; i < count && view.Has(6 + 2 * size_t(i), 2); ++i) {
    uint8_t* value = bytes + 6 + 2 * i;
    if (value[0] == 0 && value[1] == 0) StoreU16(value, uint16_t(first + i));
  }
}

}  // namespace

bool AppendLookup(LKTHandle lkt, FTBHandle buffer, bool smallest, uint32_t format,
                  bool identityFill, USNBlock* usn) {
  // The builder is disposed even when usn failed earlier, and the scratch block keeps that
  // disposal from touching the first failure.
  if (KOLM_FAILED(usn)) {
    kolm::ScratchUSN scratch;
    DisposeLKTHandle(lkt, &scratch);
    return false;
  }
  KmemHandle table = smallest ? LKTConvertToSmallestLookupTable(lkt, usn)
                              : LKTConvertToLookupTable(lkt, uint16_t(format), usn);
  if (!table) {
    kolm::ScratchUSN scratch;
    DisposeLKTHandle(lkt, &scratch);
    ConvertLKT(usn);
    return false;
  }
  kolm::ScratchUSN scratch;
  uint32_t size = KmemGetHandleSize(table, &scratch);
  if (identityFill) CleanUpLookupTable(table, size);
  FTBAppendData(buffer, *table, size, usn);
  // Disposed before usn is tested, so the table is freed whether or not the append worked.
  KmemDisposeHandle(table, &scratch);
  if (KOLM_FAILED(usn)) {
    ConvertFTB(usn);
    return false;
  }
  return true;
}

}  // namespace kolm::morx
