// 'name': the header, the bounds of each record, its name ID, its platform, script and language,
// the encoding of its text and the presence of the names a font needs.
#include "Name.h"

#include <set>
#include <string>

#include "TableTests.h"
#include "TextEncodings.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

// Checks a font's 'name' table in one pass over its records and reports what it finds as messages,
// returning nothing. TestName works on a copy of the table, reads the header, then places each
// string inside the copy before any check touches its bytes. Strings in bounds go through the ID,
// platform and encoding checks, and unique and PostScript names are also collected as code units
// to tell differing names from repeats. The tallies by name ID are judged after the loop, since a
// missing name shows only then. CheckPlatformScriptLanguage has external linkage, so code outside
// can apply the same rules.
constexpr uint32_t kPlatformUnicode = 0;
constexpr uint32_t kPlatformMacintosh = 1;
constexpr uint32_t kPlatformMicrosoft = 3;
constexpr uint32_t kPlatformCustom = 4;
// Three 16-bit words: format, record count and string offset. A record below is six such words,
// hence 12 bytes.
constexpr size_t kNameHeaderSize = 6;
constexpr size_t kNameRecordSize = 12;
constexpr uint16_t kMaxNames = 1000;

// Unscoped and 16 bits wide, so the values compare directly with a record's name ID. IDs with no
// special handling here have no entry.
enum NameID : uint16_t {
  kCopyright = 0,
  kFamilyName = 1,
  kStyleName = 2,
  kUniqueName = 3,
  kFullName = 4,
  kPostScriptName = 6,
  kDescription = 10,
  kLicence = 13,
  kSampleText = 19,
};

// Texts of several lines by nature: a line break in them is no bad character.
bool AllowsLineBreaks(uint16_t nameID) {
  return nameID == kCopyright || nameID == kDescription || nameID == kLicence || nameID == kSampleText;
}

// Control codes below 32 are bad, apart from line breaks in the texts that allow them. Code 127
// and above pass; the two-byte caller tests 0xFFFF itself.
bool IsBadCharacter(uint16_t nameID, uint32_t unit) {
  if (AllowsLineBreaks(nameID) && (unit == '\n' || unit == '\r')) return false;
  return unit < 32;
}

// A legacy Macintosh encoding a name's bytes may be in; the Macintosh script code selects its
// converter (Japanese, Korean, simplified and traditional Chinese).
struct LegacyProbe {
  const char* name;
  uint32_t script;
};
constexpr LegacyProbe kMacJapanese{"MacJapanese", 1};
constexpr LegacyProbe kMacKorean{"MacKorean", 3};
constexpr LegacyProbe kMacSimpChinese{"MacSimpChinese", 25};
constexpr LegacyProbe kMacTradChinese{"MacTradChinese", 2};
// Used in two ways: every row is tried to guess at a mislabelled Unicode name, and the row with a
// matching script validates a Macintosh name. A script added to the test in CheckNameEncoding
// needs a row here, or its names go unchecked without a message.
constexpr LegacyProbe kProbes[] = {kMacJapanese, kMacKorean, kMacSimpChinese, kMacTradChinese};

// Both ends are included; a single language has first equal to last.
struct LanguageRange {
  uint16_t first;
  uint16_t last;
};

// The message is used as a format string and must take two ints, the language and then the record
// index. The list does not own its ranges: they last because the table is a namespace-scope
// object, and a row built inside a function and copied out would dangle.
struct ScriptLanguages {
  uint16_t script;
  std::initializer_list<LanguageRange> languages;
  const char* message;
};

