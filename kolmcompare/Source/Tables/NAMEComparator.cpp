// The 'name' comparator: the records one table has and the other lacks (by platform, encoding,
// language and name ID), and the records whose strings changed.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ComparatorRegistry.h"
#include "KolmTags.h"
#include "Tables/CodeTexts.h"
#include "Tables/NameRecords.h"

namespace kolmcompare {
namespace {

constexpr uint32_t kNameClassCode = 0x6E616D65;  // 'name'

// The stated lengths are compared as well as the bytes, because a string outside the table is held
// as empty text: a record claiming 10 bytes there differs from one with a length of 0, though both
// texts are empty. The test for empty text keeps memcmp from being given the data pointer of an
// empty view.
bool SameText(const NameRecord& a, const NameRecord& b) {
  return a.length == b.length && a.text.size() == b.text.size() &&
         (a.text.empty() || std::memcmp(a.text.data(), b.text.data(), a.text.size()) == 0);
}

class TNAMETableComparator : public TTableComparator {
 public:
  using TTableComparator::TTableComparator;
  uint32_t GetClassCode() const override { return kNameClassCode; }

  // Faults in either table are noted before the three reports but do not stop them; the reports
  // work on the records that could be read. Each report locks and reads the tables for itself, so
  // their order affects nothing but the output.
  int32_t Compare() override {
    for (Side side : {Side::kModified, Side::kOriginal}) {
      KmemHandle table = side == Side::kModified ? GetTableHandle() : GetOriginalTableHandle();
      if (std::string fault = NameTableFault(Bytes(table)); !fault.empty()) NoteFault(side, fault);
    }
    ReportAddedNames();
    ReportDeletedNames();
    ReportChangedNames();
    return 0;
  }

  virtual void ReportAddedNames() {
    ReportMissing("\t### Added names ### ", "Added name, name index", true);
  }

  virtual void ReportDeletedNames() {
    ReportMissing("\t### Deleted names ### ", "Deleted name, name index", false);
  }

  // Takes each original record and looks for a modified one with the same identifiers and another
  // text. The loop stops at the first such candidate, so an original record is reported at most
  // once, and the index printed is its place in the original table.
  virtual void ReportChangedNames() {
    PutText("\t### Changed names ### ", true);
    Locked([&](const std::vector<NameRecord>& modified, const std::vector<NameRecord>& original) {
      for (size_t index = 0; index < original.size(); ++index) {
        const NameRecord& record = original[index];
        for (const NameRecord& candidate : modified) {
          if (!candidate.SameIdentifiers(record) || SameText(candidate, record)) continue;
          PutLongField(1, "Changed name, name index", static_cast<int32_t>(index), false, true);
          // Printed once for the pair, as the identifiers are the same; the length and offset
          // shown are those of the original record.
          PutDetails(record);
          PutRecord(record, false, false);
          PutRecord(candidate, true, false);
          break;
        }
      }
    });
  }

 private:
  // The records' texts are views into the tables, so both handles stay locked while walk runs. The
  // two lists are temporaries that end with the call, before the unlocking, so walk must not keep
  // records or references to them.
  template <typename Walk>
  void Locked(Walk walk) {
    KmemHandle modified = GetTableHandle(), original = GetOriginalTableHandle();
    PrepareToLock(modified);
    LockHandle(modified);
    PrepareToLock(original);
    LockHandle(original);
    walk(ReadNameRecords(Bytes(modified)), ReadNameRecords(Bytes(original)));
    UnlockHandle(original);
    UnlockHandle(modified);
  }

  // The records of one table (the modified one when fromModified) that the other lacks.
  void ReportMissing(const char* heading, const char* label, bool fromModified) {
    PutText(heading, true);
    Locked([&](const std::vector<NameRecord>& modified, const std::vector<NameRecord>& original) {
      // One flag picks both the table to list and the one to search, so added and deleted names
      // share this code with the roles swapped.
      const std::vector<NameRecord>& records = fromModified ? modified : original;
      const std::vector<NameRecord>& others = fromModified ? original : modified;
      for (size_t index = 0; index < records.size(); ++index) {
        bool found = false;
        for (const NameRecord& candidate : others) found = found || candidate.SameIdentifiers(records[index]);
        if (found) continue;
        PutLongField(1, label, static_cast<int32_t>(index), false, true);
        PutRecord(records[index], fromModified, true);
      }
    });
  }

  // The lines show the numbers as stored, while the text lookups take them plus 1: platform 3 is
  // printed as 3 and looked up as 4.
  void PutDetails(const NameRecord& record) {
    uint32_t platform = record.platformID + 1u, script = record.encodingID + 1u;
    PutUShortField(2, "Platform ID", record.platformID, false);
    PutStringField(2, "-aka-", PlatformText(platform));
    PutUShortField(2, "Platform-specific ID", record.encodingID, false);
    PutStringField(2, "-aka-", ScriptText(platform, script));
    PutUShortField(2, "Language ID", record.languageID, false);
    PutStringField(2, "-aka-", LanguageText(platform, script, record.languageID + 1u));
    PutUShortField(2, "Name ID", record.nameID, false);
    PutStringField(2, "-aka-", NameTypeText(record.nameID + 1u));
    PutUShortField(2, "Length", record.length, false);
    PutUShortField(2, "Offset", record.offset, false);
  }

  // Names of any length are shown whole.
  void PutRecord(const NameRecord& record, bool modified, bool details) {
    PutText(modified ? "\t\t# name (mod )" : "\t\t# name (orig)", true);
    if (details) PutDetails(record);
    // Tested before the text is shown, since a string outside the table has empty text and would
    // otherwise print as a pair of quotes, like a name that really is empty.
    if (!record.Inside()) {
      PutText("\t\t### The string lies outside the table", true);
      return;
    }
    PutText("\t\t\"" + NameText(record) + "\"", true);
  }
};

const ComparatorRegistration kRegistration({kolm::tag::name},
                                           MakeTwoTableComparator<TNAMETableComparator>);

}  // namespace
}  // namespace kolmcompare
