// Tests of the string lists: their serialized form, unique appends, lookups, removal, reset and
// the serialized text block.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes only the first currentLength bytes of the data, the part in use.
Bytes Content(StringListHandle list) { return Bytes(*(*list)->data, *(*list)->data + (*list)->currentLength); }

// The first call passes no buffer and only gets the length; the second fills a string of that
// size.
std::string Ith(StringListHandle list, uint32_t i) {
  USNBlock usn;
  ClearUSN(&usn);
  std::string s(GetIthString(list, i, nullptr, &usn), '\0');
  GetIthString(list, i, s.data(), &usn);
  EXPECT_EQ(usn.code, 0);
  return s;
}

class StringListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearUSN(&usn);
    list = NewStringList(&usn);
    ASSERT_NE(list, nullptr);
  }
  // Disposal gets its own block, since a test may end with an error code still in usn.
  void TearDown() override {
    USNBlock clean;
    ClearUSN(&clean);
    DisposeStringList(list, &clean);
    EXPECT_EQ(clean.code, 0);
  }
  USNBlock usn;
  StringListHandle list = nullptr;
};

TEST_F(StringListTest, SerializedFormIsCountThenPaddedEntries) {
  EXPECT_EQ(GetStringListCount(list, &usn), 0u);
  EXPECT_EQ(Content(list), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(AppendStringToList(list, "ab", 0, &usn), 0u);
  EXPECT_EQ(AppendStringToList(list, "c", 0, &usn), 1u);
  // A 4-byte count comes first, then for each string a 2-byte length and its characters. "c" gets
  // a zero byte to make its entry even, which its length of 1 does not count.
  EXPECT_EQ(Content(list), (Bytes{0, 0, 0, 2, 0, 2, 0x61, 0x62, 0, 1, 0x63, 0}));
  EXPECT_EQ(usn.code, 0);
}

TEST_F(StringListTest, UniqueAppendsAndLookups) {
  EXPECT_EQ(AppendStringToList(list, "ab", 1, &usn), 0u);
  // The third argument asks for a unique append: a string already present returns its index and
  // adds nothing. With 0 the duplicate goes in as a new entry.
  EXPECT_EQ(AppendStringToList(list, "ab", 1, &usn), 0u);
  EXPECT_EQ(GetStringListCount(list, &usn), 1u);
  EXPECT_EQ(AppendStringToList(list, "ab", 0, &usn), 1u);
  EXPECT_EQ(AppendStringToList(list, "", 1, &usn), 2u);
  uint32_t index = 99;
  // Matches are on whole strings, so "a" does not find "ab". On a miss the index is set to the
  // count, here 3.
  EXPECT_FALSE(FindStringInList(list, "a", &index, &usn));
  EXPECT_EQ(index, 3u);
  EXPECT_TRUE(FindStringInList(list, "", &index, &usn));
  EXPECT_EQ(index, 2u);
  // The length byte says 3, but the string is taken only up to the zero byte inside it.
  const unsigned char pstr[] = {3, 'x', 0, 'y'};
  EXPECT_EQ(AppendPStringToList(list, pstr, 0, &usn), 3u);
  EXPECT_EQ(Ith(list, 3), "x");
  EXPECT_EQ(usn.code, 0);
}

TEST_F(StringListTest, IndexAtTheCountIsRefused) {
  AppendStringToList(list, "ab", 0, &usn);
  kolmtest::RecordingUSN rec;
  EXPECT_EQ(GetIthString(list, 1, nullptr, &rec), 0u);
  EXPECT_EQ(rec.usn.code, kStringListErrBadIndex);
  EXPECT_FALSE(rec.errors.empty());
  ClearUSN(&rec.usn);
  RemoveStringFromList(list, 5, &rec);
  EXPECT_EQ(rec.usn.code, kStringListErrBadIndex);
}

TEST_F(StringListTest, RemoveKeepsTheOtherEntriesReadable) {
  for (const char* s : {"one", "two", "three", "four"}) AppendStringToList(list, s, 0, &usn);
  RemoveStringFromList(list, 1, &usn);  // from the middle
  // Removal moves later entries down, so after "two" is gone index 2 is "four".
  RemoveStringFromList(list, 2, &usn);  // the last
  EXPECT_EQ(AppendStringToList(list, "five", 0, &usn), 2u);
  ASSERT_EQ(usn.code, 0);
  EXPECT_EQ(GetStringListCount(list, &usn), 3u);
  EXPECT_EQ(Ith(list, 0), "one");
  EXPECT_EQ(Ith(list, 1), "three");
  EXPECT_EQ(Ith(list, 2), "five");
  KmemPtr copy = nullptr;
  EXPECT_EQ(GetAllocIthString(list, 1, &copy, &usn), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(copy), 5), "three");
  KmemDisposePtr(copy, &usn);
  EXPECT_EQ(Content(list).size() % 2, 0u);
}