// Languages may appear under more than one script: 25 is accepted for both 0 and 29. Language 11
// passes with script 1 but not with script 0. Scripts without a row, such as 8 and 32, get only
// the general language range check.
const ScriptLanguages kScriptLanguages[] = {
    {0, {{0, 9}, {13, 13}, {15, 18}, {25, 30}, {34, 37}, {39, 40}, {81, 83}, {88, 94}, {128, 134}, {138, 139}},
     "bad language ID (%d) for roman script on Macintosh platform (index %d)"},
    {1, {{11, 11}}, "bad language ID (%d) for Japaness script on Macintosh platform (index %d)"},
    {2, {{19, 19}}, "bad language ID (%d) for traditonal Chinese script on Macintosh platform (index %d)"},
    {3, {{23, 23}}, "bad language ID (%d) for Korean script on Macintosh platform (index %d)"},
    {4, {{12, 12}, {20, 20}, {31, 31}, {50, 50}, {59, 61}, {84, 84}, {136, 136}},
     "bad language ID (%d) for Arabic script on Macintosh platform (index %d)"},
    {5, {{10, 10}, {41, 41}}, "bad language ID (%d) for Hebrew script on Macintosh platform (index %d)"},
    {6, {{14, 14}}, "bad language ID (%d) for Greek script on Macintosh platform (index %d)"},
    {7, {{32, 32}, {42, 49}, {53, 56}, {135, 135}},
     "bad language ID (%d) for Cyrillic script on Macintosh platform (index %d)"},
    {9, {{21, 21}, {64, 66}}, "bad language ID (%d) for Devanagari script on Macintosh platform (index %d)"},
    {10, {{70, 70}}, "bad language ID (%d) for Gurmukhi script on Macintosh platform (index %d)"},
    {11, {{69, 69}}, "bad language ID (%d) for Gujarati script on Macintosh platform (index %d)"},
    {12, {{71, 71}}, "bad language ID (%d) for Oriya script on Macintosh platform (index %d)"},
    {13, {{67, 68}}, "bad language ID (%d) for Bengali script on Macintosh platform (index %d)"},
    {14, {{74, 74}}, "bad language ID (%d) for Tamil script on Macintosh platform (index %d)"},
    {15, {{75, 75}}, "bad language ID (%d) for Telugu script on Macintosh platform (index %d)"},
    {16, {{73, 73}}, "bad language ID (%d) for Kannada script on Macintosh platform (index %d)"},
    {17, {{72, 72}}, "bad language ID (%d) for Malayalam script on Macintosh platform (index %d)"},
    {18, {{76, 76}}, "bad language ID (%d) for Sinhalese script on Macintosh platform (index %d)"},
    {19, {{77, 77}}, "bad language ID (%d) for Burmese script on Macintosh platform (index %d)"},
    {20, {{78, 78}}, "bad language ID (%d) for Khmer script on Macintosh platform (index %d)"},
    {21, {{22, 22}}, "bad language ID (%d) for Thai script on Macintosh platform (index %d)"},
    {22, {{79, 79}}, "bad language ID (%d) for Laotian script on Macintosh platform (index %d)"},
    {23, {{52, 52}}, "bad language ID (%d) for Georgian script on Macintosh platform (index %d)"},
    {24, {{51, 51}}, "bad language ID (%d) for Armenian script on Macintosh platform (index %d)"},
    {25, {{33, 33}}, "bad language ID (%d) for simplified Chinese script on Macintosh platform (index %d)"},
    {26, {{63, 63}, {137, 137}}, "bad language ID (%d) for Tibetan script on Macintosh platform (index %d)"},
    {27, {{57, 57}}, "bad language ID (%d) for Mongolian script on Macintosh platform (index %d)"},
    {28, {{85, 87}}, "bad language ID (%d) for Geez script on Macintosh platform (index %d)"},
    {29, {{24, 28}, {38, 38}},
     "bad language ID (%d) for Slavic(central Europe Roman) script on Macintosh platform (index %d)"},
    {30, {{80, 80}}, "bad language ID (%d) for Vietnamese script on Macintosh platform (index %d)"},
    {31, {{62, 62}}, "bad language ID (%d) for Sindhi script on Macintosh platform (index %d)"},
};

// 1 when the text converts from the probe's legacy encoding to Unicode without error, else 0.
int ConvertsFromLegacyEncoding(const LegacyProbe& probe, const uint8_t* text, size_t length) {
  // A script with no converter gives 0, just as malformed text does, so callers cannot tell the
  // two apart.
  if (!kolm::platform::HasMacScriptEncoding(probe.script)) return 0;
  std::u16string unicode;
  return kolm::platform::MacScriptToUTF16(probe.script, text, length, unicode) ? 1 : 0;
}

// IDs 0 to 19 and 256 to 32767 pass silently; 20 to 255 earn a notice, and 32768 upwards a
// warning.
void CheckNameID(uint16_t nameID) {
  if (nameID >= 20 && nameID <= 255) {
    ReportMessage(kNotice, "name ID - %d is a reserved ID", int(nameID));
  } else if (nameID >= 32768) {
    ReportMessage(kWarning, "Not a valid name ID: %d", int(nameID));
  }
}

