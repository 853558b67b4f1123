// The compiled-in message lists of the framework's own error domains (resource ID 128 each): the
// framework ('erfx'), the table-builder buffer ('erft'), the lookup-table builder ('erlk'), the
// text tokenizer ('erpr') and the string lists ('ersl'). Code c selects entry -c.
#include <array>

#include "KolmStatus.h"
#include "PlatformStrings.h"

namespace {

// The framework's codes -92 to -168 belong to the Morph Input File compiler. Their keys are
// constant names, so the list carries a sentence for each; a null entry means the key is already
// a sentence and serves as it is.
constexpr int32_t kFirstMorphCode = 92;
// Position carries the code: element n belongs to code -(92 + n), so -92 is element 0, -100 is
// element 8 and -168 is element 76. The codes in the margin are only comments and nothing checks
// them, so a row put in or taken out in the middle shifts each later sentence to the wrong code. A
// code with no sentence of its own keeps its row as nullptr, as -129 (element 37) and -144
// (element 52) do.
const char* const kMorphCompilerTexts[] = {
    /* -92 */ "Too many subtables were given for one feature type (no more than 32 may share it).",
    /* -93 */ "The lookup-table builder reported an error while compiling the Morph Input File.",
    /* -94 */ "The text tokenizer reported an error while reading the Morph Input File.",
    /* -95 */ "The number of action lines in the Morph Input File differs from the largest action number in its state table.",
    /* -96 */ "A class list in the Morph Input File was badly formatted or ran to the end of the file.",
    /* -97 */ "The action lines in the Morph Input File are not numbered 1, 2, 3 and so on.",
    /* -98 */ "An action line in the Morph Input File lacks one or more of its columns.",
    /* -99 */ "An action line in the Morph Input File names a GoTo state that is not in its state table.",
    /* -100 */ "A Mark?, MarkFirst? or MarkLast? entry in the Morph Input File is neither yes nor no.",
    /* -101 */ "An Advance? entry in the Morph Input File is neither yes nor no.",
    /* -102 */ "The Name line of a subtable in the Morph Input File is missing or badly formatted.",
    /* -103 */ "The NameCode line of a subtable in the Morph Input File is missing or badly formatted.",
    /* -104 */ "The Setting line of a subtable in the Morph Input File is missing or badly formatted.",
    /* -105 */ "The SettingCode line of a subtable in the Morph Input File is missing or badly formatted.",
    /* -106 */ "The Default line of a subtable in the Morph Input File is missing or its value is neither yes nor no.",
    /* -107 */ "The Orientation line of a subtable in the Morph Input File is missing or its value is not H, V or HV.",
    /* -108 */ "An insertion list in the Morph Input File has a name that no action uses.",
    /* -109 */ "An insertion list in the Morph Input File was given twice.",
    /* -110 */ "An insertion list in the Morph Input File lacks its IsKashidaLike line.",
    /* -111 */ "The Forward line of a subtable in the Morph Input File is missing or its value is neither yes nor no.",
    /* -112 */ "The Exclusive line of a subtable in the Morph Input File is missing or its value is neither yes nor no.",
    /* -113 */ "An IsKashidaLike value in the Morph Input File is neither yes nor no.",
    /* -114 */ "An insertion list in the Morph Input File lacks its InsertBefore line.",
    /* -115 */ "An InsertBefore value in the Morph Input File is neither yes nor no.",
    /* -116 */ "An insertion list in the Morph Input File lacks its Glyphs line.",
    /* -117 */ "An insertion list in the Morph Input File has no glyphs to insert.",
    /* -118 */ "An insertion list in the Morph Input File has more than 31 glyphs to insert.",
    /* -119 */ "A Push? entry in the Morph Input File is neither yes nor no.",
    /* -120 */ "A ligature group in the Morph Input File has a name that no ligature action uses.",
    /* -121 */ "A ligature group in the Morph Input File was given twice.",
    /* -122 */ "An entry of a ligature group in the Morph Input File lacks its number.",
    /* -123 */ "One or more ligature groups that the ligature actions use are missing from the Morph Input File.",
    /* -124 */ "A ligature action in the Morph Input File has a name that no action line uses.",
    /* -125 */ "A ligature action in the Morph Input File was given twice.",
    /* -126 */ "The second token of a ligature action in the Morph Input File is not Store?.",
    /* -127 */ "The third token of a ligature action in the Morph Input File is not Group.",
    /* -128 */ "The first row number of a ligature action in the Morph Input File is not a number.",
    /* -129 */ nullptr,
    /* -130 */ "A Store? value in a ligature action of the Morph Input File is neither yes nor no.",
    /* -131 */ "A ligature subtable in the Morph Input File lacks its Ligatures line.",
    /* -132 */ "The serial numbers of a ligature table in the Morph Input File do not count up from 0.",
    /* -133 */ "An entry of a ligature table in the Morph Input File lacks its ligature glyph.",
    /* -134 */ "A ligature list in the Morph Input File lacks its List line.",
    /* -135 */ "A DoThis entry in the Morph Input File is not one of the rearrangement verbs.",
    /* -136 */ "A state line in the Morph Input File has fewer action numbers than it has columns.",
    /* -137 */ "A state name in the Morph Input File was used twice.",
    /* -138 */ "A substitution list in the Morph Input File has a name that no action uses.",
    /* -139 */ "A substitution list in the Morph Input File was given twice.",
    /* -140 */ "A substitution list in the Morph Input File has no entries.",
    /* -141 */ "The Ignore list of a ligature list in the Morph Input File names a glyph that does not exist.",
    /* -142 */ "The Ignore list of a ligature list in the Morph Input File is empty.",
    /* -143 */ "A ligature list in the Morph Input File names a ligature glyph that does not exist.",
    /* -144 */ nullptr,
    /* -145 */ "A ligature list in the Morph Input File names a component glyph that does not exist.",
    /* -146 */ "The first column of an action header in the Morph Input File is not GoTo.",
    /* -147 */ "The second column of a contextual action header in the Morph Input File is not Mark?.",
    /* -148 */ "The third column of a contextual action header in the Morph Input File is not Advance?.",
    /* -149 */ "The fourth column of a contextual action header in the Morph Input File is not SubstMark.",
    /* -150 */ "The fifth column of a contextual action header in the Morph Input File is not SubstCurrent.",
    /* -151 */ "The second column of a rearrangement action header in the Morph Input File is not MarkFirst?.",
    /* -152 */ "The third column of a rearrangement action header in the Morph Input File is not MarkLast?.",
    /* -153 */ "The fourth column of a rearrangement action header in the Morph Input File is not Advance?.",
    /* -154 */ "The fifth column of a rearrangement action header in the Morph Input File is not DoThis.",
    /* -155 */ "The second column of an insertion action header in the Morph Input File is not Mark?.",
    /* -156 */ "The third column of an insertion action header in the Morph Input File is not Advance?.",
    /* -157 */ "The fourth column of an insertion action header in the Morph Input File is not InsertMark.",
    /* -158 */ "The fourth column of a ligature action header in the Morph Input File is not LigAction.",
    /* -159 */ "The first column of a state header in the Morph Input File is not EOT.",
    /* -160 */ "The second column of a state header in the Morph Input File is not OOB.",
    /* -161 */ "The fifth column of an insertion action header in the Morph Input File is not InsertCurrent.",
    /* -162 */ "The second column of a ligature action header in the Morph Input File is not Push?.",
    /* -163 */ "The third column of a ligature action header in the Morph Input File is not Advance?.",
    /* -164 */ "The third column of a state header in the Morph Input File is not DEL.",
    /* -165 */ "The fourth column of a state header in the Morph Input File is not EOL.",
    /* -166 */ "A state header in the Morph Input File does not list the classes in the order of the class lists.",
    /* -167 */ "The action numbers used in a state table of the Morph Input File do not run from 1 without gaps.",
    /* -168 */ "A Type line in the Morph Input File is missing or names an unknown kind of subtable.",
};
// 168 - 92 + 1 = 77 rows. This stops the build when a row is lost or doubled, but two swapped rows
// still pass. A new code after -168 needs both a row at the end and a new upper bound here.
static_assert(std::size(kMorphCompilerTexts) == 168 - kFirstMorphCode + 1);

// Element 0 is the text of -1 and element 7 that of -8. The array takes its size from the error
// count, not from its rows: a row too many fails to compile, while a count raised without a new
// row compiles and leaves a null pointer at the end of the list. Raise the count and add the
// sentence together.
const char* const kTableBuilderTexts[kFTBErrorCount] = {
    /* -1 */ "An internal error occurred in the table-builder buffer.",
    /* -2 */ "The table-builder buffer couldn't get some memory it needed.",
    /* -3 */ "A value was to be patched outside the content of a table-builder buffer.",
    /* -4 */ "A temporary or source file of a table-builder buffer could not be created, opened, positioned, read, written, resized or closed.",
    /* -5 */ "A single request was larger than the window of a disk-based table-builder buffer.",
    /* -6 */ "A disk-based table-builder buffer was asked for with a window smaller than 128 bytes.",
    /* -7 */ "Only a disk-based table-builder buffer can be turned into a file.",
    /* -8 */ "A table-builder buffer to be disposed of held no record or no data.",
};

// Code -4 finds its text at element 3. As the size comes from kLKTErrorCount, a missing last row
// shows up as a null entry and not as a compile error. The format numbers in the text of -4 are
// typed by hand, so a change in the formats the builder accepts has to be carried over here.
const char* const kLookupTableTexts[kLKTErrorCount] = {
    /* -1 */ "An internal error occurred in the lookup-table builder.",
    /* -2 */ "The lookup-table builder couldn't get some memory it needed.",
    /* -3 */ "A lookup table was asked of a builder to which no glyph range was added.",
    /* -4 */ "A lookup table was asked for in a format other than 0, 2, 4, 6 or 8.",
    /* -5 */ "A glyph range reached a glyph at or above the glyph count of the lookup-table builder.",
};

// The rows follow the codes without gaps, so -12 is element 11, and a new code belongs at the end,
// where it leaves the earlier pairs of code and text as they are. The limits in the sentences (255
// characters, 0x10000) are plain text and do not follow a change of the tokenizer's own limits.
const char* const kTokenizerTexts[kPRSErrorCount] = {
    /* -1 */ "An internal error occurred in the text tokenizer.",
    /* -2 */ "The text tokenizer couldn't get some memory it needed.",
    /* -3 */ "A number held a character that is not a digit, or was too large.",
    /* -4 */ "The text ended where a line was required.",
    /* -5 */ "A token did not begin with the expected text.",
    /* -6 */ "A token was longer than 255 characters.",
    /* -7 */ "The rest of a line was longer than 255 characters.",
    /* -8 */ "The file could not be opened, measured or read.",
    /* -9 */ "A fixed-point number held a character other than digits and a period.",
    /* -10 */ "A fixed-point number was too large or too small to be represented.",
    /* -11 */ "A Unicode value held a character that is not a hexadecimal digit.",
    /* -12 */ "A Unicode value was 0x10000 or larger.",
};

// The same layout by position: -1 is element 0 and -5 is element 4. The text of -5 covers two
// causes, a string that is too long and an error reported by the buffer, so the message alone
// doesn't tell them apart.
const char* const kStringListTexts[kStringListErrorCount] = {
    /* -1 */ "An internal error occurred in the string-list code.",
    /* -2 */ "A string index was not below the number of strings in the list.",
    /* -3 */ "The string-list code couldn't get some memory it needed.",
    /* -4 */ "A file error occurred in the table-builder buffer of a string list.",
    /* -5 */ "A string was too long for a string list, or its table-builder buffer reported an error.",
};

// The framework's list: its English keys, with the Morph Input File compiler's constant names
// replaced by sentences.
std::array<const char*, kKolmErrorCount> FrameworkTexts() {
  // The braces set each pointer to null before the loop fills it. Only pointers are stored: the
  // sentences stay in kMorphCompilerTexts' literals and the other texts stay where
  // gErrorStringKeys points, so those strings must live as long as the finished list.
  std::array<const char*, kKolmErrorCount> texts{};
  // Runs over each framework code and not just the compiler's range, so no element of the result
  // is skipped. gErrorStringKeys must therefore have at least kKolmErrorCount elements, in the
  // order of the codes.
  for (int32_t i = 0; i < kKolmErrorCount; ++i) {
    const int32_t code = i + 1;
    // Negative for the codes before the compiler's range: code 91 gives -1, 92 gives 0, 168 gives
    // 76 and 169 gives 77. The type is signed so that the lower bound can be tested as morph >= 0.
    const int32_t morph = code - kFirstMorphCode;
    const bool isMorph = morph >= 0 && size_t(morph) < std::size(kMorphCompilerTexts);
    // Two cases fall back to the key: a code outside the range, and a code inside it whose row is
    // null. For i = 99 the code is 100 and morph is 8, so the yes-or-no sentence for the Mark?
    // entries is taken; for i = 128 the code is 129, row 37 is null, and gErrorStringKeys[128] is
    // used. isMorph has to be tested first, since it guards the index into kMorphCompilerTexts.
    texts[i] = isMorph && kMorphCompilerTexts[morph] ? kMorphCompilerTexts[morph] : gErrorStringKeys[i];
  }
  return texts;
}

// Filled at program start by a function call, so its place in the file matters: objects of one
// source file are initialized from top to bottom, and this one has to come before
// gRegisterFrameworkLists, which hands out its data. It also reads gErrorStringKeys at that
// moment, so those keys must have their values by then. Static storage keeps the pointer given to
// the registration valid after the constructor returns.
const std::array<const char*, kKolmErrorCount> kFrameworkTexts = FrameworkTexts();

// The type exists for the side effect of its constructor. The single object below is built during
// static initialization, so the lists are registered without a call from elsewhere, provided this
// source file is linked into the program. Its name is local to the file, so no other source file
// can refer to it.
struct RegisterFrameworkLists {
  RegisterFrameworkLists() {
    using kolm::platform::RegisterMessageList;
    // All five lists share one list ID and differ by domain, so the domain is what tells them
    // apart. Each count has to be the one its array was sized with, because the array's length is
    // lost once it is passed as a pointer. This list needs data(), since a std::array does not
    // turn into a pointer by itself as the plain arrays below do.
    RegisterMessageList({kKolmErrorDomain, kKolmMessageListID, kKolmErrorCount, kFrameworkTexts.data()});
    RegisterMessageList({kFTBErrorDomain, kKolmMessageListID, kFTBErrorCount, kTableBuilderTexts});
    RegisterMessageList({kLKTErrorDomain, kKolmMessageListID, kLKTErrorCount, kLookupTableTexts});
    RegisterMessageList({kPRSErrorDomain, kKolmMessageListID, kPRSErrorCount, kTokenizerTexts});
    // A further error domain needs both its own array above and a line in this constructor; an
    // array without such a line is compiled but not registered here.
    RegisterMessageList({kStringListErrorDomain, kKolmMessageListID, kStringListErrorCount, kStringListTexts});
  }
} gRegisterFrameworkLists;

}  // namespace
