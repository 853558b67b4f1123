// The 'gasp' table as a gaspTable document: one gaspRange per range with its size limit and its
// rendering flags. Versions 0 and 1 are read; the symmetric flags of version 1 and any other set
// bits are written only when set, so that a table passes through a dump and fuse unchanged.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "KolmHex.h"
#include "KolmReader.h"
#include "KolmXmlErrors.h"
#include "KolmXmlException.h"
#include "KolmXmlOutput.h"
#include "KolmXmlSettings.h"
#include "DocumentCheck.h"
#include "TableClasses.h"

namespace {

// Converts the 'gasp' table with a dumper and a fuser that share one list of flags, so both agree
// on the names and bits. The dumper checks the size, then prints each range. The fuser is driven
// by the parser: the opening root tag sets the version and reserves space, each gaspRange fills
// the next slot, and the closing root tag stores the table. The root must therefore open before
// any range, and failures are thrown as exceptions.
constexpr char kSourceFile[] = "Sources/TGASPTableFuser";
constexpr size_t kHeaderSize = 4;
constexpr size_t kRangeSize = 4;
// Lies above kHighestVersion on purpose, so a fuser that has not read a version fails the same
// test as one with an unsupported version.
constexpr uint16_t kUnsetVersion = 0xFFFF;
constexpr uint16_t kHighestVersion = 1;
constexpr int32_t kMaxRanges = 0xFFFF;

using kolmxml::ToolCode;

// Links one bit of a range's behavior word to its attribute. Flags that are not alwaysWritten
// appear only when set.
struct GaspFlag {
  uint16_t bit;
  const char* attribute;
  bool alwaysWritten;
};

// In the order the attributes are written.
const GaspFlag kFlags[] = {
    {0x0001, "kGASPGridFit", true},
    {0x0002, "kGASPDoGray", true},
    {0x0004, "kGASPSymmetricGridFit", false},
    {0x0008, "kGASPSymmetricSmoothing", false},
};
// Must cover exactly the bits listed in kFlags. The dumper writes the bits outside it as
// reservedFlags, and the fuser takes only those bits back from that attribute.
constexpr uint16_t kKnownFlags = 0x000F;

const char* const kDTDLines[] = {
    "<!DOCTYPE gaspTable [\n",
    "<!ELEMENT gaspTable (gaspRange*)>\n",
    "<!ELEMENT gaspRange EMPTY>\n",
    "<!ATTLIST gaspTable version CDATA #REQUIRED\n",
    "\tnumRanges CDATA #REQUIRED\n",
    ">\n",
    "<!ATTLIST gaspRange rangeMaxPPEM CDATA #REQUIRED\n",
    "\tkGASPGridFit CDATA #REQUIRED\n",
    "\tkGASPDoGray CDATA #REQUIRED\n",
    ">\n",
    "]>\n\n",
    nullptr,
};

// The document's form: the version and the count are the table's to check, a range's flags
// yes or no (or true or false), the flags of version 1 and any other bits only where set.
namespace form = kolm::xml::form;
// The size limit takes a form for either kind of 16-bit number, since the dump writes it signed.
constexpr form::Attribute kRangeAttributes[] = {
    {"rangeMaxPPEM", form::Number(kolmxml::kEither16Number)},
    {"kGASPGridFit", form::kBoolean},
    {"kGASPDoGray", form::kBoolean},
    {"kGASPSymmetricGridFit", form::kBoolean, form::Presence::kOptional},
    {"kGASPSymmetricSmoothing", form::kBoolean, form::Presence::kOptional},
    {"reservedFlags", form::Number(kolmxml::kHex16Number, 4), form::Presence::kOptional},
};
constexpr form::Element kRangeForm{"gaspRange", kRangeAttributes};
constexpr const char* kSizeKey[] = {"rangeMaxPPEM"};
constexpr form::Child kGaspChildren[] = {{&kRangeForm, 0, form::kAnyNumber, kSizeKey}};
constexpr form::Attribute kGaspAttributes[] = {
    {"version", form::Number(kolmxml::kUInt16Number)},
    {"numRanges", form::Number(kolmxml::kUInt16Number)},
};
constexpr form::Element kGaspForm{"gaspTable", kGaspAttributes, kGaspChildren};

class TGASPTableDumper : public TTableDumper {
 public:
  explicit TGASPTableDumper(KmemHandle font) : TTableDumper(font, kolm::tag::gasp) {}
  ~TGASPTableDumper() override = default;