// Guesses whether bytes labelled Unicode are really in another encoding. The caller has ruled out
// empty text, which would otherwise count as ASCII.
void CheckUnicodeName(const uint8_t* text, size_t length, int index) {
  if (length % 2 != 0) {
    ReportMessage(kError, "a Unicode name at index %d has an odd length (%d)", index, int(length));
  } else {
    // Latin text in big-endian UTF-16 has zero high bytes: "A" is 00 41, and the 00 clears the
    // flag. Only when every byte is printable ASCII does the text look like single-byte
    // characters.
    bool ascii = true;
    for (size_t i = 0; i < length; ++i) ascii = ascii && text[i] >= 0x20 && text[i] <= 0x7E;
    if (ascii) ReportMessage(kWarning, "a Unicode name at index %d might be ASCII and not Unicode", index);
  }
  // Runs for odd lengths too, and does not stop at the first match, so one name can draw a warning
  // for several encodings.
  for (const LegacyProbe& probe : kProbes) {
    if (ConvertsFromLegacyEncoding(probe, text, length)) {
      ReportMessage(kWarning, "a Unicode name at index %d might be %s and not Unicode", index, probe.name);
    }
  }
}

// Shared by the encoding check, the PostScript check and NameUnits, so that all three split a
// name's bytes the same way.
bool IsTwoByteName(uint32_t platform, uint32_t script) {
  return platform == kPlatformUnicode || platform == kPlatformMicrosoft || (platform == kPlatformCustom && script == 3);
}

// One branch is chosen by platform and script, then a PostScript name gets a further check of its
// characters. Expects text to hold length readable bytes; the caller makes sure of that.
void CheckNameEncoding(int index, uint16_t nameID, uint32_t platform, uint32_t script, const uint8_t* text,
                       size_t length) {
  if (platform == kPlatformUnicode) {
    CheckUnicodeName(text, length, index);
  } else if (IsTwoByteName(platform, script)) {
    if (length % 2 != 0) {
      ReportMessage(kError,
                    "odd length 2-byte name - for this font, the length of the name records in the 'name' table "
                    "must be even");
    }
    // Stops before a trailing odd byte, which has no partner to form a unit. The first bad unit
    // ends the loop, so a name gets at most one such message, but the PostScript check below still
    // runs.
    for (size_t i = 0; i + 1 < length; i += 2) {
      const uint16_t unit = uint16_t(text[i] << 8 | text[i + 1]);
      if (IsBadCharacter(nameID, unit) || unit == 0xFFFF) {
        ReportMessage(kError, "Name index (%d) bad 2-byte character in name", index);
        break;
      }
    }
  } else if (platform == kPlatformMacintosh && (script == 1 || script == 2 || script == 3 || script == 25)) {
    for (const LegacyProbe& probe : kProbes) {
      if (probe.script == script && !ConvertsFromLegacyEncoding(probe, text, length)) {
        ReportMessage(kError, "A %s name at index %d has errors", probe.name, index);
      }
    }
  } else if (platform == kPlatformCustom && script == 2) {
    ReportMessage(kWarning, "Multibyte font names (index %d )from custom platforms are not tested for validity", index);
  } else {
    // The length tests must come first: with no bytes, length - 1 would wrap round.
    if (length > 0 && text[0] == ' ') ReportMessage(kWarning, "name begins with a space (index %d )", index);
    if (length > 0 && text[length - 1] == ' ') ReportMessage(kWarning, "name ends with a space (index %d )", index);
    for (size_t i = 0; i < length; ++i) {
      if (IsBadCharacter(nameID, text[i])) {
        ReportMessage(kWarning, "bad 1-byte character in name (index %d )", index);
        // Leaves the function, not just the loop, so a one-byte PostScript name with a control
        // code is not reported a second time below.
        return;
      }
    }
  }
  if (nameID != kPostScriptName || length == 0) return;
  // A two-byte name is judged by its characters: the high byte of "A" is 0, not a bad byte.
  const bool twoByte = IsTwoByteName(platform, script);
  const size_t step = twoByte ? 2 : 1;
  // With step 2 and length 5 this reads the pairs at 0 and 2 and drops the last byte.
  for (size_t i = 0; i + step <= length; i += step) {
    const uint32_t unit = twoByte ? uint32_t(text[i] << 8 | text[i + 1]) : text[i];
    // The lower bound depends on the width: a space, 32, is refused in a two-byte name and
    // accepted in a one-byte name. Above 126 both are refused.
    if (unit < (twoByte ? 33u : 32u) || unit > 126) {
      ReportMessage(kError, "Postscript name (index %d) has non-ASCII character(s)", index);
      return;
    }
  }
}

