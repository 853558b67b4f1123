// The binary readers of the 'Zapf' glyph-information records fed damaged records made from sound
// ones: cut at every length and every byte set to extreme values. Each read must either succeed
// within the bytes given or fail with a reported error; never read outside them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CaseTimer.h"
#include "GlyphInfo/FeatureInfo.h"
#include "GlyphInfo/GlyphInfo.h"
#include "GlyphInfo/NamedGroup.h"
#include "GlyphInfo/ZapfTable.h"
#include "HostileInput.h"
#include "KolmXmlSettings.h"
#include "SfntBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kolmtest::BigEndian;
using namespace kolmxml::zapf;

// A reader over the bytes; consumed and the status it left.
using Reader = std::function<void(KmemHandle font, kolm::ByteView data, uint32_t& consumed, USNBlock* usn)>;

struct SoundRecord {
  const char* what;
  Bytes bytes;
  Reader read;
};

template <class Record>
Reader ReaderOf() {
  return [](KmemHandle font, kolm::ByteView data, uint32_t& consumed, USNBlock* usn) {
    Record record(font);
    record.Resurrect(data, consumed, usn);
  };
}

std::vector<SoundRecord> SoundRecords() {
  Bytes glyphInfo = BigEndian().U32(0xFFFFFFFF).U32(0).U16(3).U16(0xD83D).U16(0xDE00).U16(0x41)
                        .U16(3).U8(0).U8(2).Bytes("ab").U8(64).U16(7).U8(69).U16(260);
  Bytes groups = BigEndian().U16(0x8003).U16(0x4000).U16(300).U16(0)
                     .U16(0).U16(256).U16(2).U16(3).U16(7).U16(0).U16(257).U16(1).U16(9);
  Bytes group = BigEndian().U16(1).U16(256).U16(2).U16(3).U16(7);
  Bytes feature = BigEndian().U16(0xA1).U16(2).U16(1).U16(2).U16(3).U16(4).U16(1).Bytes("liga");
  return {{"glyph info", glyphInfo, ReaderOf<TGlyphInfo>()},
          {"group of groups", groups, ReaderOf<TNamedGroupGroup>()},
          {"named glyph group", group, ReaderOf<TNamedGroupGroup>()},
          {"feature info", feature, ReaderOf<TFeatureInfo>()},
          {"string kind name", BigEndian().U8(1).U8(3).Bytes("abc"), ReaderOf<TStringBasedKindName>()},
          {"value kind name", BigEndian().U8(66).U16(1234), ReaderOf<TValueBasedKindName>()},
          {"whole table", kolmtest::SmallZapfTable(), ReaderOf<TZapfTable>()}};
}

// The record cut to every shorter length, and each byte set to 0x00, 0x7F, 0x80 and 0xFF.
std::vector<std::pair<std::string, Bytes>> Damaged(const Bytes& sound) {
  std::vector<std::pair<std::string, Bytes>> cases;
  for (size_t length = 0; length < sound.size(); ++length) {
    cases.push_back({"cut to " + std::to_string(length), Bytes(sound.begin(), sound.begin() + length)});
  }
  for (size_t at = 0; at < sound.size(); ++at) {
    for (uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
      Bytes bytes = sound;
      bytes[at] = value;
      cases.push_back({"byte " + std::to_string(at) + " = " + std::to_string(value), bytes});
    }
  }
  return cases;
}

// A font of ten glyphs for the readers that check glyph counts.
std::vector<uint8_t> TenGlyphFont() {
  return kolmtest::BuildSfnt({{kolmtest::Tag("head"), kolmtest::HeadTable(1000)},
                              {kolmtest::Tag("maxp"), kolmtest::MaxpTable(10)}});
}

TEST(DamagedZapfRecords, ReadersStayInsideTheirBytes) {
  hostile::FontFromBytes font(TenGlyphFont());
  ASSERT_NE(font.font(), nullptr);
  hostile::CaseTimer timer(hostile::kCaseBound);
  hostile::CapturedDiagnostics diagnostics;
  for (const SoundRecord& record : SoundRecords()) {
    std::vector<std::pair<std::string, Bytes>> cases = Damaged(record.bytes);
    cases.insert(cases.begin(), {"sound", record.bytes});
    for (size_t i = 0; i < cases.size(); ++i) {
      const auto& [what, bytes] = cases[i];
      timer.Start(std::string(record.what) + ", " + what);
      gVerbose = i % 2 == 1;  // the readers' traces too
      // A block of exactly the record's size, so that a read past it is a sanitizer report.
      std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
      std::copy(bytes.begin(), bytes.end(), exact.get());
      USNBlock usn;
      ClearUSN(&usn);
      uint32_t consumed = 0;
      record.read(font.font(), kolm::ByteView(exact.get(), bytes.size()), consumed, &usn);
      gVerbose = false;
      std::string said = diagnostics.Take();
      EXPECT_LE(consumed, bytes.size()) << record.what << ", " << what;
      if (what == "sound") { EXPECT_EQ(usn.code, 0) << record.what << said; }
      // A failure is reported where it arises.
      if (usn.code != 0) { EXPECT_NE(said.find("##### ERROR:  "), std::string::npos) << record.what << ", " << what; }
      if (::testing::Test::HasFailure()) return;  // one broken case says enough
    }
  }
}

}  // namespace
