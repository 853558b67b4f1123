// Code texts: platform, script, language and name-type codes as text, number fallbacks and the
// bounded delivery into a caller's buffer.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TestSupport.h"

namespace {

using TextCall = std::function<uint32_t(uint32_t, char*, USNBlock*)>;

// The text of a call, asked for with a null buffer first as callers do.
std::string TextOf(const TextCall& call) {
  USNBlock usn;
  ClearUSN(&usn);
  const uint32_t length = call(0, nullptr, &usn);
  // Filled with '#' so that the check for a closing NUL below can't be met by a byte that was zero
  // beforehand.
  std::string buffer(length + 1, '#');
  EXPECT_EQ(call(length + 1, buffer.data(), &usn), length);
  EXPECT_EQ(buffer[length], '\0');
  // Number fallbacks pass through here as well, so a code without a name must leave the block
  // clear.
  EXPECT_EQ(usn.code, 0);
  buffer.resize(length);
  return buffer;
}

// Codes are one above the number that a fallback prints, because 0 is kept for "none": 6 is past
// the last name and gives 6 - 1 = "5", and -1 gives "-2".
TEST(KolmPlatformToString, KeysNoneAndNumbers) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "No platform"}, {1, "Unicode"}, {4, "Microsoft"}, {5, "Custom"}, {6, "5"}, {-1, "-2"}};
  for (const auto& [code, text] : cases) {
    EXPECT_EQ(TextOf([&](uint32_t m, char* b, USNBlock* u) { return KolmPlatformToString(code, m, b, u); }), text)
        << code;
  }
}

// The platform picks the table, so script 4 reads "2.0 or later (BMP only)" under platform 1 and
// "PRC" under platform 4. Platforms 3 and 5 print script - 1 at once, even for script 0, which is
// why {5, 0} gives "-1" and not "No script". {4, 9} falls in a gap below the named key 11 and
// gives "8".
TEST(KolmScriptToString, DispatchesByPlatform) {
  const struct {
    int32_t platform;
    int32_t script;
    const char* text;
  } cases[] = {
      {1, 0, "No script"},      {1, 4, "2.0 or later (BMP only)"}, {1, 5, "2.0 or later (full repertoire)"},
      {1, 6, "5"},              {2, 1, "Roman"},          {2, 0, "No script"},
      {4, 11, "Surrogates"},    {4, 9, "8"},              {4, 2, "Unicode"},
      {4, 4, "PRC"},            {4, 5, "Big-5"},          {4, 0, "No script"},
      {3, 1, "0"},              {5, 0, "-1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextOf([&](uint32_t m, char* b, USNBlock* u) {
                return KolmScriptToString(c.platform, c.script, m, b, u);
              }),
              c.text)
        << c.platform << "/" << c.script;
  }
}

TEST(KolmScriptToString, NothingWhenTheBlockHoldsAnError) {
  USNBlock usn;
  ClearUSN(&usn);
  // An error already in the block stops a table lookup, which then returns length 0. The plain
  // number path ignores it, so platform 3 still reports one character for 2 - 1.
  usn.code = -1;
  EXPECT_EQ(KolmScriptToString(4, 2, 0, nullptr, &usn), 0u);
  EXPECT_EQ(KolmScriptToString(3, 2, 0, nullptr, &usn), 1u);  // "1": no script table consulted
}

// For each table the last named key is tried and then the one after it, which must fall back to
// the number: Macintosh 32 is named and 33 prints "32".
TEST(ScriptToString, TablesEndWhereTheirKeysEnd) {
  EXPECT_EQ(TextOf([](uint32_t m, char* b, USNBlock* u) { return MacintoshScriptToString(32, m, b, u); }),
            "Extended Arabic");
  EXPECT_EQ(TextOf([](uint32_t m, char* b, USNBlock* u) { return MacintoshScriptToString(33, m, b, u); }), "32");
  EXPECT_EQ(TextOf([](uint32_t m, char* b, USNBlock* u) { return UnicodeScriptToString(5, m, b, u); }),
            "2.0 or later (full repertoire)");
  EXPECT_EQ(TextOf([](uint32_t m, char* b, USNBlock* u) { return WindowsScriptToString(7, m, b, u); }), "Johab");
  EXPECT_EQ(TextOf([](uint32_t m, char* b, USNBlock* u) { return WindowsScriptToString(8, m, b, u); }), "7");
}