  void OutputDTD(FILE*) override {
    if (kolmxml::OutputLines(kDTDLines) != 0) KOLMXML_THROW(ToolCode::kFileIO, "OutputDTD");
  }
  void OutputData(FILE* stream) override;
};

// Prints the root and one line per range, taking the ranges from the same cursor that read the
// header. The stream argument is not used.
void TGASPTableDumper::OutputData(FILE*) {
  kolm::Cursor in(kolm::ByteView(GetTableData(), GetTableSize()));
  uint16_t version = in.U16();
  uint16_t count = in.U16();
  // Every range the header counts must lie inside the table.
  if (!in.ok() || GetTableSize() < kHeaderSize + kRangeSize * count) {
    KOLMXML_THROW(ToolCode::kTooFewData, "iTableSize < 4 + 4 * numRanges");
  }
  OutputASCIIString(("<gaspTable version=\"" + std::to_string(version) + "\" numRanges=\"" +
                     std::to_string(count) + "\" >\n")
                        .c_str());
  for (uint16_t i = 0; i < count; ++i) {
    // Read as signed, so a limit stored as 0xFFFF is written as -1. The fuse casts it to 16
    // unsigned bits and gets 0xFFFF again.
    int16_t maxPPEM = in.S16();
    uint16_t behavior = in.U16();
    std::string line = "\t<gaspRange rangeMaxPPEM=\"" + std::to_string(maxPPEM) + "\"";
    for (const GaspFlag& flag : kFlags) {
      bool set = (behavior & flag.bit) != 0;
      if (set || flag.alwaysWritten) {
        line += std::string(" ") + flag.attribute + "=\"" + (set ? "yes" : "no") + "\"";
      }
    }
    // Keeps the bits that have no attribute of their own. A behavior of 0x0013 gives yes for the
    // first two flags and reservedFlags 0x0010.
    if ((behavior & ~kKnownFlags) != 0) {
      line += " reservedFlags=\"0x" + kolm::hex::Number(behavior & ~kKnownFlags, 4) + "\"";
    }
    OutputASCIIString((line + " />\n").c_str());
  }
  OutputASCIIString("</gaspTable>\n");
}

// Collects the ranges of one document between its opening and closing root tags. The parser's
// callbacks do the work, with the fields below carrying the state from one to the next.
class TGASPTableFuser : public TTableFuser {
 public:
  explicit TGASPTableFuser(KmemHandle font) : TTableFuser(font, kolm::tag::gasp) {}
  // This fuser is not meant to be copied: the copy constructor and the assignment both throw
  // kInternal.
  TGASPTableFuser(const TGASPTableFuser& other) : TTableFuser(other) {
    KOLMXML_THROW(ToolCode::kInternal, "true");
  }
  TGASPTableFuser& operator=(const TGASPTableFuser& other) {
    TTableFuser::operator=(other);
    KOLMXML_THROW(ToolCode::kInternal, "true");
  }
  ~TGASPTableFuser() override = default;

  uint16_t GetFormat() const { return fVersion; }
  // A document without a gaspTable root would otherwise store nothing and report nothing.
  void Fuse(FILE* stream) override {
    // The callbacks run inside this call and set fRootSeen, so the test can only come after it.
    TTableFuser::Fuse(stream);
    if (!fRootSeen) KOLMXML_THROW(ToolCode::kXMLBadToken, "no gaspTable root element");
  }
  StructureHandle CreateElementNodeType(const SaxNode* node) override;
  void EndStructure(const std::string& structure) override;
  void AddChild(const std::string& parent, const std::string& child) override;

 private:
  void StartRoot(const SaxNode* node);
  void AddRange(const SaxNode* node);
  void StoreRanges();