// A name's characters as code units: two-byte names by their 16-bit units, others byte by byte.
std::u16string NameUnits(uint32_t platform, uint32_t script, const uint8_t* text, size_t length) {
  // Gives the same ASCII name one form whatever its platform: 00 41 00 42 and 41 42 both become
  // the units 41 42, so a set holds them once. One-byte text is widened, not decoded, so accented
  // letters can still differ between platforms.
  std::u16string units;
  if (IsTwoByteName(platform, script)) {
    for (size_t i = 0; i + 1 < length; i += 2) units += char16_t(text[i] << 8 | text[i + 1]);
  } else {
    units.assign(text, text + length);
  }
  return units;
}

void TestName(KmemHandle font, uint32_t, USNBlock* usn) {
  // Owns the copy for the whole test; the view and every string pointer below point into it.
  BlockOwner name(GetTableCopy(font, tag::name, usn));
  PrintTableStatus("name", kTestingRequired);
  if (name == nullptr) {
    ReportMessage(kError, "missing required 'name' table");
    ReportMessage(kError, "Required table(name) is missing.");
    return;
  }
  const kolm::ByteView view = BlockView(name.get());
  kolm::Cursor header(view);
  const uint16_t format = header.U16();
  const uint16_t count = header.U16();
  const uint16_t stringOffset = header.U16();
  // One test covers all three reads, so it must come before any of the values is used.
  if (!header.ok()) {
    ReportTableTooShort("name", view.size(), kNameHeaderSize);
    PrintTableStatus("name", kTestComplete);
    return;
  }
  if (format != 0) ReportMessage(kError, "bad name table format: %d", int(format));
  if (count == 0) ReportMessage(kError, "name tables has no names");
  if (count > kMaxNames) ReportMessage(kWarning, "questionable number of names in 'name' table: %d", int(count));
  // Three records end at 3 * 12 + 6 = 42: a string offset of 42 fits exactly, 50 leaves a gap of
  // 8, and 30 falls inside the records. As the offset is 16 bits, more than 5460 records always
  // make the storage unreadable.
  const long headerEnd = long(count) * kNameRecordSize + kNameHeaderSize;
  // String storage that begins inside the records holds no strings a reader can trust: the
  // records are still counted, their strings not read.
  const bool storageReadable = stringOffset >= headerEnd;
  if (!storageReadable) {
    ReportMessage(kError, "name string offset is too small: name string offset - %d, table size - %d ",
                  int(stringOffset), int(view.size()));
    ReportMessage(kNotice, "'name' strings not checked: the string storage begins inside the name records");
  } else if (stringOffset != headerEnd) {
    ReportMessage(kError, "gap between name header and string data: %d ", int(stringOffset - headerEnd));
  }
  // These count records by ID, even those whose string is out of bounds; the sets below hold only
  // strings that were read.
  uint32_t family = 0, style = 0, unique = 0, full = 0, postScript = 0;
  // One unique and one PostScript name in a record per platform is what a font should have;
  // only names that differ leave a reader to choose.
  std::set<std::u16string> uniqueNames, postScriptNames;
  for (uint32_t i = 0; i < count; ++i) {
    kolm::Cursor record(view, kNameHeaderSize + kNameRecordSize * i);
    const uint16_t platform = record.U16(), script = record.U16(), language = record.U16(),
                   nameID = record.U16(), length = record.U16(), offset = record.U16();
    if (!record.ok()) break;  // the records run past the table
    // Added as size_t, so two large 16-bit offsets cannot wrap back into the table.
    const size_t start = size_t(stringOffset) + offset;
    if (!storageReadable) {
      // A record that lies in the string storage may be string bytes read as a record.
      if (kNameHeaderSize + kNameRecordSize * (i + 1) <= size_t(stringOffset)) {
        CheckNameID(nameID);
        CheckPlatformScriptLanguage(int(i), platform, script, language);
      }
    } else if (length == 0) {
      ReportMessage(kError, "name index %d has zero length", int(i));
    } else if (start >= view.size()) {
      // Tested before the length so that each fault gets its own message. Only the last branch
      // reads string bytes, once both start and end are known to lie in the table.
      ReportMessage(kError, "name index %d offset goes beyond table end", int(i));
    } else if (start + length > view.size()) {
      ReportMessage(kError, "name index %d length goes beyond table end", int(i));
    } else {
      CheckNameID(nameID);
      CheckPlatformScriptLanguage(int(i), platform, script, language);
      CheckNameEncoding(int(i), nameID, platform, script, view.data() + start, length);
      if (nameID == kUniqueName) uniqueNames.insert(NameUnits(platform, script, view.data() + start, length));
      if (nameID == kPostScriptName) postScriptNames.insert(NameUnits(platform, script, view.data() + start, length));
    }
    // Outside the branches on purpose of the tallies: a name with an unusable string still counts
    // as present and is not also reported as missing.
    switch (nameID) {
      case kFamilyName: ++family; break;
      case kStyleName: ++style; break;
      case kUniqueName: ++unique; break;
      case kFullName: ++full; break;
      case kPostScriptName: ++postScript; break;
      default: break;
    }
  }
  // Nothing reads the unique name to find or draw the font.
  if (unique == 0) ReportMessage(kWarning, "FATAL: no unique name");
  // Three records with the same text make a set of size 1 and pass; the number printed is that of
  // differing names, not of records.
  if (uniqueNames.size() > 1) ReportMessage(kWarning, "multiple unique names: %d", int(uniqueNames.size()));
  if (postScript == 0) ReportMessage(kError, "FATAL: no postscript name");
  if (postScriptNames.size() > 1) ReportMessage(kError, "multiple postscript names: %d", int(postScriptNames.size()));
  if (family == 0) ReportMessage(kError, "FATAL: no family name");
  if (style == 0) ReportMessage(kError, "no style name");
  if (full == 0) ReportMessage(kError, "no full name");
  PrintTableStatus("name", kTestComplete);
}

