// The 'prop' comparator: every glyph whose property word changed, field by field, then the words
// of the glyphs one font has beyond the other. The words come from the framework's per-glyph
// arrays, so the table headers are not compared.
#include <algorithm>
#include <memory>

#include "ComparatorRegistry.h"
#include "KolmCompareErrors.h"
#include "KolmPROP.h"
#include "KolmTags.h"
#include "Tables/FeatureRecords.h"

namespace kolmcompare {
namespace {

// Reads each font's property words into an array, then walks both arrays together and prints what
// differs. ReadProperties fills the two arrays during construction, so a framework failure
// surfaces before Compare runs. Compare prints the changed words of the glyphs both fonts have,
// then the full words of the glyphs beyond the shorter count. Small bit-field functions decode a
// word for both printers, PutPropertyChanges for two words and PutPropertyField for one. The
// registration object at the end ties the table tag to the factory.
constexpr uint32_t kPropClassCode = 0x70726F70;  // 'prop'

// The fields of a property word, in their printing order.
bool Floater(uint16_t word) { return word & 0x8000; }
bool LeftTopHanger(uint16_t word) { return word & 0x4000; }
bool RightBottomHanger(uint16_t word) { return word & 0x2000; }
bool UsesBracketingGlyph(uint16_t word) { return word & 0x1000; }
// The offset is a signed four-bit number in bits 8 to 11. Values from 8 up stand for negatives:
// 0x0700 gives 7, 0x0800 gives 8 - 16 = -8 and 0x0F00 gives 15 - 16 = -1.
int16_t BracketingOffset(uint16_t word) {
  int16_t offset = static_cast<int16_t>((word >> 8) & 0xF);
  return offset >= 8 ? static_cast<int16_t>(offset - 16) : offset;
}
bool ConnectsOnRight(uint16_t word) { return word & 0x0080; }
// The low four bits, 0 to 15. Bits 4 to 6 (mask 0x0070) are read by none of these field functions.
uint8_t DirectionClass(uint16_t word) { return static_cast<uint8_t>(word & 0xF); }
// The offset counts from the glyph that carries the property: glyph 40 with offset -2 names glyph
// 38.
uint16_t BracketingGlyph(uint16_t glyph, int16_t offset) { return static_cast<uint16_t>(glyph + offset); }

void PutBracketingGlyph(TTableDumper& out, int indent, const std::string& label, uint16_t glyph) {
  out.PutGlyphLine(indent, label, glyph, true);
}

// A property array with its glyph count; failures of the framework become OS exceptions.
struct Properties {
  // Holds one word per glyph, so an index must stay below glyphs.
  kolm::OwnedPtrOf<uint16_t> words;
  uint32_t glyphs = 0;
};

// Counts the glyphs first, because the array is built for that count. Both calls share one status
// block: a failed count skips the second call, and either failure is thrown as an OS exception.
Properties ReadProperties(KmemHandle font, KmemHandle table) {
  Properties properties;
  USNBlock usn;
  ClearUSN(&usn);
  properties.glyphs = KolmCountFontGlyphs(font, &usn);
  if (usn.code == 0) properties.words.reset(KolmMakeArrayFromPropTable(table, properties.glyphs, &usn));
  if (usn.code != 0) throw TKolmCompareOSException(KolmConvertErrorToOSStatus(&usn));
  return properties;
}

class TPROPTableComparator : public TTableComparator {
 public:
  TPROPTableComparator(KmemHandle modifiedFont, KmemHandle modified, KmemHandle modifiedPost,
                       KmemHandle originalFont, KmemHandle original, KmemHandle originalPost, FILE* output)
      : TTableComparator(modified, original, output), modifiedPost_(modifiedPost), originalPost_(originalPost) {
    // The base class already holds the tables and the members already own the 'post' handles here.
    // If either read throws, the members built so far are destroyed and release what they own.
    modified_ = ReadProperties(modifiedFont, GetTableHandle());
    original_ = ReadProperties(originalFont, GetOriginalTableHandle());
  }
  uint32_t GetClassCode() const override { return kPropClassCode; }

  int32_t Compare() override {
    GlyphNames modifiedNames(GetModifiedFont(), modifiedPost_.get());
    GlyphNames originalNames(GetOriginalFont(), originalPost_.get());
    // These point at locals of Compare, so PutGlyphNames may be called only while Compare is
    // running.
    names_[0] = &modifiedNames;
    names_[1] = &originalNames;
    // With 103 modified and 100 original glyphs, common is 100: glyphs 0 to 99 are compared and
    // 100 to 102 are listed as added.
    uint32_t common = std::min(modified_.glyphs, original_.glyphs);
    for (uint32_t glyph = 0; glyph < common; ++glyph) {
      uint16_t now = modified_.words.get()[glyph], before = original_.words.get()[glyph];
      if (now == before) continue;
      PutLongField(1, "Glyph", static_cast<int32_t>(glyph), false, true);
      PutGlyphNames(static_cast<uint16_t>(glyph));
      PutPropertyChanges(2, "Properties (mod vs. orig)", now, before, static_cast<uint16_t>(glyph));
    }
    // Stays null when both counts are equal, which keeps the last loop from running. At most one
    // font can have glyphs beyond the common range.
    const Properties* rest = nullptr;
    if (modified_.glyphs > common) {
      PutText("\n\n\tValues for added glyphs:", true);
      rest = &modified_;
    } else if (original_.glyphs > common) {
      PutText("\n\n\tValues for deleted glyphs:", true);
      rest = &original_;
    }
    for (uint32_t glyph = common; rest != nullptr && glyph < rest->glyphs; ++glyph) {
      PutLongField(1, "Glyph", static_cast<int32_t>(glyph), false, true);
      PutGlyphNames(static_cast<uint16_t>(glyph));
      PutPropertyField(2, "Property", rest->words.get()[glyph], static_cast<uint16_t>(glyph));
    }
    return 0;
  }

