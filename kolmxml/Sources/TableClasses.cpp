// The factories of the class-based dumpers and fusers, and the routines that run them.
#include "TableClasses.h"

#include <cstdio>
#include <map>

#include "KolmXmlErrors.h"
#include "KolmXmlException.h"
#include "KolmXmlSettings.h"
#include "TableRegistry.h"

namespace kolmxml {
namespace {

// Maps table tags to functions that make dumper and fuser objects, and runs those objects for the
// tag registry. Registering a class stores its maker and enters RunTableDumper or RunTableFuser
// under the tag. A run routine makes the object for gTableTag, lets it work and turns an exception
// into a status in the object's own record. TakeOutcome then passes a failure on to the operand's
// record.
constexpr char kSourceFile[] = "Sources/TableClasses";

std::map<uint32_t, DumperMaker>& DumperClasses() {
  // Built at the first call, so it exists even when a static registration object in another source
  // file inserts into it before this file's own statics are set up.
  static std::map<uint32_t, DumperMaker> classes;
  return classes;
}

std::map<uint32_t, FuserMaker>& FuserClasses() {
  static std::map<uint32_t, FuserMaker> classes;
  return classes;
}

// The object's final status becomes the operand's: reported once (here or by the object), and
// the operand fails, so that a failed fuse is never saved.
void TakeOutcome(USNBlock* objectUSN, USNBlock* usn) {
  if (objectUSN->code == 0) return;
  ReportError(objectUSN);  // prints nothing when the object has reported it
  KOLMXML_FAIL(usn, ToolCode::kAlreadyReported);
}

void ReportCaught(const TKolmXmlException& exception, USNBlock* objectUSN) {
  exception.CopyToUSN(objectUSN);
  if (objectUSN->code != 0) ReportError(objectUSN);
}

}  // namespace

void RegisterTableDumperClass(uint32_t tag, DumperMaker maker) {
  DumperClasses()[tag] = maker;
  // The tag's present fuse routine is read back and entered again, so adding a dumper does not
  // drop a fuser registered earlier.
  RegisterTableRoutines(tag, RunTableDumper, FindTableRoutines(tag).fuse);
}

void RegisterTableFuserClass(uint32_t tag, FuserMaker maker, const kolm::xml::form::Element* form) {
  FuserClasses()[tag] = maker;
  RegisterTableRoutines(tag, FindTableRoutines(tag).dump, RunTableFuser, form);
}

void RunTableDumper(KmemHandle font, USNBlock* usn) {
  if (usn->code != 0) return;
  KOLMXML_STEP(usn);
  std::unique_ptr<TTableDumper> dumper = CreateTableDumper(font, gTableTag);
  // With no object there is no record to take an outcome from, so the failure is set and reported
  // here.
  if (!dumper) {
    KOLMXML_FAIL(usn, ToolCode::kCannotDump);
    ReportError(usn);
    return;
  }
  USNBlock* dumperUSN = dumper->USN();
  try {
    dumper->Dump(gOutputFile);
  } catch (const TKolmXmlException& exception) {
    ReportCaught(exception, dumperUSN);
  }
  TakeOutcome(dumperUSN, usn);
}

void RunTableFuser(KmemHandle font, USNBlock* usn) {
  if (usn->code != 0) return;
  KOLMXML_STEP(usn);
  std::unique_ptr<TTableFuser> fuser = CreateTableFuser(font, gTableTag);
  if (!fuser) {
    KOLMXML_FAIL(usn, ToolCode::kCannotFuse);
    ReportError(usn);
    return;
  }
  USNBlock* fuserUSN = fuser->USN();
  try {
    fuser->Fuse(gOutputFile);
  } catch (const TKolmXmlException& exception) {
    // A refusal skips this trace line but is still copied and reported through ReportCaught.
    if (!exception.IsRefusal()) std::fprintf(stderr, "Caught exception, '%s'\n", exception.GetAssertion());
    ReportCaught(exception, fuserUSN);
  }
  TakeOutcome(fuserUSN, usn);
}

}  // namespace kolmxml

std::unique_ptr<TTableDumper> CreateTableDumper(KmemHandle font, uint32_t tag) {
  auto found = kolmxml::DumperClasses().find(tag);
  if (found == kolmxml::DumperClasses().end()) return nullptr;
  return found->second(font, tag);
}

std::unique_ptr<TTableFuser> CreateTableFuser(KmemHandle font, uint32_t tag) {
  auto found = kolmxml::FuserClasses().find(tag);
  if (found == kolmxml::FuserClasses().end()) return nullptr;
  return found->second(font, tag);
}
