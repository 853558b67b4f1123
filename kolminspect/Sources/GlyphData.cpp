// Glyph records: properties and mirror glyphs, names, and their 'prop' and 'Zapf' elements.
#include "GlyphData.h"

#include <algorithm>
#include <cinttypes>

#include "KolmInspectSettings.h"
#include "KolmPROP.h"
#include "XmlWriter.h"

namespace kolminspect {
namespace {

// Equals kMirrorsFlag | kMirrorOffsetMask, so clearing these bits removes the flag and the offset
// together.
constexpr uint16_t kMirrorBits = 0x1F00;  // the mirrors flag and the offset to the mirror glyph
constexpr uint16_t kMirrorsFlag = 0x1000;
constexpr uint16_t kMirrorOffsetMask = 0x0F00;
constexpr int kMirrorOffsetShift = 8;
// The offset is a signed four-bit field, which could hold -8 to 7; only -7 to 7 is accepted, the
// same reach both ways.
constexpr int kMaxMirrorDistance = 7;
constexpr size_t kFrameworkNameSize = 256;

std::string Tabs(int count) { return std::string(count > 0 ? count : 0, '\t'); }

}  // namespace

// Sixteen bytes are enough for any value: "uni", up to eight digits and the terminator take
// twelve. 0x41 gives "uni0041", 0x1F600 gives "uni1F600".
std::string UniName(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "uni%04" PRIX32, value);
  return text;
}

TGlyphData::TGlyphData(uint16_t glyph, uint32_t unicode, int32_t offset, const char* name,
                       bool clone, bool mirror)
    : glyph_(glyph),
      unicode_(unicode),
      offset_(offset),
      name_(name ? name : UniName(unicode)),
      mirrorFlag_(mirror),
      cloneFlag_(clone) {}

// Setting the value it already has changes nothing, so a name given through SetName survives.
void TGlyphData::SetUnicode(uint32_t value) {
  if (value == unicode_) return;
  unicode_ = value;
  name_ = UniName(value);
  preferredName_.clear();
}

// Mirror bits in the argument are discarded and rebuilt from the glyph distance, so the stored
// flag and offset follow the mirror glyph. The distance is measured from glyph_ as it is now, so
// the glyph must be set first.
void TGlyphData::SetPropertiesAndMirrorGlyphcode(uint16_t properties, uint16_t mirrorGlyph) {
  uint16_t result = properties & ~kMirrorBits;
  mirrorGlyph_ = mirrorGlyph;
  if (mirrorGlyph != kNoGlyph) {
    int distance = int(mirrorGlyph) - int(glyph_);
    if (distance >= -kMaxMirrorDistance && distance <= kMaxMirrorDistance) {
      // Glyph 40 with mirror 37 has distance -3; masked to four bits that is 0xD, and the bits set
      // are 0x1D00. A glyph that mirrors to itself gets the flag with a zero offset.
      result |= kMirrorsFlag | uint16_t((distance & 0xF) << kMirrorOffsetShift);
    } else {
      mirrorGlyph_ = kNoGlyph;
      Trace("Error in TGlyphData::SetPropertiesAndMirrorGlyphcode( 0x%04X, %d ) for glyph %d\n",
            properties, mirrorGlyph, glyph_);
    }
  }
  properties_ = result;
}

// A usable answer is cached. When the lookup fails or the name is not from the database, name_ is
// returned uncached and the next call asks again.
const std::string& TGlyphData::GetPreferredName() {
  if (!preferredName_.empty()) return preferredName_;
  USNBlock usn;
  ClearUSN(&usn);
  char name[kFrameworkNameSize] = {};
  uint8_t fromDatabase = KolmStandardGlyphNameForUnicode(unicode_, name, &usn);
  if (usn.code != 0 || !fromDatabase) return name_;
  if (std::string_view(name).starts_with("uni")) {
    Trace("Cannot use '%s' for glyph name for U+%04X, using '%s' instead\n", name, unicode_,
          name_.c_str());
    preferredName_ = name_;
  } else {
    preferredName_ = name;
  }
  return preferredName_;
}

// The walk has no length limit, so the table must end with a kNoCharacter key. A glyph without a
// Unicode value finds nothing, because the end is tested before the match.
uint32_t TGlyphData::FindPairValue(const PairValueEntry* pairs) const {
  // The whole Unicode value is compared: a supplementary character never matches the key of the
  // BMP character that shares its low 16 bits.
  for (const PairValueEntry* pair = pairs; pair->key != kNoCharacter; ++pair) {
    if (pair->key == unicode_) return pair->value;
  }
  return kNoCharacter;
}

bool TGlyphData::HasSuffix(const char* suffix) const {
  return suffix != nullptr && std::string_view(name_).ends_with(suffix);
}

std::optional<std::string> TGlyphData::GetNameWithoutSuffix(const char* suffix) const {
  // HasSuffix also rejects a null suffix, so the length below is taken from a real string and
  // never exceeds the name's.
  if (!HasSuffix(suffix)) return std::nullopt;
  return name_.substr(0, name_.size() - std::char_traits<char>::length(suffix));
}

const char* TGlyphData::GetDirectionalityClassName() const {
  return KolmPropDirectionalityClassToUnicodeTag(properties_ & kKolmPropDirectionalityMask);
}

