// Named groups of the 'Zapf' model.
#include "GlyphInfo/NamedGroup.h"

#include <algorithm>
#include <cstdio>

#include "FontNames.h"
#include "KolmPOST.h"
#include "KolmXmlInput.h"
#include "KolmXmlSettings.h"

namespace kolmxml::zapf {
namespace {

// Reads and writes named groups of glyphs and named groups of such groups, and works out where a
// glyph's groups lie in the flattened table. Both kinds of group share one XML reader,
// ReadGroupElement. In binary form the outer group reads or writes the header and entry words and
// leaves each inner group to TNamedGlyphGroup. The list methods find offsets by adding up
// GetFlattenedSize over the preceding groups, so those sizes must agree with what Flatten writes.
// Under -v, progress goes to stderr without touching the caller's status.
constexpr char kSourceFile[] = "Sources/NamedGroup";
constexpr char kGroupGroupSourceFile[] = "Sources/GroupInfo";

const char* YesNo(bool value) { return value ? "YES" : "NO"; }

// Under -v, the name text of a group being read.
void ShowGroupName(KmemHandle font, uint16_t nameID) {
  if (!gVerbose) return;
  // A block of its own keeps a failed name lookup from looking like a failure of the group being
  // read.
  USNBlock lookup;
  ClearUSN(&lookup);
  std::string text = kolm::tools::FindFontNameUTF8(font, nameID + 1u, 0, 0, 0, &lookup);
  std::fprintf(stderr, "Calling TNamedGlyphGroup::Resurrect(), group name == %d, '%s'\n", nameID,
               text.c_str());
}

void ShowGlyph(KmemHandle font, uint32_t index, uint32_t count, uint16_t glyph) {
  if (!gVerbose) return;
  USNBlock lookup;
  ClearUSN(&lookup);
  char name[256] = "";
  KolmGetGlyphName(font, glyph, name, &lookup);
  // When the lookup failed, the buffer is not used and an empty name is shown.
  std::fprintf(stderr, "'Zapf' table dump:  Scanning glyph %u of %u (GID %d, '%s')\n", index, count,
               glyph, lookup.code == 0 ? name : "");
}

// Reads a group's element: isAltForms, then, in any order, a "fontName" (a later one wins) and
// the member elements; anything else fails with -78 and ends the reading.
template <class Member, class List>
void ReadGroupElement(KmemHandle font, const xmlNode* element, const char* memberName,
                      const char* sourceFile, TFontName& name, bool& isAltForms, List& members,
                      USNBlock* usn) {
  NodeStatus status(usn);
  if (!CheckNode(element, sourceFile, __LINE__, &status)) return;
  isAltForms = GetBooleanAttribute(element, "isAltForms", &status);
  for (const xmlNode* child : ElementChildren(element)) {
    // Catches a failure from the attribute or from the previous child, so nothing after the first
    // bad node is read.
    if (status.failed() || !CheckNode(child, sourceFile, __LINE__, &status)) return;
    ShowNode(child);
    if (child->type == XML_ELEMENT_NODE && NodeNameIs(child, "fontName")) {
      name = TFontName(font, child, &status);
    } else if (child->type == XML_ELEMENT_NODE && NodeNameIs(child, memberName)) {
      Member member(font, child, &status);
      // A member whose element failed is not stored; the ones read before it stay in the list.
      if (!status.failed()) members.Append(member);
    } else {
      // Sets status, which makes the next round return.
      FailUnexpectedNode(child, sourceFile, __LINE__, &status);
    }
  }
}

}  // namespace

// ---- TNamedGlyphGroup ----

TNamedGlyphGroup::TNamedGlyphGroup(KmemHandle font, const xmlNode* element, USNBlock* usn)
    : TNamedGlyphGroup(font, 0) {
  // The delegated constructor has already given every member a valid value, so a failure partway
  // leaves a usable group holding what was read so far.
  ReadGroupElement<TGlyphID>(font, element, "fontGlyph", kSourceFile, fName, fIsAltForms, fGlyphs, usn);
}

bool TNamedGlyphGroup::WriteXML(XMLWriter& writer, uint32_t level) const {
  return writer.Write(level, std::string("<namedGlyphGroup isAltForms=\"") + YesNo(fIsAltForms) +
                                 "\">\n") &&
         fName.WriteXML(writer, level + 1) && fGlyphs.WriteXML(writer, level + 1) &&
         writer.Write(level, "</namedGlyphGroup>\n");
}

void TNamedGlyphGroup::Resurrect(kolm::ByteView data, uint32_t& consumed, USNBlock* usn) {
  consumed = 0;
  *this = TNamedGlyphGroup(fFont, 0);
  // The group was emptied first, so no glyphs or alternate-forms mark from an earlier read survive
  // a failure below.
  uint32_t glyphCount = 0;
  if (!CountGlyphs(fFont, glyphCount, usn)) return;
  KOLMXML_STEP(usn);
  uint16_t nameID = 0, count = 0;
  if (!data.U16(0, nameID) || !data.U16(2, count)) {
    Fail(usn, ToolCode::kTooFewData, kSourceFile, __LINE__);
    return;
  }
  // Set before the count is checked, so a group turned down for its count keeps its name but has
  // no glyphs.
  fName = TFontName(fFont, nameID);
  ShowGroupName(fFont, nameID);
  // The count comes from the data, so it is held against the font's own number of glyphs before
  // the loop relies on it.
  if (count > glyphCount) {
    Fail(usn, ToolCode::kZapfGroupTooLarge, kSourceFile, __LINE__);
    return;
  }
  // Proves the whole glyph list in one step. A count of 3 needs 6 bytes from offset 4, so 10 bytes
  // of data.
  if (!data.Has(4, 2u * count)) {
    Fail(usn, ToolCode::kTooFewData, kSourceFile, __LINE__);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t glyph = 0;
    if (!data.U16(4 + 2 * i, glyph)) break;  // proved inside above
    ShowGlyph(fFont, i, count, glyph);
    AddGlyph(glyph);
  }
  // Leaves out the header word, which the caller has read. That is why GetFlattenedSize gives 2
  // bytes more: 12 against 10 for three glyphs.
  consumed = 4u + 2u * count;
}

void TNamedGlyphGroup::FlattenWithHeader(KmemHandle font, FTBHandle builder, uint16_t header,
                                         USNBlock* usn) const {
  KOLMXML_STEP(usn);
  FTBAppendShort(builder, header, usn);
  if (BuilderFailed(usn)) return;
  fName.Flatten(font, builder, usn);
  if (usn->code != 0) return;
  fGlyphs.Flatten(font, builder, usn);
}

// ---- the group lists ----

template <class Group>
uint32_t TGroupArray<Group>::CountGroupsWithGlyph(uint16_t glyph) const {
  // Counts groups and not occurrences: a group listing the glyph twice still adds one.
  return static_cast<uint32_t>(std::count_if(this->fElements.begin(), this->fElements.end(),
                                             [glyph](const Group& g) { return g.ContainsGlyph(glyph); }));
}

template <class Group>
bool TGroupArray<Group>::FindAltFormsGroupOffset(uint16_t glyph, uint32_t& offset,
                                                 USNBlock* usn) const {
  // Grows by the size of each group passed over. Groups of 3 and 2 glyphs take 12 and 10 bytes, so
  // a match in the third gives 22. When the result is false, offset holds only the sum so far and
  // must not be used.
  offset = 0;
  for (const Group& group : this->fElements) {
    if (group.IsAltForms() && group.ContainsGlyph(glyph)) return true;
    offset += group.GetFlattenedSize(usn);
    if (usn->code != 0) return false;
  }
  return false;
}

template <class Group>
int64_t TGroupArray<Group>::GetGroupOffset(uint16_t glyph, USNBlock* usn) const {
  // Returned as a 64-bit value, so that -1 can't be confused with an offset. Since -1 stands both
  // for no match and for a failed size, usn tells the two apart.
  uint32_t offset = 0;
  for (const Group& group : this->fElements) {
    if (group.ContainsGlyph(glyph)) return offset;
    offset += group.GetFlattenedSize(usn);
    if (usn->code != 0) return -1;
  }
  return -1;
}

template <class Group>
void TGroupArray<Group>::AppendGroupOffsets(uint16_t glyph, FTBHandle builder, uint32_t base,
                                            uint32_t skipped, USNBlock* usn) const {
  uint32_t offset = base;
  for (const Group& group : this->fElements) {
    // skipped is compared with base already added. With base 100 and sizes 12 and 10, three
    // matching groups lie at 100, 112 and 122; a skipped of 112 leaves the first and the last.
    if (group.ContainsGlyph(glyph) && offset != skipped) {
      FTBAppendLong(builder, offset, usn);
      if (BuilderFailed(usn)) return;
    }
    // Added for every group, matching or not, as each one takes up room before the next.
    offset += group.GetFlattenedSize(usn);
    if (usn->code != 0) return;
  }
}

// The bodies above are visible only in this source file, so each group type used elsewhere must be
// instantiated here or linking fails.
template class TGroupArray<TNamedGlyphGroup>;
template class TGroupArray<TNamedGroupGroup>;

void TNamedGlyphGroupArray::FlattenGroups(KmemHandle font, FTBHandle builder, uint16_t header,
                                          USNBlock* usn) const {
  for (const TNamedGlyphGroup& group : fElements) {
    if (usn->code != 0) return;
    group.FlattenWithHeader(font, builder, header, usn);
  }
}

// ---- TNamedGroupGroup ----

TNamedGroupGroup::TNamedGroupGroup(KmemHandle font, const xmlNode* element, USNBlock* usn)
    : TNamedGroupGroup(font, 0) {
  ReadGroupElement<TNamedGlyphGroup>(font, element, "namedGlyphGroup", kGroupGroupSourceFile, fName,
                                     fIsAltForms, fGroups, usn);
}

bool TNamedGroupGroup::ContainsGlyph(uint16_t glyph) const {
  // A glyph belongs to the outer group as soon as one of its inner groups holds it.
  return fGroups.CountGroupsWithGlyph(glyph) != 0;
}

bool TNamedGroupGroup::WriteXML(XMLWriter& writer, uint32_t level) const {
  return writer.Write(level, std::string("<namedGroupGroup isAltForms=\"") + YesNo(fIsAltForms) +
                                 "\">\n") &&
         fName.WriteXML(writer, level + 1) && fGroups.WriteXML(writer, level + 1) &&
         writer.Write(level, "</namedGroupGroup>\n");
}

void TNamedGroupGroup::Resurrect(kolm::ByteView data, uint32_t& consumed, USNBlock* usn) {
  // Hides the file-wide constant so that failures in this method are reported under the other
  // source name.
  constexpr const char* kSourceFile = kGroupGroupSourceFile;
  consumed = 0;
  fGroups = TNamedGlyphGroupArray(fFont);
  KOLMXML_STEP(usn);
  uint16_t header = 0;
  if (!data.U16(0, header)) {
    Fail(usn, ToolCode::kTooFewData, kSourceFile, __LINE__);
    return;
  }
  size_t position = 2;
  if ((header & kGroupNameEntry) == 0) {
    // The low 14 bits are the number of entries, the name entry included: 0x8003 means three
    // entries, each with a word in front.
    uint32_t entries = header & kGroupEntryCountMask;
    for (uint32_t i = 0; i < entries; ++i) {
      if (gVerbose) std::fprintf(stderr, "'Zapf' table dump:  Scanning subgroup %u of %u\n", i, entries);
      uint16_t entryWord = 0;
      // Without the top bit the entries have no word in front. A glyph group written on its own
      // with header 1 therefore reads as one entry starting at offset 2.
      if ((header & kGroupOfGroups) != 0) {
        if (!data.U16(position, entryWord)) {
          Fail(usn, ToolCode::kTooFewData, kSourceFile, __LINE__);
          return;
        }
        position += 2;
      }
      TNamedGlyphGroup group(fFont);
      uint32_t used = 0;
      group.Resurrect(data.From(position), used, usn);
      if (usn->code != 0) return;
      position += used;
      // The entry written for the group's own name is its name, not a group without glyphs.
      if (entryWord == kGroupNameEntry) {
        fName = TFontName(fFont, group.GetNameID());
      } else {
        fGroups.Append(group);
      }
    }
  }
  // Ends after the last entry; the padding that Flatten may add is not counted.
  consumed = static_cast<uint32_t>(position);
}

uint32_t TNamedGroupGroup::GetFlattenedSize(USNBlock* usn) const {
  uint32_t groups = fGroups.GetFlattenedSize(usn);
  if (usn->code != 0) return 0;
  // The 8 bytes are the header word and the three words of the name entry. Adding 3 and clearing
  // the low two bits rounds up to a multiple of 4: with 10 bytes of groups, 18 becomes 20.
  return (8 + groups + 3) & ~3u;
}

void TNamedGroupGroup::Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const {
  constexpr const char* kSourceFile = kGroupGroupSourceFile;
  KOLMXML_STEP(usn);
  // The extra 1 is the name entry, so two groups give 0x8003.
  FTBAppendShort(builder, static_cast<uint16_t>(kGroupOfGroups + fGroups.GetCount() + 1), usn);
  // Resurrect knows the name entry by this word and takes the group's own name from it.
  FTBAppendShort(builder, kGroupNameEntry, usn);
  FTBAppendShort(builder, static_cast<uint16_t>(fName.GetNameID()), usn);
  FTBAppendShort(builder, 0, usn);  // the name entry holds no glyphs
  if (BuilderFailed(usn, true)) return;
  // Header 0 becomes the word in front of each group and keeps it distinct from the name entry.
  fGroups.FlattenGroups(font, builder, 0, usn);
  if (usn->code != 0) return;
  FTBForceAlignment(builder, 4, usn);
  BuilderFailed(usn, true);
}

// ---- TNamedGroupGroupArray ----

TNamedGroupGroupArray::TNamedGroupGroupArray(KmemHandle font, uint32_t count) : TGroupArray(font) {
  // Gives the list count empty groups, each already carrying the font.
  fElements.assign(count, TNamedGroupGroup(font));
}

}  // namespace kolmxml::zapf
