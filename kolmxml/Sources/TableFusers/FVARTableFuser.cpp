// The 'fvar' fuser.
#include "FVARTableFuser.h"

#include <cstdio>

#include "KolmReader.h"
#include "KolmXmlErrors.h"
#include "KolmXmlException.h"
#include "KolmXmlSettings.h"

namespace {

// Collects axes and named instances from element events, then lays them out as one 'fvar' table.
// The root's start fixes both counts and allocates the slots; axes are then filled in order, and
// the first instance is refused until the declared number has arrived. fAxisIndex has two jobs: it
// counts axes at first, and after an instance starts it counts that instance's coordinate values.
// fInInstance tells whether values are accepted, and fPostScriptNames decides the record length
// for the whole table. BuildTable runs when the root ends, after the instance count has been
// checked.
constexpr char kSourceFile[] = "Sources/TableFusers/TFVARTableFuser";
constexpr int32_t kFixed1 = 0x00010000;
constexpr uint16_t kHiddenAxis = 0x0001;
constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kAxisSize = 20;

using kolmxml::ToolCode;

}  // namespace

TFVARTableFuser::TFVARTableFuser(KmemHandle font) : TTableFuser(font, kolm::tag::fvar) {}

TFVARTableFuser::TFVARTableFuser(const TFVARTableFuser& other) : TTableFuser(other) {
  KOLMXML_THROW(ToolCode::kInternal, "true");
}

TTableFuser::StructureHandle TFVARTableFuser::CreateElementNodeType(const SaxNode* node) {
  StructureHandle handle = TTableFuser::CreateElementNodeType(node);
  if (gVerbose) {
    std::fprintf(gOutputFile, "=====\nCalling TFVARTableFuser::CreateElementNodeType( %s )\n",
                 handle ? TraceText(*handle) : "?????");
  }
  if (NodeIsElement(node, "FVARTable")) {
    StartRoot(node);
  } else if (NodeIsElement(node, "fvarAxis")) {
    AddAxis(node);
  } else if (NodeIsElement(node, "fvarInstance")) {
    StartInstance(node);
  } else if (NodeIsElement(node, "fvarAxisValue")) {
    AddAxisValue(node);
  }
  return handle;
}

void TFVARTableFuser::StartRoot(const SaxNode* node) {
  fRootSeen = true;
  fVersion = static_cast<int32_t>(GetValue(node, "version"));
  if (fVersion != kFixed1) KOLMXML_THROW(ToolCode::kBadFvarVersion, "fVersion != fixed1");
  fAxisCount = static_cast<uint16_t>(GetValue(node, "axisCount"));
  fInstanceCount = static_cast<uint16_t>(GetValue(node, "instanceCount"));
  fAxes.assign(fAxisCount, Axis());
  fInstances.assign(fInstanceCount, Instance());
  // Coordinates are sized up front because AddAxisValue writes by index and does not grow the
  // vector.
  for (Instance& instance : fInstances) instance.fCoordinates.assign(fAxisCount, 0);
  fAxisIndex = 0;
  fInstanceIndex = 0;
  fInInstance = false;
  fPostScriptNames = false;
}

void TFVARTableFuser::AddAxis(const SaxNode* node) {
  if (!fRootSeen || fAxisIndex >= fAxisCount) {
    KOLMXML_THROW(ToolCode::kTooManyFvarAxes, "fAxisIndex >= fAxisCount");
  }
  Axis& axis = fAxes[fAxisIndex];
  axis.tag = static_cast<uint32_t>(GetValue(node, "tag"));
  axis.minValue = static_cast<int32_t>(GetValue(node, "minValue"));
  axis.defaultValue = static_cast<int32_t>(GetValue(node, "defaultValue"));
  axis.maxValue = static_cast<int32_t>(GetValue(node, "maxValue"));
  axis.flags = static_cast<uint16_t>(GetValue(node, "flags"));
  // The hidden-axis flag is the one flag an axis may carry.
  if ((axis.flags & ~kHiddenAxis) != 0) {
    KOLMXML_THROW(ToolCode::kFvarAxisFlags, "fAxes[ fAxisIndex ].flags != 0");
  }
  axis.nameID = static_cast<uint16_t>(GetValue(node, "nameRefID"));
  // The default must lie within the range, bounds included: 100, 400, 900 passes, as does an axis
  // whose three values are equal, while a minimum of 500 with a default of 400 throws.
  if (axis.minValue > axis.defaultValue) {
    KOLMXML_THROW(ToolCode::kFvarAxisRange,
                  "fAxes[ fAxisIndex ].minValue > fAxes[ fAxisIndex ].defaultValue");
  }
  if (axis.defaultValue > axis.maxValue) {
    KOLMXML_THROW(ToolCode::kFvarAxisRange,
                  "fAxes[ fAxisIndex ].defaultValue > fAxes[ fAxisIndex ].maxValue");
  }
  ++fAxisIndex;
}

