// The table-level comparison of one pair of fonts.
#include "KolmCompareFonts.h"

#include <algorithm>
#include <cstring>
#include <new>


#include "ComparatorRegistry.h"
#include "KolmCompareErrors.h"
#include "KolmCompareSettings.h"
#include "ToolErrors.h"

namespace kolmcompare {
namespace {

constexpr char kSourceFile[] = "Source/KolmCompareFonts";

void Write(const std::string& text) { std::fputs(text.c_str(), gOutputFile); }

// Whether the table differs between the fonts. Lengths that differ only by 1 to 3 zero bytes of
// padding at the end of the longer table (whose length is a multiple of 4) do not count.
bool TableChanged(KmemHandle modifiedFont, KmemHandle originalFont, uint32_t tag,
                  uint32_t modifiedLength, uint32_t originalLength, USNBlock* usn) {
  uint32_t shorter = std::min(modifiedLength, originalLength);
  uint32_t longer = std::max(modifiedLength, originalLength);
  if (longer != shorter) {
    if (longer % 4 != 0 || longer - shorter > 3) return true;
    uint8_t tail[4] = {};
    KolmFindFontTableParts(modifiedLength > originalLength ? modifiedFont : originalFont, tag,
                           longer - 4, 4, tail, nullptr, usn);
    if (usn->code != 0) return false;
    for (uint32_t i = shorter - (longer - 4); i < 4; ++i) {
      if (tail[i] != 0) return true;
    }
  }
  if (shorter == 0) return false;
  kolm::OwnedHandle modified(KolmGetFontTableHandle(modifiedFont, tag, nullptr, usn));
  if (usn->code != 0) return false;
  kolm::OwnedHandle original(KolmGetFontTableHandle(originalFont, tag, nullptr, usn));
  if (usn->code != 0) return false;
  kolm::ByteView a = kolm::HandleBytes(modified.get()), b = kolm::HandleBytes(original.get());
  if (a.size() < shorter || b.size() < shorter) return true;
  return std::memcmp(a.data(), b.data(), shorter) != 0;
}

// Lists the tables of `font` that `other` lacks; false after a reported failure.
bool ListMissingTables(KmemHandle font, KmemHandle other, USNBlock* usn) {
  kolm::tools::SetSourceLocation(usn, kSourceFile, __LINE__);
  uint32_t count = KolmCountFontTables(font, usn);
  if (FrameworkCallFailed(usn)) return false;
  for (uint32_t index = 1; index <= count; ++index) {
    KolmFourCharCode tag = 0;
    uint32_t length = KolmGetFontTable(font, index, nullptr, &tag, usn);
    if (FrameworkCallFailed(usn)) return false;
    uint8_t present = KolmFontHasTable(other, tag, usn);
    if (FrameworkCallFailed(usn)) return false;
    if (!present) Write(Format("\t'%s' %u bytes\n", TagText(tag).c_str(), length));
  }
  return true;
}

// The framework's words for the failure in the block, which is then cleared.
std::string TakeFrameworkFault(USNBlock* usn) {
  std::string fault = FaultText(TKolmCompareKolmException(usn->code));
  ClearUSN(usn);
  return fault;
}

// Writes the section of one changed table. A table that cannot be read gets a section that says
// so, and the comparison goes on; fault tells it. False only after a reported failure that ends
// the run (memory).
bool ReportChangedTable(KmemHandle modifiedFont, KmemHandle originalFont, uint32_t tag, bool& fault,
                        USNBlock* usn) {
  try {
    std::unique_ptr<TTableComparator> comparator =
        MakeTableComparator(modifiedFont, originalFont, tag, gOutputFile);
    if (comparator != nullptr) {
      comparator->Report();
      fault = !comparator->GetFault().empty();
    }
    return true;
  } catch (const TKolmCompareException& exception) {
    Write(FaultLine(tag, FaultText(exception)));
    fault = true;
    return true;
  } catch (const std::bad_alloc&) {
    kolm::tools::SetError(usn, kNoMemory, kSourceFile, __LINE__);
  }
  ReportError(usn);
  return false;
}

}  // namespace

bool DiffFontTables(KmemHandle modifiedFont, KmemHandle originalFont, USNBlock* usn) {
  Write("##### Tables added (in modified font and not original font)\n");
  if (!ListMissingTables(modifiedFont, originalFont, usn)) return false;
  Write("##### End tables added\n\n");
  Write("##### Tables deleted (in original font but not in modified font)\n");
  if (!ListMissingTables(originalFont, modifiedFont, usn)) return false;
  Write("#####End tables deleted\n\n");

  Write("##### Tables changed\n");
  kolm::tools::SetSourceLocation(usn, kSourceFile, __LINE__);
  uint32_t count = KolmCountFontTables(modifiedFont, usn);
  if (FrameworkCallFailed(usn)) return false;
  bool complete = true;
  for (uint32_t index = 1; index <= count; ++index) {
    kolm::tools::SetSourceLocation(usn, kSourceFile, __LINE__);
    KolmFourCharCode tag = 0;
    uint32_t modifiedLength = KolmGetFontTable(modifiedFont, index, nullptr, &tag, usn);
    if (FrameworkCallFailed(usn)) return false;
    uint32_t originalLength = KolmFindFontTable(originalFont, tag, nullptr, nullptr, usn);
    if (FrameworkCallFailed(usn)) return false;
    if (originalLength == 0) continue;
    bool changed = TableChanged(modifiedFont, originalFont, tag, modifiedLength, originalLength, usn);
    if (usn->code != 0) {
      // Neither copy could be had whole: a table that cannot be read, which ends only its own
      // section.
      Write(Format("\n\t'%s'\n", TagText(tag).c_str()) + FaultLine(tag, TakeFrameworkFault(usn)));
      complete = false;
      continue;
    }
    if (!changed) continue;
    Write(Format("\n\t'%s'\n", TagText(tag).c_str()));
    if (gVerbose) std::fprintf(stderr, "Found a delta in the '%s' tables\n", TagText(tag).c_str());
    bool fault = false;
    if (!ReportChangedTable(modifiedFont, originalFont, tag, fault, usn)) return false;
    complete = complete && !fault;
  }
  Write("#####End tables changed\n\n");
  return complete;
}

}  // namespace kolmcompare
