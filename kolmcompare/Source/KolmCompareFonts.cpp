// The table-level comparison of one pair of fonts.
#include "KolmCompareFonts.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>


#include "ComparatorRegistry.h"
#include "KolmCompareErrors.h"
#include "KolmCompareSettings.h"
#include "ToolErrors.h"

namespace kolmcompare {
namespace {

constexpr char kSourceFile[] = "Source/KolmCompareFonts";

void Write(const std::string& text) { std::fputs(text.c_str(), gOutputFile); }

// Whether the table differs between the fonts. Lengths that differ only by 1 to 3 zero bytes of
// padding at the end of the longer table (whose length is a multiple of 4) do not count, nor do
// bytes that follow from the rest of the file (the 'head' checksum adjustment).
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
  if (std::memcmp(a.data(), b.data(), shorter) == 0) return false;
  return !DifferOnlyInDerivedBytes(tag, kolm::ByteView(a.data(), shorter), kolm::ByteView(b.data(), shorter));
}

// The entry of the font's file that places the table with the tag outside the file; null when
// there is none.
const kolm::OutsideEntry* OutsideEntryOf(const PairFont& font, uint32_t tag) {
  if (font.outside == nullptr) return nullptr;
  for (const kolm::OutsideEntry& entry : font.outside->entries) {
    if (entry.tag == tag) return &entry;
  }
  return nullptr;
}

// Whether the font has the table: readable, or placed outside its file.
bool HasTable(const PairFont& font, uint32_t tag, USNBlock* usn) {
  return OutsideEntryOf(font, tag) != nullptr || KolmFontHasTable(font.font, tag, usn) != 0;
}

// What is wrong with a table the file places outside itself, for its section.
std::string OutsideFault(const char* side, const kolm::OutsideEntry& entry, uint64_t fileSize) {
  return Format("in the %s font, its directory entry places it at offset %u, %u bytes long, past the end of the "
                "file (%llu bytes)",
                side, entry.offset, entry.length, static_cast<unsigned long long>(fileSize));
}

// The font's tables in its file's directory order: each readable table by its 1-based index in
// the font, each table placed outside the file by its entry.
struct DirectoryItem {
  uint32_t index = 0;
  const kolm::OutsideEntry* outside = nullptr;
};
std::vector<DirectoryItem> DirectoryOrder(const PairFont& font, uint32_t readable) {
  std::vector<DirectoryItem> items;
  const size_t outsideCount = font.outside == nullptr ? 0 : font.outside->entries.size();
  size_t next = 0;
  for (uint32_t index = 1; index <= readable || next < outsideCount;) {
    const kolm::OutsideEntry* entry = next < outsideCount ? &font.outside->entries[next] : nullptr;
    if (entry != nullptr && (index > readable || entry->position <= items.size())) {
      items.push_back({0, entry});
      ++next;
    } else {
      items.push_back({index++, nullptr});
    }
  }
  return items;
}

// Lists the tables of `font` that `other` lacks; false after a reported failure.
bool ListMissingTables(const PairFont& font, const PairFont& other, USNBlock* usn) {
  kolm::tools::SetSourceLocation(usn, kSourceFile, __LINE__);
  uint32_t count = KolmCountFontTables(font.font, usn);
  if (FrameworkCallFailed(usn)) return false;
  for (const DirectoryItem& item : DirectoryOrder(font, count)) {
    KolmFourCharCode tag = 0;
    uint32_t length = 0;
    if (item.outside != nullptr) {
      tag = item.outside->tag;
      length = item.outside->length;
    } else {
      length = KolmGetFontTable(font.font, item.index, nullptr, &tag, usn);
      if (FrameworkCallFailed(usn)) return false;
    }
    const bool present = HasTable(other, tag, usn);
    if (FrameworkCallFailed(usn)) return false;
    if (present) continue;
    Write(Format("\t'%s' %u bytes%s\n", TagText(tag).c_str(), length,
                 item.outside != nullptr ? " (placed past the end of the file)" : ""));
  }
  return true;
}

// A line for a font whose file holds only part of its table directory.
void WriteDirectoryCut(const char* side, const PairFont& font) {
  if (font.outside == nullptr || font.outside->entriesPastEnd == 0) return;
  Write(Format("##### The %s font's table directory runs past the end of its file: %u of its %u entries "
               "cannot be read\n\n",
               side, font.outside->entriesPastEnd, font.outside->numTables));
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
  return DiffFontTables(PairFont{modifiedFont}, PairFont{originalFont}, usn);
}

bool DiffFontTables(const PairFont& modified, const PairFont& original, USNBlock* usn) {
  KmemHandle modifiedFont = modified.font, originalFont = original.font;
  WriteDirectoryCut("modified", modified);
  WriteDirectoryCut("original", original);
  Write("##### Tables added (in modified font and not original font)\n");
  if (!ListMissingTables(modified, original, usn)) return false;
  Write("##### End tables added\n\n");
  Write("##### Tables deleted (in original font but not in modified font)\n");
  if (!ListMissingTables(original, modified, usn)) return false;
  Write("#####End tables deleted\n\n");

  Write("##### Tables changed\n");
  kolm::tools::SetSourceLocation(usn, kSourceFile, __LINE__);
  uint32_t count = KolmCountFontTables(modifiedFont, usn);
  if (FrameworkCallFailed(usn)) return false;
  // A directory cut short leaves the report whole but not every table compared.
  bool complete = (modified.outside == nullptr || modified.outside->entriesPastEnd == 0) &&
                  (original.outside == nullptr || original.outside->entriesPastEnd == 0);
  for (const DirectoryItem& item : DirectoryOrder(modified, count)) {
    kolm::tools::SetSourceLocation(usn, kSourceFile, __LINE__);
    KolmFourCharCode tag = 0;
    uint32_t modifiedLength = 0;
    if (item.outside != nullptr) {
      tag = item.outside->tag;
    } else {
      modifiedLength = KolmGetFontTable(modifiedFont, item.index, nullptr, &tag, usn);
      if (FrameworkCallFailed(usn)) return false;
    }
    // A table one file places outside itself ends only its own section, when both fonts have it.
    const kolm::OutsideEntry* originalOutside = OutsideEntryOf(original, tag);
    if (item.outside != nullptr || originalOutside != nullptr) {
      const bool both = HasTable(original, tag, usn);
      if (FrameworkCallFailed(usn)) return false;
      if (!both) continue;
      const std::string fault = item.outside != nullptr
                                    ? OutsideFault("modified", *item.outside, modified.outside->fileSize)
                                    : OutsideFault("original", *originalOutside, original.outside->fileSize);
      Write(Format("\n\t'%s'\n", TagText(tag).c_str()) + FaultLine(tag, fault));
      complete = false;
      continue;
    }
    const bool present = KolmFontHasTable(originalFont, tag, usn) != 0;
    if (FrameworkCallFailed(usn)) return false;
    if (!present) continue;
    uint32_t originalLength = KolmFindFontTable(originalFont, tag, nullptr, nullptr, usn);
    if (FrameworkCallFailed(usn)) return false;
    // A table emptied (or filled) has nothing to compare field by field.
    if ((modifiedLength == 0) != (originalLength == 0)) {
      Write(Format("\n\t'%s'\n\t\tThe table is empty in the %s font (%u bytes in the %s font)\n", TagText(tag).c_str(),
                   modifiedLength == 0 ? "modified" : "original", std::max(modifiedLength, originalLength),
                   modifiedLength == 0 ? "original" : "modified"));
      continue;
    }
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
