// What the coverage analyser knows about one glyph (existing or proposed), the ordered list of
// proposed glyphs, and glyph names sortable by name.
#ifndef KOLMINSPECT_GLYPH_DATA_H
#define KOLMINSPECT_GLYPH_DATA_H

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "CharGlyph.h"
#include "Kolm.h"

namespace kolminspect {

// One pair of a table that FindPairValue walks; the table ends with a key of kTableEnd.
struct PairValueEntry {
  uint32_t value;
  uint32_t key;
};

// "uni%04X" of a value: at least four upper-case hexadecimal digits.
std::string UniName(uint32_t value);

class TGlyphData {
 public:
  TGlyphData() = default;
  // A null name makes the name UniName(unicode).
  TGlyphData(uint16_t glyph, uint32_t unicode, int32_t offset, const char* name, bool clone,
             bool mirror);
  virtual ~TGlyphData() = default;
  TGlyphData(const TGlyphData&) = default;
  TGlyphData& operator=(const TGlyphData&) = default;

  // The 'prop' glyphProps element; nothing (but the -v trace) when the properties are the
  // default ones.
  virtual void WritePropEntry(KmemHandle font, int indent, FILE* stream,
                              uint16_t defaultProperties) const;
  // The 'Zapf' glyphInfo element.
  virtual void WriteGlyphInfo(KmemHandle font, int indent, FILE* stream) const;
  virtual uint16_t GetGlyph() const { return glyph_; }
  virtual void SetGlyph(uint16_t glyph) { glyph_ = glyph; }
  virtual uint32_t GetUnicode() const { return unicode_; }
  // A new value renames the glyph "uniXXXX" and empties the preferred-name cache.
  virtual void SetUnicode(uint32_t value);
  virtual uint16_t GetProperties() const { return properties_; }
  virtual void SetProperties(uint16_t properties) {
    SetPropertiesAndMirrorGlyphcode(properties, mirrorGlyph_);
  }
  virtual int32_t GetOffset() const { return offset_; }
  virtual void SetOffset(int32_t offset) { offset_ = offset; }
  virtual uint16_t GetMirrorGlyph() const { return mirrorGlyph_; }
  virtual void SetMirrorGlyph(uint16_t glyph) {
    SetPropertiesAndMirrorGlyphcode(properties_, glyph);
  }
  virtual const std::string& GetName() const { return name_; }
  // The framework's standard name for the Unicode value, unless it is a made-up "uni" name;
  // else the glyph's own name.
  virtual const std::string& GetPreferredName();
  virtual void SetName(const std::string& name) { name_ = name; }
  virtual void SetUniName(uint32_t value) { name_ = UniName(value); }
  virtual void SetMirrorFlag(bool flag) { mirrorFlag_ = flag; }
  virtual bool GetMirrorFlag() const { return mirrorFlag_; }
  virtual void SetCloneFlag(bool flag) { cloneFlag_ = flag; }
  virtual bool GetCloneFlag() const { return cloneFlag_; }
  // The value of the first pair whose key is the Unicode value; kNoCharacter when none.
  virtual uint32_t FindPairValue(const PairValueEntry* pairs) const;
  // The name without the suffix, when it has it.
  virtual std::optional<std::string> GetNameWithoutSuffix(const char* suffix) const;
  virtual bool HasSuffix(const char* suffix) const;
  virtual bool Floats() const { return properties_ & 0x8000; }
  virtual bool HangsLeft() const { return properties_ & 0x4000; }
  virtual bool HangsRight() const { return properties_ & 0x2000; }
  virtual bool Mirrors() const { return properties_ & 0x1000; }
  virtual bool HasMirrorOffset() const { return properties_ & 0x0F00; }
  virtual bool AttachesRight() const { return properties_ & 0x0080; }
  // The bidirectional tag of bits 0 to 3, as the 'prop' documents write it.
  virtual const char* GetDirectionalityClassName() const;
  virtual bool operator==(const TGlyphData& other) const { return !(*this != other); }
  virtual bool operator!=(const TGlyphData& other) const;
  virtual bool operator<=(const TGlyphData& other) const { return other >= *this; }
  virtual bool operator>=(const TGlyphData& other) const { return *this == other || *this > other; }
  virtual bool operator<(const TGlyphData& other) const { return other > *this; }
  // Unicode values first, then glyphs.
  virtual bool operator>(const TGlyphData& other) const;

  // Stores the mirror glyph and, when it lies within 7 glyphs, the mirror bits; a farther one is
  // dropped.
  void SetPropertiesAndMirrorGlyphcode(uint16_t properties, uint16_t mirrorGlyph);

 private:
  uint16_t glyph_ = kNoGlyph;
  uint16_t mirrorGlyph_ = kNoGlyph;
  uint32_t unicode_ = kNoCharacter;
  uint16_t properties_ = 0;
  int32_t offset_ = 0;  // 16.16
  std::string name_;
  std::string preferredName_;
  bool mirrorFlag_ = false;
  bool cloneFlag_ = false;
};

// The proposed glyphs in (Unicode value, glyph) order.
class TGlyphDataArray {
 public:
  TGlyphDataArray() = default;
  TGlyphDataArray(const TGlyphDataArray&) = default;
  TGlyphDataArray& operator=(const TGlyphDataArray&) = default;
  virtual ~TGlyphDataArray() = default;

  virtual uint32_t GetCount() const { return static_cast<uint32_t>(entries_.size()); }
  virtual TGlyphData GetEntry(uint32_t index) const;
  virtual TGlyphData operator[](uint32_t index) const { return GetEntry(index); }
  virtual void MakeEmpty() { entries_.clear(); }
  // Inserts the record in order; does nothing unless the new-glyph switch is on.
  virtual void Add(const TGlyphData& record);
  virtual void SetEntryName(uint32_t index, const std::string& name);
  virtual void SetEntryUniName(uint32_t index, uint32_t value);

 private:
  std::vector<TGlyphData> entries_;
};

class TGlyphName {
 public:
  TGlyphName() = default;
  TGlyphName(uint16_t glyph, std::string name) : glyph_(glyph), name_(std::move(name)) {}
  virtual ~TGlyphName() = default;
  TGlyphName(const TGlyphName&) = default;
  TGlyphName& operator=(const TGlyphName&) = default;

  virtual const std::string& GetName() const { return name_; }
  virtual void SetName(const std::string& name) { name_ = name; }
  virtual uint16_t GetGlyph() const { return glyph_; }
  virtual void SetGlyph(uint16_t glyph) { glyph_ = glyph; }

 private:
  uint16_t glyph_ = kNoGlyph;
  std::string name_;
};

// Orders two records by name, byte by byte (the sign of strcmp).
int CompareGlyphNames(const TGlyphName& a, const TGlyphName& b);

}  // namespace kolminspect

#endif