TEST_F(StringListTest, ResetMakesTheNextAppendIndexZero) {
  AppendStringToList(list, "old", 0, &usn);
  ResetStringList(list, &usn);
  EXPECT_EQ(GetStringListCount(list, &usn), 0u);
  EXPECT_EQ(AppendStringToList(list, "new", 0, &usn), 0u);
  EXPECT_EQ(Ith(list, 0), "new");
}

TEST_F(StringListTest, SerializeWithAndWithoutNuls) {
  // The invalid start value shows that the call itself sets the pointer to null for an empty list.
  uint32_t* offsets = reinterpret_cast<uint32_t*>(1);
  EXPECT_EQ(SerializeStringList(list, &offsets, 1, &usn), nullptr);
  EXPECT_EQ(offsets, nullptr);
  EXPECT_EQ(usn.code, 0);

  AppendStringToList(list, "ab", 0, &usn);
  AppendStringToList(list, "c", 0, &usn);
  struct Case {
    uint8_t nul;
    Bytes text;
    // There is one offset more than there are strings; the last is the total size, so string i
    // runs from offsets[i] to offsets[i + 1].
    std::vector<uint32_t> offsets;
  } cases[] = {{1, {0x61, 0x62, 0, 0x63, 0}, {0, 3, 5}}, {0, {0x61, 0x62, 0x63}, {0, 2, 3}}};
  for (const Case& c : cases) {
    KmemPtr text = SerializeStringList(list, &offsets, c.nul, &usn);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Bytes(text, text + KmemGetPtrSize(text, &usn)), c.text);
    EXPECT_EQ(std::vector<uint32_t>(offsets, offsets + 3), c.offsets);
    // Text and offsets are two separate blocks, and the caller must free both.
    KmemDisposePtr(text, &usn);
    KmemDisposePtr(offsets, &usn);
  }
  EXPECT_EQ(usn.code, 0);
}

TEST_F(StringListTest, StringsBeyondTheLengthFieldAreRefused) {
  // The length field has 16 bits, so 65535 characters is the most an entry can hold.
  std::string longest(65535, 'a');
  EXPECT_EQ(AppendStringToList(list, longest.c_str(), 0, &usn), 0u);
  ASSERT_EQ(usn.code, 0);
  Bytes before = Content(list);
  std::string tooLong(65536, 'b');
  kolmtest::RecordingUSN rec;
  // The refused append returns 0, which is also a valid index, so only the error code shows the
  // failure. The list must stay byte for byte as it was.
  EXPECT_EQ(AppendStringToList(list, tooLong.c_str(), 0, &rec), 0u);
  EXPECT_EQ(rec.usn.code, kStringListErrOther);
  EXPECT_EQ(Content(list), before);
  EXPECT_EQ(Ith(list, 0), longest);
}

TEST(StringListConvert, MapsTableBuilderCodes) {
  struct Case {
    // Two different codes, -3 and -7, map to -5, so the original code can't be recovered
    // afterwards.
    int32_t in, out;
  } cases[] = {{0, 0}, {-1, -1}, {-2, -3}, {-3, -5}, {-4, -4}, {-7, -5}};
  for (const Case& c : cases) {
    USNBlock usn;
    ClearUSN(&usn);
    usn.code = c.in;
    StringListConvertFTBError(&usn);
    EXPECT_EQ(usn.code, c.out) << c.in;
  }
}

}  // namespace