  // The version from the root, which EndStructure tests again before anything is stored.
  uint16_t fVersion = kUnsetVersion;
  // The slot for the next range, and at the end the number of ranges actually read. It never
  // exceeds fEntryCount.
  uint32_t fIndex = 0;
  uint32_t fEntryCount = 0;
  std::vector<uint8_t> fRanges;  // fEntryCount ranges of 4 bytes
  bool fRootSeen = false;
};

// Called for an opening tag. The base class makes the handle that is returned; the work on the
// attributes is done here as a side effect. A null handle is tolerated and only changes the trace
// text.
TTableFuser::StructureHandle TGASPTableFuser::CreateElementNodeType(const SaxNode* node) {
  StructureHandle handle = TTableFuser::CreateElementNodeType(node);
  std::string description = handle ? *handle : std::string("?????");
  if (gVerbose) {
    std::fprintf(gOutputFile, "=====\nCalling TGASPTableFuser::CreateElementNodeType( %s )\n",
                 TraceText(description));
  }
  if (NodeIsElement(node, "gaspTable")) {
    StartRoot(node);
  } else if (NodeIsElement(node, "gaspRange")) {
    AddRange(node);
  }
  if (gVerbose) {
    std::fprintf(gOutputFile, "=====\nExiting TGASPTableFuser::CreateElementNodeType( %s )\n",
                 TraceText(description));
    std::fprintf(stderr, "%s\n", description.c_str());
  }
  return handle;
}

// Takes the version and count from the root and starts with an empty set of ranges. The count
// fixes the size of fRanges, so AddRange never has to grow it.
void TGASPTableFuser::StartRoot(const SaxNode* node) {
  fRootSeen = true;
  fVersion = static_cast<uint16_t>(kolmxml::GetFormValue(node, form::AttributeOf(kGaspForm, "version")));
  if (fVersion > kHighestVersion) KOLMXML_THROW(ToolCode::kBadGaspFormat, "GetFormat() > 1");
  int32_t count = static_cast<int32_t>(
      kolmxml::GetFormValue(node, form::AttributeOf(kGaspForm, "numRanges")));
  if (count < 0 || count > kMaxRanges) {
    KOLMXML_THROW(ToolCode::kXMLParse, "numRanges < 0 || numRanges > 65535");
  }
  fEntryCount = static_cast<uint32_t>(count);
  fIndex = 0;
  fRanges.assign(kRangeSize * fEntryCount, 0);
}

// Fills the next slot of fRanges with the size limit and the behavior word. A range beyond the
// number the root announced is refused before anything is written, which also stops a range that
// comes before the root, as fEntryCount is still 0 then.
void TGASPTableFuser::AddRange(const SaxNode* node) {
  if (fIndex >= fEntryCount) KOLMXML_THROW(ToolCode::kTooManyGaspRanges, "fIndex > fEntryCount-1");
  auto value = [&](const char* name) {
    return kolmxml::GetFormValue(node, form::AttributeOf(kRangeForm, name));
  };
  uint16_t maxPPEM = static_cast<uint16_t>(value("rangeMaxPPEM"));
  uint16_t behavior = 0;
  for (const GaspFlag& flag : kFlags) {
    // Relies on an optional flag that is left out being read as 0, so that its bit stays clear.
    if (value(flag.attribute) != 0) behavior |= flag.bit;
  }
  // Known bits are masked out of reservedFlags, so they can be set only through their own
  // attributes. A value of 0x0011 adds just 0x0010.
  behavior |= static_cast<uint16_t>(value("reservedFlags") & ~kKnownFlags);
  kolm::StoreU16(&fRanges[kRangeSize * fIndex], maxPPEM);
  kolm::StoreU16(&fRanges[kRangeSize * fIndex + 2], behavior);
  ++fIndex;
}

// Called for a closing tag. Only the end of the root has an effect, since each range was already
// recorded when its tag opened.
void TGASPTableFuser::EndStructure(const std::string& structure) {
  if (gVerbose) {
    std::fputs("=====\nExecuting TGASPTableFuser::EndStructure()\n", gOutputFile);
    std::fprintf(stderr, "%s\n", structure.c_str());
    std::fputs("=====\n", gOutputFile);
  }
  if (StructureEndsElement(structure, "gaspTable")) {
    if (!fRootSeen || fVersion > kHighestVersion) {
      KOLMXML_THROW(ToolCode::kBadGaspFormat, "GetFormat() > 1");
    }
    StoreRanges();
  } else if (StructureEndsElement(structure, "gaspRange")) {
    if (gVerbose) std::fputs("Closing a gaspRange\n", stderr);
  }
  if (gVerbose) std::fputs("=====\nExiting TGASPTableFuser::EndStructure()\n", gOutputFile);
}

// Builds the table from the ranges actually read, not from the number announced. If numRanges is 5
// and 3 ranges follow, fRanges has 20 bytes, but only 12 are copied, the header says 3 and the
// table is 16 bytes long.
void TGASPTableFuser::StoreRanges() {
  std::vector<uint8_t> table(kHeaderSize + kRangeSize * fIndex);
  kolm::StoreU16(&table[0], fVersion);
  kolm::StoreU16(&table[2], static_cast<uint16_t>(fIndex));
  std::copy(fRanges.begin(), fRanges.begin() + kRangeSize * fIndex, table.begin() + kHeaderSize);
  StoreTable(table);
}

// It changes nothing; it only traces, and only with -v.
void TGASPTableFuser::AddChild(const std::string& parent, const std::string& child) {
  if (!gVerbose) return;
  std::fputs("=====\nExecuting TGASPTableFuser::AddChild()\n", gOutputFile);
  std::fprintf(stderr, "%s\n%s\n", parent.c_str(), child.c_str());
  std::fputs("=====\n", gOutputFile);
  if (StructureEndsElement(parent, "gaspTable") && StructureEndsElement(child, "gaspRange")) {
    std::fputs("Adding a range to a table\n", stderr);
  }
  std::fputs("=====\nExiting TGASPTableFuser::AddChild()\n", gOutputFile);
}

// Makes both classes and the form known for the tag during static initialization, so nothing in
// this file calls them directly.
const kolmxml::TableClassRegistration<TGASPTableDumper, TGASPTableFuser> kGASPClasses{
    {kolm::tag::gasp}, &kGaspForm};

}  // namespace