void TFVARTableFuser::StartInstance(const SaxNode* node) {
  // For the first instance this checks that the declared axes have arrived. For a later one
  // fAxisIndex holds the number of values read by the instance before it, so the same test catches
  // a short predecessor.
  if (!fRootSeen || fAxisIndex != fAxisCount) {
    KOLMXML_THROW(ToolCode::kTooFewFvarAxes, "fAxisIndex != fAxisCount");
  }
  if (fInInstance || fInstanceIndex >= fInstanceCount) {
    KOLMXML_THROW(ToolCode::kTooManyFvarInstances, "fInstanceIndex >= fInstanceCount");
  }
  Instance& instance = fInstances[fInstanceIndex];
  instance.fFlags = static_cast<uint16_t>(GetValue(node, "flags"));
  if (instance.fFlags != 0) {
    KOLMXML_THROW(ToolCode::kFvarInstanceFlags, "fInstances[ fInstanceIndex ].fFlags != 0");
  }
  instance.fNameID = static_cast<uint16_t>(GetValue(node, "nameRefID"));
  // The attribute is optional, but one instance that has it lengthens the records of all
  // instances, since the table has a single instance size. Instances without it keep the default
  // 0xFFFF.
  if (node->FindAttribute("postScriptNameRefID") != nullptr) {
    instance.fPostScriptNameID = static_cast<uint16_t>(GetValue(node, "postScriptNameRefID"));
    fPostScriptNames = true;
  }
  // From here the index counts coordinate values instead of axes.
  fAxisIndex = 0;
  fInInstance = true;
}

void TFVARTableFuser::AddAxisValue(const SaxNode* node) {
  if (!fInInstance || fAxisIndex >= fAxisCount) {
    KOLMXML_THROW(ToolCode::kTooManyFvarAxes, "fAxisIndex >= fAxisCount");
  }
  int32_t axis = static_cast<int32_t>(GetValue(node, "axisRefID"));
  // The reference is kept signed so that a negative one is caught here, before it is cast and used
  // as an index.
  if (axis < 0 || axis >= fAxisCount) {
    KOLMXML_THROW(ToolCode::kTooManyFvarAxes, "axisRefID >= fAxisCount");
  }
  // The slot comes from axisRefID, not from arrival order, so values given for axis 1 and then
  // axis 0 still end up in axis order.
  fInstances[fInstanceIndex].fCoordinates[static_cast<uint32_t>(axis)] =
      static_cast<int32_t>(GetValue(node, "value"));
  ++fAxisIndex;
}

void TFVARTableFuser::EndStructure(const std::string& structure) {
  if (StructureEndsElement(structure, "fvarInstance")) {
    if (!fInInstance) return;
    fInInstance = false;
    // The index moves only when the element ends, because AddAxisValue uses it to find the open
    // instance.
    ++fInstanceIndex;
  } else if (StructureEndsElement(structure, "FVARTable")) {
    // Without instances the axes are counted here: an axis left out is never a zero axis.
    if (fInstanceCount == 0 && fAxisIndex != fAxisCount) {
      KOLMXML_THROW(ToolCode::kTooFewFvarAxes, "fAxisIndex != fAxisCount");
    }
    // StartInstance already refuses surplus instances, so this catches a document with fewer than
    // it declared.
    if (fInstanceIndex != fInstanceCount) {
      KOLMXML_THROW(ToolCode::kTooFewFvarInstances, "fInstanceIndex != fInstanceCount");
    }
    BuildTable();
  }
}

void TFVARTableFuser::BuildTable() {
  // With 2 axes an instance takes 4 + 8 = 12 bytes, or 14 with PostScript names. With 3 instances
  // the table is then 16 + 40 + 36 = 92 bytes, or 98.
  uint32_t instanceSize = 4 + 4u * fAxisCount + (fPostScriptNames ? 2 : 0);
  uint32_t size = kHeaderSize + kAxisSize * fAxisCount + fInstanceCount * instanceSize;
  if (gVerbose) {
    std::fprintf(stderr, "About to fuse a 'fvar' table with %d axes and %d instances\n", fAxisCount,
                 fInstanceCount);
    std::fprintf(stderr, "\tWe need %u bytes\n", size);
  }
  std::vector<uint8_t> table(size);
  uint8_t* p = table.data();
  kolm::StoreU32(p, static_cast<uint32_t>(fVersion));
  // This is the offset of the axis array, which follows the header directly, so the header size
  // serves as its value.
  kolm::StoreU16(p + 4, kHeaderSize);
  // OpenType defines this header field as reserved, with the fixed value 2.
  kolm::StoreU16(p + 6, 2);
  kolm::StoreU16(p + 8, fAxisCount);
  kolm::StoreU16(p + 10, kAxisSize);
  kolm::StoreU16(p + 12, fInstanceCount);
  // Readers step through the instances by this size and can tell from it whether the PostScript
  // name field is present, so it must agree with the stride used below.
  kolm::StoreU16(p + 14, static_cast<uint16_t>(instanceSize));
  p += kHeaderSize;
  for (const Axis& axis : fAxes) {
    kolm::StoreU32(p, axis.tag);
    kolm::StoreU32(p + 4, static_cast<uint32_t>(axis.minValue));
    kolm::StoreU32(p + 8, static_cast<uint32_t>(axis.defaultValue));
    kolm::StoreU32(p + 12, static_cast<uint32_t>(axis.maxValue));
    kolm::StoreU16(p + 16, axis.flags);
    kolm::StoreU16(p + 18, axis.nameID);
    p += kAxisSize;
  }
  for (const Instance& instance : fInstances) {
    kolm::StoreU16(p, instance.fNameID);
    kolm::StoreU16(p + 2, instance.fFlags);
    for (uint32_t axis = 0; axis < fAxisCount; ++axis) {
      kolm::StoreU32(p + 4 + 4 * axis, static_cast<uint32_t>(instance.fCoordinates[axis]));
    }
    // The name ID follows the last coordinate, at offset 12 when there are 2 axes. The condition
    // must match the one behind instanceSize, or the write would run past the record.
    if (fPostScriptNames) kolm::StoreU16(p + 4 + 4u * fAxisCount, instance.fPostScriptNameID);
    p += instanceSize;
  }
  bool added = StoreTable(table);
  if (gVerbose) std::fputs(added ? "\tTable added!\n" : "\tTable **NOT** added!\n", stderr);
}
