// The version 1.0 'maxp' table (32 bytes) as one empty element whose attributes carry the version
// and the fourteen 16-bit fields.
#include <array>

#include "HeaderTables.h"
#include "KolmTags.h"
#include "TableRegistry.h"
#include "WalkTableDocument.h"

namespace {

// Builds both directions of the table from one field layout: the element's attributes are derived
// from it, and the dump and fuse use it to find each field. The fuse assembles a complete record
// in memory and sets it in the font only once the version and fields have been read without error.
constexpr char kSourceFile[] = "Sources/MAXPTable";
constexpr char kRootName[] = "maxpTable";

using kolm::layout::kMaxp;
// The count is a template argument because the array's size must be known at compile time.
constexpr auto kMaxpAttributes =
    kolmxml::VersionedAttributes<kolmxml::VersionedAttributeCount(kolm::layout::kMaxpFields)>(
        kolm::layout::kMaxpFields);
constexpr kolm::xml::form::Element kMaxpForm{kRootName, kMaxpAttributes};

void ParseMaxpElement(KmemHandle font, const xmlNode* element, int, USNBlock* usn) {
  if (usn->code != 0) return;
  if (element == nullptr) {
    kolmxml::FailAndReport(usn, kolmxml::ToolCode::kXMLParse, kSourceFile, __LINE__);
    return;
  }
  int32_t major = 0, minor = 0;
  if (!kolmxml::GetVersionAttributes(element, kMaxpForm, major, minor, usn)) return;
  // A version 0.5 table has just 6 bytes and lacks most of these fields, so it is refused.
  if (major != 1 || minor != 0) {
    kolmxml::FailAndReport(usn, kolmxml::ToolCode::kMaxpMalformed, kSourceFile, __LINE__);
    return;
  }
  std::array<uint8_t, kMaxp.size> record{};
  // Version 1.0 as 16.16 fixed point: 1 << 16 gives 0x00010000.
  kolm::layout::Store(record.data(), kolm::layout::FieldOf(kMaxp, "version"), 0x00010000);
  kolmxml::GetTableFields(element, kMaxpForm, kMaxp, record.data(), usn);
  // Stopping here keeps a partly filled record out of the font.
  if (usn->code != 0) return;
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  KolmSetFontTable(font, 0, kolm::tag::maxp, kMaxp.size, record.data(), nullptr, usn);
  kolmxml::FrameworkCallFailed(usn);
}

const kolmxml::TableRegistration kMaxpRegistration(kolm::tag::maxp, ProcessMAXPDump,
                                                   ProcessMAXPFuse, &kMaxpForm);

}  // namespace

void ProcessMAXPDump(KmemHandle font, USNBlock* usn) {
  kolmxml::DumpVersionedTable(font, kolm::tag::maxp, kRootName, kMaxp, kolmxml::ToolCode::kMaxpMalformed, usn);
}

void ProcessMAXPFuse(KmemHandle font, USNBlock* usn) {
  FuseTableDocument(font, kMaxpForm, ParseMaxpElement, usn);
}
