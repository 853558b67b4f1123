// Named groups of the 'Zapf' model: named groups of glyphs, named groups of those groups, and the
// lists of both that answer where a glyph's groups lie in the flattened table.
#ifndef KOLMXML_ZAPF_NAMED_GROUP_H
#define KOLMXML_ZAPF_NAMED_GROUP_H

#include "GlyphInfo/FontName.h"
#include "GlyphInfo/GlyphID.h"

namespace kolmxml::zapf {

// The word before each entry of a group of groups that marks the entry holding the group's name;
// in the first word of a record it marks a glyph's group list.
constexpr uint16_t kGroupNameEntry = 0x4000;
constexpr uint16_t kGroupOfGroups = 0x8000;
constexpr uint16_t kGroupEntryCountMask = 0x3FFF;

class TNamedGlyphGroup : public TXMLParser {
 public:
  explicit TNamedGlyphGroup(KmemHandle font = nullptr, int32_t nameID = 0)
      : TXMLParser(font), fName(font, nameID), fGlyphs(font) {}
  // From a "namedGlyphGroup" element: isAltForms, an optional "fontName" and "fontGlyph"s.
  TNamedGlyphGroup(KmemHandle font, const xmlNode* element, USNBlock* usn);
  bool operator==(const TNamedGlyphGroup& other) const = default;

  int32_t GetNameID() const { return fName.GetNameID(); }
  const TGlyphIDArray& GetGlyphs() const { return fGlyphs; }
  void AddGlyph(uint16_t glyph) { fGlyphs.Append(TGlyphID(fFont, glyph)); }
  bool ContainsGlyph(uint16_t glyph) const { return fGlyphs.ContainsGlyph(glyph); }
  bool IsAltForms() const { return fIsAltForms; }
  // The binary form carries the mark only in the glyphs' group lists.
  void SetAltForms(bool value) { fIsAltForms = value; }

  bool WriteXML(XMLWriter& writer, uint32_t level) const override;
  // data starts at the name ID (the header word belongs to the enclosing reader): name, glyph
  // count (at most the font's, else -122) and glyphs; -57 past the data.
  void Resurrect(kolm::ByteView data, uint32_t& consumed, USNBlock* usn) override;
  using TXMLParser::Resurrect;
  uint32_t GetFlattenedSize(USNBlock*) const override { return 6 + 2 * fGlyphs.GetCount(); }
  void Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const override {
    FlattenWithHeader(font, builder, 0, usn);
  }
  // Header word (0 inside a group of groups, 1 on its own), name ID, glyph count, glyphs.
  void FlattenWithHeader(KmemHandle font, FTBHandle builder, uint16_t header, USNBlock* usn) const;

 private:
  TFontName fName;
  bool fIsAltForms = false;
  TGlyphIDArray fGlyphs;
};

// Offsets inside a list's flattened groups, counted from the list's first record.
template <class Group>
class TGroupArray : public TRecordArray<Group> {
 public:
  using TRecordArray<Group>::TRecordArray;
  uint32_t CountGroupsWithGlyph(uint16_t glyph) const;
  // The offset of the first alternate-forms group holding the glyph; false when none does.
  bool FindAltFormsGroupOffset(uint16_t glyph, uint32_t& offset, USNBlock* usn) const;
  // The offset of the first group holding the glyph; -1 when none does.
  int64_t GetGroupOffset(uint16_t glyph, USNBlock* usn) const;
  // Appends base + the offset of every group holding the glyph, but the one equal to skipped.
  void AppendGroupOffsets(uint16_t glyph, FTBHandle builder, uint32_t base, uint32_t skipped,
                          USNBlock* usn) const;
};

class TNamedGlyphGroupArray : public TGroupArray<TNamedGlyphGroup> {
 public:
  using TGroupArray::TGroupArray;
  void FlattenGroups(KmemHandle font, FTBHandle builder, uint16_t header, USNBlock* usn) const;
};

class TNamedGroupGroup : public TXMLParser {
 public:
  explicit TNamedGroupGroup(KmemHandle font = nullptr, int32_t nameID = 0)
      : TXMLParser(font), fName(font, nameID), fGroups(font) {}
  // From a "namedGroupGroup" element: isAltForms, an optional "fontName" and "namedGlyphGroup"s.
  TNamedGroupGroup(KmemHandle font, const xmlNode* element, USNBlock* usn);
  bool operator==(const TNamedGroupGroup& other) const = default;

  int32_t GetNameID() const { return fName.GetNameID(); }
  const TNamedGlyphGroupArray& GetGroups() const { return fGroups; }
  void AddGroup(const TNamedGlyphGroup& group) { fGroups.Append(group); }
  bool ContainsGlyph(uint16_t glyph) const;
  bool IsAltForms() const { return fIsAltForms; }
  void SetAltForms(bool value) { fIsAltForms = value; }

  bool WriteXML(XMLWriter& writer, uint32_t level) const override;
  // A record whose first word marks a group list reads as an empty group (2 bytes). Otherwise
  // each entry is a named glyph group, except the one marked as the name entry, which gives the
  // group its own name. -57 past the data.
  void Resurrect(kolm::ByteView data, uint32_t& consumed, USNBlock* usn) override;
  using TXMLParser::Resurrect;
  // Header, name entry and groups, padded to 4 bytes.
  uint32_t GetFlattenedSize(USNBlock* usn) const override;
  void Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const override;

 private:
  TFontName fName;
  bool fIsAltForms = false;
  TNamedGlyphGroupArray fGroups;
};

class TNamedGroupGroupArray : public TGroupArray<TNamedGroupGroup> {
 public:
  using TGroupArray::TGroupArray;
  TNamedGroupGroupArray(KmemHandle font, uint32_t count);
  // The table asks GetGroupsSize instead.
  uint32_t GetFlattenedSize(USNBlock*) const override { return 0; }
  uint32_t GetGroupsSize(USNBlock* usn) const { return ElementsSize(usn); }
};

}  // namespace kolmxml::zapf

#endif