// Nothing here calls TestName directly; this object, constructed at static initialisation, pairs
// it with the table's tag.
TableTestRegistration registration(tag::name, TestName);

}  // namespace

// Each platform has its own rules for script and language, and the default branch reports every
// platform other than 0, 1 and 3. The index serves only the messages and reads nothing.
void CheckPlatformScriptLanguage(int index, uint32_t platform, uint32_t script, uint32_t language) {
  switch (platform) {
    case kPlatformUnicode:
      if (script > 4) ReportMessage(kWarning, "bad script ID (%d) for unicode platform", int(script));
      if (language != 0) ReportMessage(kWarning, "bad language ID (%d) for unicode platform", int(language));
      return;
    case kPlatformMacintosh:
      if (script > 32) ReportMessage(kError, "bad script ID (%d) for macintosh platform (index %d)", int(script), index);
      // The rows of the script table stay within these two spans, so a language such as 95 draws
      // this error and, if its script has a row, that row's message too.
      if (language > 94 && !(language >= 128 && language <= 139)) {
        ReportMessage(kError, "bad language ID (%d) for macintosh platform (index %d)", int(language), index);
      }
      // Each script has at most one row, so at most one message comes from this loop; with no row
      // it ends silently.
      for (const ScriptLanguages& row : kScriptLanguages) {
        if (row.script != script) continue;
        bool allowed = false;
        for (const LanguageRange& range : row.languages) {
          allowed = allowed || (language >= range.first && language <= range.last);
        }
        if (!allowed) ReportMessage(kError, row.message, int(language), index);
      }
      return;
    case kPlatformMicrosoft:
      // The language is not examined for this platform.
      if (script < 1 || script > 11) ReportMessage(kError, "bad script ID (%d) for microsoft platform", int(script));
      return;
    default: ReportMessage(kError, "bad platform ID (%d)", int(platform)); return;
  }
}

}  // namespace kolmcheck