  virtual void PutPropertyField(int indent, std::string_view label, uint16_t word, uint16_t glyph) {
    // The qualified name reaches the free function; unqualified, the lookup would stop at this
    // member.
    kolmcompare::PutPropertyField(*this, indent, label, word, glyph);
  }

  virtual void PutPropertyChanges(int indent, std::string_view label, uint16_t now, uint16_t before,
                                  uint16_t glyph) {
    PutText(std::string(indent, '\t') + std::string(label) + ":\t", true);
    int inner = indent + 1;
    // Prints a modified and an original line for one flag, and nothing when the flag is the same
    // in both words. Taking the field function as a parameter keeps the decoding identical to that
    // of PutPropertyField.
    auto flag = [&](const char* name, bool (*field)(uint16_t)) {
      if (field(now) == field(before)) return;
      PutBooleanField(inner, Modified(name), field(now));
      PutBooleanField(inner, Original(name), field(before));
    };
    flag("isFloater", Floater);
    flag("isLeftTopHanger", LeftTopHanger);
    flag("isRightBottomHanger", RightBottomHanger);
    flag("useRLBracketingGlyph", UsesBracketingGlyph);
    int16_t nowOffset = BracketingOffset(now), beforeOffset = BracketingOffset(before);
    // The glyph number follows from the offset, so it is printed only along with a changed offset.
    // An offset of 0 points at no other glyph and gets no glyph line. For glyph 40, a change from
    // 0 to -2 prints the modified offset, glyph 38, then the original offset alone.
    if (nowOffset != beforeOffset) {
      PutShortField(inner, Modified("RLBracketingGlyphOffset"), nowOffset, false);
      if (nowOffset != 0) PutBracketingGlyph(*this, inner, Modified("RLBracketingGlyph"), BracketingGlyph(glyph, nowOffset));
      PutShortField(inner, Original("RLBracketingGlyphOffset"), beforeOffset, false);
      if (beforeOffset != 0) PutBracketingGlyph(*this, inner, Original("RLBracketingGlyph"), BracketingGlyph(glyph, beforeOffset));
    }
    flag("glyphConnectsOnRight", ConnectsOnRight);
    if (DirectionClass(now) != DirectionClass(before)) {
      PutUByteField(inner, Modified("directionClass"), DirectionClass(now), false);
      PutUByteField(inner, Original("directionClass"), DirectionClass(before), false);
    }
  }

  void PutGlyphNames(uint16_t glyph) {
    // Past the common range one font lacks the glyph. Its name is then not looked up, and the flag
    // tells PutNameLines that this side is absent.
    bool inModified = glyph < modified_.glyphs, inOriginal = glyph < original_.glyphs;
    std::string modified = inModified ? names_[0]->Name(glyph) : "";
    std::string original = inOriginal ? names_[1]->Name(glyph) : "";
    PutNameLines(modified, inModified, original, inOriginal, "Name (mod )", "Name (orig )");
  }

 private:
  kolm::OwnedHandle modifiedPost_;
  kolm::OwnedHandle originalPost_;
  Properties modified_;
  Properties original_;
  const GlyphNames* names_[2] = {};
};

std::unique_ptr<TTableComparator> MakePropComparator(ComparatorSource& source) {
  // The 'post' handles are held by owners while the tables are fetched, so an exception there
  // still frees them. They are released only when passed to the constructor, whose members take
  // them over.
  kolm::OwnedHandle modifiedPost(source.TakePost(Side::kModified));
  kolm::OwnedHandle originalPost(source.TakePost(Side::kOriginal));
  KmemHandle modified = source.TakeTable(Side::kModified);
  KmemHandle original = source.TakeTable(Side::kOriginal);
  return std::make_unique<TPROPTableComparator>(source.Font(Side::kModified), modified, modifiedPost.release(),
                                                source.Font(Side::kOriginal), original,
                                                originalPost.release(), source.output());
}

// Nothing else here refers to the factory; without this object the comparator would not be
// reached.
const ComparatorRegistration kRegistration({kolm::tag::prop}, MakePropComparator);

}  // namespace

// Prints every field of one word, changed or not, for glyphs that have no counterpart to compare
// with. It stands outside the unnamed namespace so that other source files can call it.
void PutPropertyField(TTableDumper& out, int indent, std::string_view label, uint16_t word, uint16_t glyph) {
  out.PutText(std::string(indent, '\t') + std::string(label) + ":\t", true);
  int inner = indent + 1;
  out.PutBooleanField(inner, "isFloater", Floater(word));
  out.PutBooleanField(inner, "isLeftTopHanger", LeftTopHanger(word));
  out.PutBooleanField(inner, "isRightBottomHanger", RightBottomHanger(word));
  out.PutBooleanField(inner, "useRLBracketingGlyph", UsesBracketingGlyph(word));
  int16_t offset = BracketingOffset(word);
  out.PutShortField(inner, "RLBracketingGlyphOffset", offset, false);
  if (offset != 0) PutBracketingGlyph(out, inner, "RLBracketingGlyph", BracketingGlyph(glyph, offset));
  out.PutBooleanField(inner, "glyphConnectsOnRight", ConnectsOnRight(word));
  out.PutUByteField(inner, "directionClass", DirectionClass(word), false);
}

}  // namespace kolmcompare
