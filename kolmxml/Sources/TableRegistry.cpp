// The registry of table routines and the dispatch of a tag to its dump or fuse.
#include "TableRegistry.h"

#include <cstdio>
#include <map>
#include <new>

#include "GenericTable.h"
#include "KolmTags.h"
#include "KolmXmlErrors.h"
#include "KolmXmlSettings.h"

namespace kolmxml {
namespace {

// Keeps a map from table tag to routines and runs the right one for gTableTag. Registrations fill
// the map at start-up; DumpTable and FuseTable then look the tag up, fall back to the generic
// routine when there is none or generic mode is on, and call it under a guard that turns
// exceptions into a status code. The status block carries failures throughout: a code already set
// on entry makes both dispatchers return at once.
constexpr char kSourceFile[] = "Sources/TableRegistry";

// The map is built on first call, so a static registration in another source file can use it
// whatever the order of static initialization.
std::map<uint32_t, TableRoutines>& Registry() {
  static std::map<uint32_t, TableRoutines> registry;
  return registry;
}

// Runs a routine; an exception that escapes it fails the operand instead of ending the run.
void RunGuarded(TableRoutine routine, KmemHandle font, USNBlock* usn) {
  try {
    routine(font, usn);
  } catch (const std::bad_alloc&) {
    KOLMXML_FAIL(usn, ToolCode::kNoMemory);
  } catch (...) {
    KOLMXML_FAIL(usn, ToolCode::kUncaughtException);
  }
  // Also runs after a normal return, because a routine may signal failure through the status block
  // alone.
  ReportIfFailed(usn);
}

void RefuseFuse(const char* tagText, USNBlock* usn) {
  std::fprintf(stderr, "##### ERROR:  '%s' table fusing is currently unsupported\n", tagText);
  std::fprintf(stderr, "\tTo fuse a '%s' table use the generic dump format\n", tagText);
  KOLMXML_FAIL(usn, ToolCode::kCannotFuse);
  ReportError(usn);
}

bool IsBitmapTag(uint32_t tag) {
  return tag == kolm::tag::bloc || tag == kolm::tag::bdat || tag == kolm::tag::EBLC ||
         tag == kolm::tag::EBDT;
}

// The embedded bitmaps dump under any of their four tags, whichever pair the font holds.
bool FontHasTableToDump(KmemHandle font, uint32_t tag, USNBlock* usn) {
  // Generic mode copies one named table, so there the exact tag has to be present even for
  // bitmaps.
  if (!IsBitmapTag(tag) || gGeneric) return KolmFontHasTable(font, tag, usn) != 0;
  for (uint32_t bitmapTag : {kolm::tag::bloc, kolm::tag::bdat, kolm::tag::EBLC, kolm::tag::EBDT}) {
    if (KolmFontHasTable(font, bitmapTag, usn) != 0) return true;
    // A failed query ends the search; the caller tells this false from a plain absence by the
    // status code.
    if (usn->code != 0) return false;
  }
  return false;
}

// These two adapters supply gTableTag, so that the generic calls fit the TableRoutine signature.
void GenericDump(KmemHandle font, USNBlock* usn) { ProcessGenericDump(font, gTableTag, usn); }
void GenericFuse(KmemHandle font, USNBlock* usn) { ProcessGenericFuse(font, gTableTag, usn); }

}  // namespace

void RegisterTableRoutines(uint32_t tag, TableRoutine dump, TableRoutine fuse,
                           const kolm::xml::form::Element* form) {
  // A new tag gets an entry with null members here, so the old form read in the next statement is
  // null on a first registration.
  TableRoutines& routines = Registry()[tag];
  routines = TableRoutines{dump, fuse, form != nullptr ? form : routines.form};
}

std::vector<uint32_t> RegisteredTags() {
  std::vector<uint32_t> tags;
  for (const auto& [tag, routines] : Registry()) tags.push_back(tag);
  return tags;
}

// Uses find rather than indexing, so that asking for an unknown tag does not add it to
// RegisteredTags.
TableRoutines FindTableRoutines(uint32_t tag) {
  auto found = Registry().find(tag);
  return found == Registry().end() ? TableRoutines{} : found->second;
}

}  // namespace kolmxml

void DumpTable(KmemHandle font, USNBlock* usn) {
  using namespace kolmxml;
  if (usn->code != 0) return;
  KOLMXML_STEP(usn);
  // Handled before the presence test: the strike is generated, so the font holds no table of this
  // tag to look for.
  if (gTableTag == kolm::tag::SBIT) {
    TableRoutine strike = FindTableRoutines(kolm::tag::SBIT).dump;
    if (strike == nullptr) {
      KOLMXML_FAIL(usn, ToolCode::kCannotDump);
      ReportError(usn);
      return;
    }
    RunGuarded(strike, font, usn);
    return;
  }
  if (gVerbose) std::fputs("About to dump a table.\n", stderr);
  bool present = FontHasTableToDump(font, gTableTag, usn);
  // Must precede the test of present, which is also false when the query itself failed.
  if (FrameworkCallFailed(usn)) return;
  if (!present) {
    KOLMXML_FAIL(usn, ToolCode::kTableMissing);
    ReportError(usn);
    return;
  }
  // Generic mode passes over the registry, so a registered routine is not used even if there is
  // one.
  TableRoutine routine = gGeneric ? nullptr : FindTableRoutines(gTableTag).dump;
  RunGuarded(routine != nullptr ? routine : GenericDump, font, usn);
}

void FuseTable(KmemHandle font, USNBlock* usn) {
  using namespace kolmxml;
  if (usn->code != 0) return;
  KOLMXML_STEP(usn);
  if (gTableTag == kolm::tag::SBIT) {
    KOLMXML_FAIL(usn, ToolCode::kFuseWithBitmaps);
    ReportError(usn);
    return;
  }
  TableRoutine routine = nullptr;
  if (!gGeneric) {
    // Tested before the lookup, so these two are refused even with a fuse registered; generic mode
    // still lets them through.
    if (gTableTag == kolm::tag::just) return RefuseFuse("just", usn);
    if (gTableTag == kolm::tag::morx) return RefuseFuse("morx", usn);
    routine = FindTableRoutines(gTableTag).fuse;
  }
  // The fuse asks for no existing table, unlike the dump.
  RunGuarded(routine != nullptr ? routine : GenericFuse, font, usn);
}