// Names run up to key 95 and start again at 129, with numbers between: 96 prints "95" and 128
// prints "127". Platform 4 names only the missing language here; 0x40A is 1034 and prints "1033".
TEST(KolmLanguageToString, MacintoshKeysSkipTheUnusedRange) {
  const struct {
    int32_t platform;
    int32_t language;
    const char* text;
  } cases[] = {
      {2, 0, "No language"},   {4, 0, "No language"},    {2, 1, "English"},     {2, 95, "Esperanto"},
      {2, 96, "95"},           {2, 128, "127"},          {2, 129, "Welsh"},     {2, 140, "Sundanese Roman"},
      {2, 141, "140"},         {2, -3, "-4"},            {4, 0x40A, "1033"},    {1, 1, "0"},
  };
  for (const auto& c : cases) {
    // The script is fixed at 99, past the last Macintosh script key of 32, and the language names
    // must come out all the same.
    EXPECT_EQ(TextOf([&](uint32_t m, char* b, USNBlock* u) {
                return KolmLanguageToString(c.platform, 99, c.language, m, b, u);
              }),
              c.text)
        << c.platform << "/" << c.language;
  }
}

TEST(KolmNameTypeToString, KeysAndNumbers) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "Invalid name type"}, {1, "Copyright"}, {7, "PostScript"}, {20, "SampleText"}, {21, "20"}, {257, "256"}};
  for (const auto& [code, text] : cases) {
    EXPECT_EQ(TextOf([&](uint32_t m, char* b, USNBlock* u) { return KolmNameTypeToString(code, m, b, u); }), text)
        << code;
  }
}

// The maximum counts the closing NUL. "PostScript" has 10 characters, so 10 is one too few and 11
// is enough. Both calls return 10, so a caller must compare the result with its maximum to learn
// whether anything was written.
TEST(CodeTexts, MaximumEqualToTheLengthWritesNothing) {
  char buffer[16] = "untouched";
  EXPECT_EQ(KolmNameTypeToString(7, 10, buffer, nullptr), 10u);  // "PostScript"
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_EQ(KolmNameTypeToString(7, 11, buffer, nullptr), 10u);
  EXPECT_STREQ(buffer, "PostScript");
}

TEST(KolmGetPlatformScriptLanguageNames, FillsLengthPrefixedNames) {
  USNBlock usn;
  ClearUSN(&usn);
  KolmStr255 platform{}, script{}, language{};
  KolmGetPlatformScriptLanguageNames(2, 1, 129, platform, script, language, &usn);
  // Byte 0 holds the length and the text starts at byte 1, so the string is built from s[0] and
  // not by looking for a NUL.
  auto text = [](const KolmStr255 s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); };
  EXPECT_EQ(text(platform), "Macintosh");
  EXPECT_EQ(text(script), "Roman");
  EXPECT_EQ(text(language), "Welsh");

  // Without a script name no language name is made.
  KolmStr255 untouched{};
  // A marker other than 0, so that a buffer left alone can be told from one set to an empty name.
  untouched[0] = 0xEE;
  // Null outputs for platform and script are accepted and leave the error code at 0.
  KolmGetPlatformScriptLanguageNames(4, 2, 1, nullptr, nullptr, untouched, &usn);
  EXPECT_EQ(untouched[0], 0xEE);
  EXPECT_EQ(usn.code, 0);
}

}  // namespace