// The preferred name is left out: it is a cache, and having been asked for it must not make two
// records differ.
bool TGlyphData::operator!=(const TGlyphData& other) const {
  return glyph_ != other.glyph_ || mirrorGlyph_ != other.mirrorGlyph_ ||
         unicode_ != other.unicode_ || properties_ != other.properties_ ||
         offset_ != other.offset_ || mirrorFlag_ != other.mirrorFlag_ ||
         cloneFlag_ != other.cloneFlag_ || name_ != other.name_;
}

// Records with the same Unicode value and glyph are neither greater nor less, even when operator!=
// finds another field different.
bool TGlyphData::operator>(const TGlyphData& other) const {
  if (unicode_ != other.unicode_) return unicode_ > other.unicode_;
  return glyph_ > other.glyph_;
}

void TGlyphData::WritePropEntry(KmemHandle font, int indent, FILE* stream,
                                uint16_t defaultProperties) const {
  Trace("Dumping properties for glyph #%d, '%s'\n", glyph_, name_.c_str());
  if (properties_ == defaultProperties) return;
  std::string line = Tabs(indent);
  line += "<glyphProps glyphRefID=\"" + std::to_string(glyph_) + "\" ";
  line += "glyphName=\"" + kolm::xml::Escaped(name_) + "\" ";
  if (Floats()) line += "floats=\"YES\" ";
  if (HangsLeft()) line += "hangsLeft=\"YES\" ";
  if (HangsRight()) line += "hangsRight=\"YES\" ";
  if (Mirrors()) line += "mirrors=\"YES\" ";
  if (HasMirrorOffset()) {
    int field = (properties_ & kMirrorOffsetMask) >> kMirrorOffsetShift;
    // Undoes the four-bit masking: field 0xD is 13, 13 - 16 = -3, so glyph 40 leads back to 37.
    // Fields 1 to 7 are taken as they are.
    int offset = field >= 8 ? field - 16 : field;
    uint16_t mirror = uint16_t(glyph_ + offset);
    line += "mirrorGlyphRefID=\"" + std::to_string(mirror) + "\" ";
    if (font != nullptr) {
      // The lookup has its own status block; a failure only leaves out the mirror's name and does
      // not reach the caller.
      USNBlock usn;
      ClearUSN(&usn);
      char name[kFrameworkNameSize] = {};
      KolmGetGlyphName(font, mirror, name, &usn);
      if (usn.code == 0 && name[0] != '\0') {
        line += "mirrorGlyphName=\"" + kolm::xml::Escaped(name) + "\" ";
      }
    }
  }
  if (AttachesRight()) line += "attachesRight=\"YES\" ";
  // Class 0 is written as no attribute at all.
  if (properties_ & kKolmPropDirectionalityMask) {
    line += "directionalityClass=\"";
    line += GetDirectionalityClassName();
    line += "\" ";
  }
  line += "/>\n";
  std::fputs(line.c_str(), stream);
}

void TGlyphData::WriteGlyphInfo(KmemHandle, int indent, FILE* stream) const {
  std::string text = Tabs(indent) + "<glyphInfo>\n";
  text += Tabs(indent + 1) + "<fontGlyph glyphRefID=\"" + std::to_string(glyph_) +
          "\" glyphName=\"" + kolm::xml::Escaped(name_) + "\" />\n";
  // A glyph without a Unicode value gets no unicodeList element, rather than an empty one.
  if (unicode_ != kNoCharacter) {
    char value[24];
    std::snprintf(value, sizeof value, "U+%04" PRIX32, unicode_);
    text += Tabs(indent + 1) + "<unicodeList>\n";
    text += Tabs(indent + 2) + "<unicode value=\"" + value + "\" />\n";
    text += Tabs(indent + 1) + "</unicodeList>\n";
  }
  text += Tabs(indent) + "</glyphInfo>\n";
  std::fputs(text.c_str(), stream);
}

// Returns a copy, so changing it leaves the list alone; past the end it is a default record, with
// kNoGlyph and kNoCharacter.
TGlyphData TGlyphDataArray::GetEntry(uint32_t index) const {
  return index < entries_.size() ? entries_[index] : TGlyphData();
}

void TGlyphDataArray::Add(const TGlyphData& record) {
  if (!gSettings.newGlyphs) return;
  // Finds the first entry not less than the record, which keeps the list sorted. A record with an
  // equal key goes in before the existing one; duplicates are not refused.
  auto at = std::find_if(entries_.begin(), entries_.end(),
                         [&](const TGlyphData& existing) { return !(existing < record); });
  entries_.insert(at, record);
}

void TGlyphDataArray::SetEntryName(uint32_t index, const std::string& name) {
  if (index < entries_.size()) entries_[index].SetName(name);
}

// Changes the name alone. The entry's Unicode value, and so its place in the order, stays.
void TGlyphDataArray::SetEntryUniName(uint32_t index, uint32_t value) {
  if (index < entries_.size()) entries_[index].SetUniName(value);
}

// compare may return any positive or negative number; this reduces it to 1, 0 or -1.
int CompareGlyphNames(const TGlyphName& a, const TGlyphName& b) {
  int order = a.GetName().compare(b.GetName());
  return (order > 0) - (order < 0);
}

}  // namespace kolminspect
