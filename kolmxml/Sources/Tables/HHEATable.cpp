// The 'hhea' and 'vhea' tables (36 bytes each) as one empty element whose attributes carry the
// version and every field but the reserved words.
#include <array>

#include "HeaderTables.h"
#include "KolmTags.h"
#include "TableRegistry.h"
#include "WalkTableDocument.h"

namespace {

// Converts the 'hhea' and 'vhea' tables to XML and back through one pair of functions, with a
// MetricsHeaderKind telling them which table to serve. The dump is passed on whole to
// DumpVersionedTable. The fuse checks the version, stores it in a zeroed record, has
// GetTableFields fill in the rest and sets the font's table only when nothing has failed.
constexpr char kSourceFile[] = "Sources/HHEATable";

using kolmxml::ToolCode;

// The field list is given twice because the array's length has to be a template argument: the
// first use counts the attributes, the second makes them.
constexpr auto kHheaAttributes =
    kolmxml::VersionedAttributes<kolmxml::VersionedAttributeCount(kolm::layout::kHheaFields)>(
        kolm::layout::kHheaFields);
constexpr auto kVheaAttributes =
    kolmxml::VersionedAttributes<kolmxml::VersionedAttributeCount(kolm::layout::kVheaFields)>(
        kolm::layout::kVheaFields);
constexpr kolm::xml::form::Element kHheaForm{"hheaTable", kHheaAttributes};
constexpr kolm::xml::form::Element kVheaForm{"vheaTable", kVheaAttributes};

struct MetricsHeaderKind {
  uint32_t tag;
  const char* rootName;
  ToolCode malformed;
  const kolm::layout::Layout& layout;
  const kolm::xml::form::Element& form;
  // 'vhea' 1.0 and 1.1 give the fields different meanings, so its version is kept as the
  // document gives it; 'hhea' knows only 1.0.
  bool keepsMinorVersion;
};

const MetricsHeaderKind kHhea{kolm::tag::hhea, "hheaTable", ToolCode::kHheaMalformed,
                              kolm::layout::kHhea, kHheaForm, false};
const MetricsHeaderKind kVhea{kolm::tag::vhea, "vheaTable", ToolCode::kVheaMalformed,
                              kolm::layout::kVhea, kVheaForm, true};

void ParseMetricsHeader(const MetricsHeaderKind& kind, KmemHandle font, const xmlNode* element,
                        USNBlock* usn) {
  if (usn->code != 0) return;
  if (element == nullptr) {
    kolmxml::FailAndReport(usn, ToolCode::kXMLParse, kSourceFile, __LINE__);
    return;
  }
  int32_t major = 0, minor = 0;
  if (!kolmxml::GetVersionAttributes(element, kind.form, major, minor, usn)) return;
  // A minor version of 0x1000 stands for 1.1, the lower half of 0x00011000. Both tables accept it
  // here, and keepsMinorVersion decides below whether it is stored.
  if (major != 1 || (minor != 0 && minor != 0x1000)) {
    kolmxml::FailAndReport(usn, kind.malformed, kSourceFile, __LINE__);
    return;
  }
  // Sized by 'hhea' but used for both tables, so the two layouts must keep the same size.
  std::array<uint8_t, kolm::layout::kHhea.size> record{};  // the reserved words stay 0
  // For major 1 and minor 0x1000, 'vhea' stores 0x00011000 and 'hhea' stores 0x00010000.
  uint32_t version =
      kind.keepsMinorVersion ? 0x00010000u | static_cast<uint32_t>(minor) : 0x00010000u;
  kolm::layout::Store(record.data(), kolm::layout::FieldOf(kind.layout, "version"), version);
  kolmxml::GetTableFields(element, kind.form, kind.layout, record.data(), usn);
  // A field that could not be read stops the fuse here, before the framework is given the record.
  if (usn->code != 0) return;
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  KolmSetFontTable(font, 0, kind.tag, kind.layout.size, record.data(), nullptr, usn);
  kolmxml::FrameworkCallFailed(usn);
}

void DumpMetricsHeader(const MetricsHeaderKind& kind, KmemHandle font, USNBlock* usn) {
  kolmxml::DumpVersionedTable(font, kind.tag, kind.rootName, kind.layout, kind.malformed, usn);
}

void FuseMetricsHeader(const MetricsHeaderKind& kind, KmemHandle font, USNBlock* usn) {
  FuseTableDocument(
      font, kind.form,
      [&kind](KmemHandle target, const xmlNode* element, int, USNBlock* status) {
        ParseMetricsHeader(kind, target, element, status);
      },
      usn);
}

const kolmxml::TableRegistration kHheaRegistration(kHhea.tag, ProcessHHEADump, ProcessHHEAFuse,
                                                   &kHheaForm);
const kolmxml::TableRegistration kVheaRegistration(kVhea.tag, ProcessVHEADump, ProcessVHEAFuse,
                                                   &kVheaForm);

}  // namespace

void ProcessHHEADump(KmemHandle font, USNBlock* usn) { DumpMetricsHeader(kHhea, font, usn); }
void ProcessVHEADump(KmemHandle font, USNBlock* usn) { DumpMetricsHeader(kVhea, font, usn); }
void ProcessHHEAFuse(KmemHandle font, USNBlock* usn) { FuseMetricsHeader(kHhea, font, usn); }
void ProcessVHEAFuse(KmemHandle font, USNBlock* usn) { FuseMetricsHeader(kVhea, font, usn); }
