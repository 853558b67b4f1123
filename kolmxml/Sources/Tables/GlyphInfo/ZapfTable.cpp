// The whole 'Zapf' table of the glyph-info model.
#include "GlyphInfo/ZapfTable.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "DocumentForm.h"
#include "KolmXmlInput.h"
#include "KolmXmlSettings.h"

namespace kolmxml::zapf {
namespace {

// Converts the whole table between XML, bytes and one model of four lists: glyph infos, groups of
// groups, glyph groups and feature infos. The element constructor fills the lists from XML and
// Resurrect fills them from bytes, while WriteXML and Flatten are the ways back. In the bytes, a
// header and one offset per glyph lead to the glyph records, which point into an extra-info area
// by offsets relative to its start. Flatten measures every part before it appends any, so the size
// methods and the appending methods must agree to the byte.
constexpr char kSourceFile[] = "Sources/ZapfTable";

// Adds 3 and clears the two low bits: 13 becomes 16, and 16 stays 16. Values within 3 of the
// 32-bit maximum would wrap; Flatten's limit on the total keeps its arguments far below that.
uint32_t RoundUp4(uint32_t value) { return (value + 3) & ~3u; }

// Many glyphs can point to the same group or feature info, and each must enter the model once. The
// search is linear.
void AddOnce(std::vector<uint32_t>& list, uint32_t value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// An offset from the extra-info area that must leave room for `size` bytes in the table.
bool InTable(kolm::ByteView table, uint32_t extraInfo, uint32_t offset, uint32_t size) {
  // Added in 64 bits because a 32-bit sum could wrap back into the table: 0x10 + 0xFFFFFFF8 would
  // give 8, but here gives 0x100000008 and is refused.
  const uint64_t at = uint64_t{extraInfo} + offset;
  return at <= table.size() && table.Has(static_cast<size_t>(at), size);
}

void ReportGlyphOffset(uint32_t glyph, uint32_t glyphCount, uint32_t offset, size_t length) {
  std::fprintf(stderr,
               "##### ERROR:  Glyph %u (of %u) has an offset of 0x%08X; the table is 0x%08zX bytes "
               "long.\n",
               glyph, glyphCount, offset, length);
}

// What the glyph records say about groups and feature infos.
struct Collected {
  std::vector<uint32_t> groups;        // distinct group record offsets
  std::vector<uint32_t> altForms;      // groups that head a glyph's group list
  std::vector<uint32_t> features;      // distinct feature info offsets
  // Lets Resurrect give each feature info its glyphs back, since the link is kept in the glyph
  // records.
  std::vector<uint32_t> featureOfGlyph;  // per glyph, kNoOffset for none
};

// Adds the group record at o, or every entry of the group list at o.
bool CollectGroup(kolm::ByteView table, uint32_t extraInfo, uint32_t offset, Collected& found,
                  USNBlock* usn) {
  // Having no group is a normal case, not a failure.
  if (offset == kNoOffset) return true;
  uint16_t header = 0;
  if (!InTable(table, extraInfo, offset, 2) || !table.U16(extraInfo + offset, header)) {
    Fail(usn, ToolCode::kTooFewData, kSourceFile, __LINE__);
    return false;
  }
  // Without this flag the offset leads straight to a single group record, the form Flatten uses
  // for a glyph in one group that is not an alternate-forms group.
  if ((header & kGroupNameEntry) == 0) {
    AddOnce(found.groups, offset);
    return true;
  }
  uint32_t count = header & kGroupEntryCountMask;
  // Two header bytes and two filler bytes precede the entries, so a list of 3 needs 4 + 4 * 3 = 16
  // bytes. The count comes from a 16-bit word, so the product cannot overflow.
  if (!InTable(table, extraInfo, offset, 4 + 4 * count)) {
    Fail(usn, ToolCode::kTooFewData, kSourceFile, __LINE__);
    return false;
  }
  kolm::Cursor entries(table, size_t(extraInfo) + offset + 4);  // the list is inside, as checked above
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = entries.U32();
    // FlattenGroupList writes this value as the first entry when the glyph has no alternate-forms
    // group. Skipping it also leaves altForms untouched for the list.
    if (entry == kNoOffset) continue;
    uint16_t entryHeader = 0;
    // An entry names a group record; one naming another list would let lists chain forever.
    if (!InTable(table, extraInfo, entry, 2) || !table.U16(extraInfo + entry, entryHeader) ||
        (entryHeader & kGroupNameEntry) != 0) {
      Fail(usn, ToolCode::kTooFewData, kSourceFile, __LINE__);
      return false;
    }
    // Only the first position carries the alternate-forms meaning; the same group is still
    // collected as an ordinary one.
    if (i == 0) AddOnce(found.altForms, entry);
    AddOnce(found.groups, entry);
  }
  return true;
}

bool IsIn(const std::vector<uint32_t>& list, uint32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// Returns at the first failure and leaves the model partly filled, so the caller must test usn
// before using it, as FuseZapfElement does.
TZapfTable::TZapfTable(KmemHandle font, const xmlNode* element, USNBlock* usn) : TZapfTable(font) {
  // Taking the address of status yields its inner block, which the record constructors below work
  // on; the caller's block learns of a failure when status is destroyed.
  NodeStatus status(usn);
  if (!CheckNode(element, kSourceFile, __LINE__, &status)) return;
  uint32_t position = 0;
  std::map<uint16_t, int> described;  // glyph -> the line of its glyphInfo
  for (const xmlNode* child : ElementChildren(element)) {
    if (!CheckNode(child, kSourceFile, __LINE__, &status)) return;
    ShowNode(child);
    const bool isElement = child->type == XML_ELEMENT_NODE;
    if (isElement && NodeNameIs(child, "glyphInfo")) {
      TGlyphInfo info(font, child, &status);
      if (status.failed()) return;
      // A glyph's info given twice, or more infos than glyphs, would be dropped unseen.
      const int line = kolm::xml::form::LineOf(child);
      // An insertion for a glyph already present changes nothing and returns the existing entry,
      // which is how the message can name the line of the first info.
      const auto [first, added] = described.emplace(info.GetGlyph(), line);
      if (!added || position >= fGlyphInfos.GetCount()) {
        Fail(&status, ToolCode::kXMLParse, kSourceFile, __LINE__,
             "line " + std::to_string(line) + ": glyphInfo for glyph " +
                 std::to_string(info.GetGlyph()) +
                 (added ? " past the font's glyph count"
                        : ", whose info is on line " + std::to_string(first->second)));
        return;
      }
      // The slot is the child's position in the element, not its glyph number: a document whose
      // only info is for glyph 40 stores it in slot 0. Resurrect, by contrast, uses the glyph
      // number as the slot.
      fGlyphInfos.SetAt(position, info);
    } else if (isElement && NodeNameIs(child, "namedGroupGroup")) {
      TNamedGroupGroup group(font, child, &status);
      if (status.failed()) return;
      fGroupGroups.Append(group);
    } else if (isElement && NodeNameIs(child, "namedGlyphGroup")) {
      TNamedGlyphGroup group(font, child, &status);
      if (status.failed()) return;
      fGlyphGroups.Append(group);
    } else if (isElement && NodeNameIs(child, "featureInfo")) {
      TFeatureInfo info(font, child, &status);
      if (status.failed()) return;
      fFeatureInfos.Append(info);
    } else {
      // Ignorable nodes were left out by ElementChildren, so what arrives here is stray text or an
      // element the table does not know.
      FailUnexpectedNode(child, kSourceFile, __LINE__, &status);
      return;
    }
    ++position;
  }
}

// The order of the lists is the one the DTD prescribes, and the chain stops at the first failed
// write.
bool TZapfTable::WriteXML(XMLWriter& writer, uint32_t level) const {
  return writer.Write(level, "<ZapfTable version=\"1.0\">\n") &&
         fGlyphInfos.WriteXML(writer, level + 1) && fGroupGroups.WriteXML(writer, level + 1) &&
         fGlyphGroups.WriteXML(writer, level + 1) && fFeatureInfos.WriteXML(writer, level + 1) &&
         writer.Write(level, "</ZapfTable>\n");
}

// Works in two stages: a scan of the glyph records collects the distinct group and feature
// offsets, then each collected offset is read once into its list. The glyph count comes from the
// font, as the table header holds none, so a table made for another number of glyphs is read with
// the wrong extent.
void TZapfTable::Resurrect(kolm::ByteView data, uint32_t& consumed, USNBlock* usn) {
  consumed = 0;
  uint32_t glyphCount = 0;
  if (!CountGlyphs(fFont, glyphCount, usn)) return;
  fGlyphInfos = TGlyphInfoArray(fFont);
  fGroupGroups = TNamedGroupGroupArray(fFont);
  fGlyphGroups = TNamedGlyphGroupArray(fFont);
  fFeatureInfos = TFeatureInfoArray(fFont);
  KOLMXML_STEP(usn);
  uint32_t extraInfo = 0;
  // The 64-bit product keeps a large glyph count from wrapping. An extra-info offset equal to the
  // table's size is accepted: it is an empty area, as in a table with neither groups nor features.
  if (!data.Has(0, kZapfHeaderSize + 4ull * glyphCount) || !data.U32(4, extraInfo) ||
      extraInfo > data.size()) {
    Fail(usn, ToolCode::kTooFewData, kSourceFile, __LINE__);
    return;
  }
  Collected found;
  found.featureOfGlyph.assign(glyphCount, kNoOffset);
  uint64_t used = 0;
  kolm::Cursor records(data, kZapfHeaderSize);  // every glyph's offset is inside, as checked above
  for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
    if (gVerbose && glyph % 100 == 0) std::fprintf(stderr, "'Zapf' table dump:  Scanning glyph %u\n", glyph);
    const uint32_t record = records.U32();
    // A zero offset marks a glyph without a record; position 0 belongs to the header.
    if (record == 0) continue;
    if (!data.Has(record, kEmptyGlyphRecordSize)) {
      ReportGlyphOffset(glyph, glyphCount, record, data.size());
      Fail(usn, ToolCode::kTooFewData, kSourceFile, __LINE__);
      return;
    }
    kolm::Cursor fields(data, record);  // the 12 bytes of an empty record, inside
    const uint32_t groupOffset = fields.U32(), featureOffset = fields.U32();
    const uint16_t unitCount = fields.U16(), kindCount = fields.U16();
    // Tests only that each offset starts inside the table; the readers of the group and the
    // feature info check the bytes they need.
    for (uint32_t offset : {groupOffset, featureOffset}) {
      if (offset != kNoOffset && !InTable(data, extraInfo, offset, 1)) {
        ReportGlyphOffset(glyph, glyphCount, offset, data.size());
        Fail(usn, ToolCode::kTooFewData, kSourceFile, __LINE__);
        return;
      }
    }
    // Zero is a usable offset, the very start of the extra-info area, where Flatten puts the first
    // group list. It is therefore traced and not refused; kNoOffset is the mark for none.
    if (gVerbose && groupOffset == 0) std::fprintf(stderr, "Glyph %u has a group offset of zero!\n", glyph);
    if (!CollectGroup(data, extraInfo, groupOffset, found, usn)) return;
    if (featureOffset != kNoOffset) {
      if (gVerbose) std::fprintf(stderr, "\tfFeatOffset == 0x%08X\n", featureOffset);
      found.featureOfGlyph[glyph] = featureOffset;
      AddOnce(found.features, featureOffset);
    }
    // A record with neither code units nor kinds yields no glyph info, though its group and
    // feature offsets have already been collected above.
    if (unitCount != 0 || kindCount != 0) {
      TGlyphInfo info(fFont, static_cast<uint16_t>(glyph));
      uint32_t size = 0;
      info.Resurrect(data.From(record), size, usn);
      if (usn->code != 0) return;
      fGlyphInfos.SetAt(glyph, info);
      used += size;
    }
  }
  // Records lie in the order of their lists, so offset order gives the lists back as written.
  std::sort(found.groups.begin(), found.groups.end());
  std::sort(found.features.begin(), found.features.end());
  // Offsets count from the start of this view, so they are used on it without adding extraInfo.
  kolm::ByteView area = data.From(extraInfo);
  for (size_t i = 0; i < found.groups.size(); ++i) {
    uint32_t offset = found.groups[i];
    if (gVerbose) {
      std::fprintf(stderr, "'Zapf' table dump:  Scanning group %zu of %zu, offset 0x%08X\n", i,
                   found.groups.size(), extraInfo + offset);
    }
    uint16_t header = 0;
    if (!area.U16(offset, header)) {  // every group was found inside the table
      Fail(usn, ToolCode::kTooFewData, kSourceFile, __LINE__);
      return;
    }
    uint32_t size = 0;
    // The group record does not supply this flag; it follows from having headed some glyph's group
    // list during the scan.
    const bool altForms = IsIn(found.altForms, offset);
    // A group of groups is read from its header word on, while a lone glyph group is read from
    // behind it, which is why only the other branch adds 2 to the size.
    if ((header & kGroupOfGroups) != 0) {
      TNamedGroupGroup group(fFont);
      group.Resurrect(area.From(offset), size, usn);
      group.SetAltForms(altForms);
      if (usn->code != 0) return;
      fGroupGroups.Append(group);
    } else {
      // A group written on its own: its header word, then the group.
      TNamedGlyphGroup group(fFont);
      group.Resurrect(area.From(offset + 2), size, usn);
      group.SetAltForms(altForms);
      if (usn->code != 0) return;
      fGlyphGroups.Append(group);
      size += 2;
    }
    used += size;
  }
  for (size_t i = 0; i < found.features.size(); ++i) {
    uint32_t offset = found.features[i];
    if (gVerbose) {
      std::fprintf(stderr, "'Zapf' table dump:  Scanning feature info %zu of %zu, offset == 0x%08X\n",
                   i, found.features.size(), offset);
    }
    TFeatureInfo info(fFont);
    uint32_t size = 0;
    info.Resurrect(area.From(offset), size, usn);
    if (usn->code != 0) return;
    // Goes over all glyphs for each feature info, which adds its glyphs in ascending order.
    for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
      if (found.featureOfGlyph[glyph] == offset) info.AddGlyph(static_cast<uint16_t>(glyph));
    }
    fFeatureInfos.Append(info);
    used += size;
  }
  // The sum is kept in 64 bits and capped, because records that overlap in the table can add up to
  // more than its length.
  consumed = static_cast<uint32_t>(std::min<uint64_t>(used, UINT32_MAX));
}

// The caller has no status to pass, so a failure of either search stays in a local block; the
// offset found is dropped.
bool TZapfTable::IsGlyphInAltFormsGroup(uint16_t glyph) const {
  USNBlock own;
  ClearUSN(&own);
  uint32_t offset = 0;
  return fGroupGroups.FindAltFormsGroupOffset(glyph, offset, &own) ||
         fGlyphGroups.FindAltFormsGroupOffset(glyph, offset, &own);
}

uint32_t TZapfTable::CountGroupsWithGlyph(uint16_t glyph) const {
  return fGroupGroups.CountGroupsWithGlyph(glyph) + fGlyphGroups.CountGroupsWithGlyph(glyph);
}

// Gives 0 when the record can point straight at the group or at nothing. Otherwise there are 4
// header bytes and 4 per entry, where a missing alternate-forms group still takes an empty first
// entry: two plain groups need 4 + 4 * 3 = 16 bytes, two with one of them alternate need 12, and a
// single alternate one needs 8.
uint32_t TZapfTable::GetGroupListSize(uint16_t glyph) const {
  uint32_t count = CountGroupsWithGlyph(glyph);
  bool altForms = IsGlyphInAltFormsGroup(glyph);
  if (count <= 1 && !altForms) return 0;
  return 4 + 4 * (altForms ? count : count + 1);
}

// Must append exactly GetGroupListSize bytes, since Flatten has already derived later offsets from
// that number. After the first entry, the two AppendGroupOffsets calls together have to supply
// count - 1 offsets.
void TZapfTable::FlattenGroupList(FTBHandle builder, uint16_t glyph, uint32_t groupGroupBase,
                                  uint32_t glyphGroupBase, USNBlock* usn) const {
  if (GetGroupListSize(glyph) == 0) return;
  uint32_t count = CountGroupsWithGlyph(glyph);
  uint32_t first = kNoOffset, offset = 0;
  if (fGroupGroups.FindAltFormsGroupOffset(glyph, offset, usn)) {
    first = groupGroupBase + offset;
  } else if (usn->code == 0 && fGlyphGroups.FindAltFormsGroupOffset(glyph, offset, usn)) {
    first = glyphGroupBase + offset;
  } else {
    ++count;
  }
  // The last branch above is also taken when a search fails, so the count and the first entry mean
  // nothing until this test has passed.
  if (usn->code != 0) return;
  KOLMXML_STEP(usn);
  FTBAppendShort(builder, static_cast<uint16_t>(kGroupNameEntry + count), usn);
  FTBAppendShort(builder, 0, usn);
  FTBAppendLong(builder, first, usn);
  if (BuilderFailed(usn)) return;
  fGroupGroups.AppendGroupOffsets(glyph, builder, groupGroupBase, first, usn);
  if (usn->code != 0) return;
  fGlyphGroups.AppendGroupOffsets(glyph, builder, glyphGroupBase, first, usn);
}

// Expects an empty builder, because the offsets it writes are computed from position 0. Sizes and
// bases are settled first, then the parts are appended in the same order as the bases: header,
// glyph offsets, glyph records, group lists, groups of groups, glyph groups, feature infos.
void TZapfTable::Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const {
  uint32_t glyphCount = 0;
  if (!CountGlyphs(font, glyphCount, usn)) return;
  std::vector<uint32_t> recordSizes(glyphCount), listSizes(glyphCount);
  uint64_t recordsEnd = kZapfHeaderSize + 4ull * glyphCount, listsSize = 0;
  for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
    recordSizes[glyph] = fGlyphInfos.GetGlyphRecordSize(static_cast<uint16_t>(glyph), usn);
    if (usn->code != 0) return;
    listSizes[glyph] = GetGroupListSize(static_cast<uint16_t>(glyph));
    recordsEnd += recordSizes[glyph];
    listsSize += listSizes[glyph];
  }
  const uint32_t groupGroupsSize = fGroupGroups.GetGroupsSize(usn);
  const uint32_t glyphGroupsSize = fGlyphGroups.GetFlattenedSize(usn);
  if (usn->code != 0) return;
  KOLMXML_STEP(usn);
  // Staying below half the 32-bit range leaves room for the rounding below and makes the narrowing
  // casts exact.
  if (recordsEnd + listsSize + groupGroupsSize + glyphGroupsSize > UINT32_MAX / 2) {
    Fail(usn, ToolCode::kTooFewData, kSourceFile, __LINE__);
    return;
  }
  const uint32_t extraInfo = RoundUp4(static_cast<uint32_t>(recordsEnd));
  // The lists open the extra-info area, so their total size is also the offset of the groups of
  // groups. With 12 bytes of lists, 20 of groups of groups and 10 of glyph groups, the glyph
  // groups start at 32 and the feature infos at 44, which is 42 rounded up.
  const uint32_t lists = static_cast<uint32_t>(listsSize);
  const uint32_t glyphGroupBase = lists + groupGroupsSize;
  // The named glyph groups are not padded each; padding after them puts the first feature info
  // on a multiple of 4, where the feature offsets (padded sizes) expect it.
  const uint32_t featureBase = RoundUp4(glyphGroupBase + glyphGroupsSize);
  FTBAppendLong(builder, kZapfVersion, usn);
  FTBAppendLong(builder, extraInfo, usn);
  // Record offsets count from the start of the table, unlike those in the extra-info area.
  uint32_t record = kZapfHeaderSize + 4 * glyphCount;
  for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
    FTBAppendLong(builder, record, usn);
    record += recordSizes[glyph];
  }
  if (BuilderFailed(usn)) return;
  uint32_t listOffset = 0;
  for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
    const uint16_t g = static_cast<uint16_t>(glyph);
    uint32_t groupOffset = kNoOffset;
    // A glyph with a list points to it; one with a single plain group points to the group itself,
    // looked up first among the groups of groups; any other keeps kNoOffset. The lookups answer in
    // 64 bits so that a negative result can mean "not found" beside every 32-bit offset.
    if (listSizes[glyph] != 0) {
      groupOffset = listOffset;
    } else if (int64_t inGroupGroups = fGroupGroups.GetGroupOffset(g, usn); inGroupGroups >= 0) {
      groupOffset = lists + static_cast<uint32_t>(inGroupGroups);
    } else if (int64_t inGlyphGroups = fGlyphGroups.GetGroupOffset(g, usn); inGlyphGroups >= 0) {
      groupOffset = glyphGroupBase + static_cast<uint32_t>(inGlyphGroups);
    }
    listOffset += listSizes[glyph];
    int64_t feature = fFeatureInfos.GetFeatureInfoOffset(g, usn);
    // This one test also covers the group lookups above, before any offset is written.
    if (usn->code != 0) return;
    uint32_t featureOffset = feature >= 0 ? featureBase + static_cast<uint32_t>(feature) : kNoOffset;
    fGlyphInfos.FlattenGlyphRecord(font, builder, g, groupOffset, featureOffset, usn);
    if (usn->code != 0) return;
  }
  // Supplies the padding that RoundUp4 counted into extraInfo; without it every offset into the
  // area would be off by up to 3 bytes.
  FTBForceAlignment(builder, 4, usn);
  if (BuilderFailed(usn)) return;
  for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
    FlattenGroupList(builder, static_cast<uint16_t>(glyph), lists, glyphGroupBase, usn);
    if (usn->code != 0) return;
  }
  fGroupGroups.Flatten(font, builder, usn);
  if (usn->code != 0) return;
  fGlyphGroups.FlattenGroups(font, builder, 1, usn);
  if (usn->code != 0) return;
  // Matches the rounding in featureBase, so it has to stay between the glyph groups and the
  // feature infos.
  FTBForceAlignment(builder, 4, usn);
  if (BuilderFailed(usn)) return;
  fFeatureInfos.Flatten(font, builder, usn);
  if (usn->code != 0) return;
  // Makes the table's length a multiple of 4. The result of the check is not needed, as nothing
  // follows and the failure stays in usn.
  FTBForceAlignment(builder, 4, usn);
  BuilderFailed(usn);
}

}  // namespace kolmxml::zapf
