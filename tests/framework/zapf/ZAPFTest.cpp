// 'Zapf' glyph-information records: a glyph's record copied out and a record's padded size.
#include <gtest/gtest.h>

#include <cstring>

#include "Kolm.h"
#include "KolmCodes.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

using kolmtest::Tag;

namespace {

using Bytes = std::vector<uint8_t>;

// Two Unicode values, a text kind name (kind 0, 5 bytes) and a numeric one (kind 64): 26 bytes.
Bytes ExampleRecord() {
  kolmtest::BigEndian b;
  b.U32(0xFFFFFFFF).U32(0xFFFFFFFF).U16(2).U16(0x0041).U16(0x0061);
  b.U16(2).U8(0).U8(5).Bytes("AAAAA").U8(64).U16(260);
  return b;
}

KmemPtr Block(const Bytes& bytes) {
  USNBlock usn;
  ClearUSN(&usn);
  KmemPtr p = KmemNewPtr(uint32_t(bytes.size()), &usn);
  std::memcpy(p, bytes.data(), bytes.size());
  return p;
}

class FontOf {
 public:
  explicit FontOf(const std::vector<kolmtest::SfntTable>& tables) {
    Bytes sfnt = kolmtest::BuildSfnt(tables);
    USNBlock usn;
    ClearUSN(&usn);
    data_ = KmemNewHandle(uint32_t(sfnt.size()), &usn);
    std::memcpy(*data_, sfnt.data(), sfnt.size());
    font_ = KolmNewFontFromHandle(data_, 1, &usn);
  }
  ~FontOf() {
    USNBlock usn;
    ClearUSN(&usn);
    KolmDisposeFont(font_, 0, &usn);
    KmemDisposeHandle(data_, &usn);
  }
  KmemHandle font() const { return font_; }

 private:
  KmemHandle data_ = nullptr;
  KmemHandle font_ = nullptr;
};

// Two glyphs: glyph 0 has the example record, glyph 1's offset points at the table's end.
std::vector<kolmtest::SfntTable> ZapfFont(bool withZapf = true) {
  std::vector<kolmtest::SfntTable> tables = {{Tag("head"), kolmtest::HeadTable(1000)},
                                             {Tag("maxp"), kolmtest::MaxpTable(2)}};
  if (withZapf) {
    kolmtest::BigEndian zapf;
    const Bytes record = ExampleRecord();
    zapf.U32(0x00020000).U32(0).U32(16).U32(16 + 26 + 2);
    zapf.Bytes(std::string(record.begin(), record.end())).U16(0);
    tables.insert(tables.begin(), {Tag("Zapf"), zapf});
  }
  return tables;
}

TEST(ZAPF, RecordSizeIsPaddedToFour) {
  kolmtest::RecordingUSN usn;
  KmemPtr record = Block(ExampleRecord());
  EXPECT_EQ(KolmZAPFGlyphInfoSize(record, &usn), 28u);
  EXPECT_EQ(KolmZAPFGlyphInfoSize(nullptr, &usn), 0u);
  EXPECT_EQ(usn.usn.code, 0);
  // A record that runs past its block.
  Bytes shorter = ExampleRecord();
  shorter.pop_back();
  KmemPtr cut = Block(shorter);
  EXPECT_EQ(KolmZAPFGlyphInfoSize(cut, &usn), 0u);
  EXPECT_EQ(usn.usn.code, kErrReadPastEnd);
  // A block that already holds an error measures nothing and says so again.
  const size_t said = usn.errors.size();
  EXPECT_EQ(KolmZAPFGlyphInfoSize(record, &usn), 0u);
  EXPECT_EQ(usn.errors.size(), said + 1);
  ClearUSN(&usn.usn);
  KmemDisposePtr(record, &usn.usn);
  KmemDisposePtr(cut, &usn.usn);
}

TEST(ZAPF, GlyphRecordIsCopiedUnpadded) {
  FontOf font(ZapfFont());
  kolmtest::RecordingUSN usn;
  KmemPtr record = KolmGetZAPFGyphInfo(font.font(), 0, &usn);
  ASSERT_TRUE(record) << usn.usn.code;
  EXPECT_EQ(Bytes(record, record + KmemGetPtrSize(record, &usn)), ExampleRecord());
  KmemDisposePtr(record, &usn);

  struct Case {
    bool withZapf;
    uint16_t glyph;
    int32_t code;
  } cases[] = {{true, 1, kErrReadPastEnd}, {true, 2, kErrBadGlyphIndex}, {false, 0, kErrNone}};
  for (const Case& c : cases) {
    FontOf other(ZapfFont(c.withZapf));
    kolmtest::RecordingUSN one;
    EXPECT_EQ(KolmGetZAPFGyphInfo(other.font(), c.glyph, &one), nullptr);
    EXPECT_EQ(one.usn.code, c.code) << c.glyph;
  }
}

}  // namespace
