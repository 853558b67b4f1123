// kchrexport: the 'KCHR' keyboard resources of a resource file converted into keyboard-layout XML
// files and icon-family files. The run, the choice of each keyboard's legacy text encoding, the
// conversion of its tables, dead keys and 'itlk' remappings, the XML writer and the icons.
#ifndef KCHREXPORT_KCHR_EXPORT_H
#define KCHREXPORT_KCHR_EXPORT_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kchr {

// Exit statuses of a run.
constexpr int kRunSucceeded = 0;
constexpr int kRunFailed = 1;   // a resource failed or was skipped, or the file could not be read
constexpr int kUsageStatus = -1;  // the usage line or an unknown option (255 to the shell)

int RunKchrExport(int argc, char** argv, FILE* out);

// ---- Text encodings ----

// A legacy text encoding: base, variant and format, or the table a -map file made.
struct TextEncoding {
  bool mapping = false;
  uint32_t base = 0;
  uint32_t variant = 0;
  uint32_t format = 0;
  bool operator==(const TextEncoding&) const = default;
};

constexpr int16_t kNotSet = -128;  // a script or region not set

// The script of a resource ID: 0 below 0x4000 (as a signed 16-bit value), else (ID >> 9) - 31;
// the scripts 1, 2, 3 and 25 count as 0.
int16_t ScriptForResourceID(int16_t id);
// The region a resource ID implies, or kNotSet.
int16_t RegionForResourceID(int16_t id);
// The encoding of a script in a region; false when there is none.
bool EncodingForScript(int16_t script, int16_t region, TextEncoding& encoding);
// "Name (base-variant-format)", or "user defined" for a mapping table.
std::string DescribeEncoding(const TextEncoding& encoding);
// True when a converter exists for the encoding.
bool HasConverter(const TextEncoding& encoding);

// Reads a -map file over the Macintosh Roman table: lines "byte value" in hexadecimal; lines
// starting with CR, LF or '#' are skipped. False (problem set) for a file that cannot be read or
// a line that gives no byte and value, a byte above 255 or a value above 0xFFFF.
bool ReadMappingFile(const std::string& path, std::array<char16_t, 256>& table,
                     std::string& problem);

// The encoding settings of a run: the -enc and -map overrides and what the last keyboard chose.
struct EncodingSettings {
  struct Override {
    TextEncoding encoding;
    std::string mappingPath;
  };
  std::map<int16_t, Override> overrides;

  int16_t script = kNotSet;
  int16_t region = kNotSet;
  TextEncoding current;
  std::array<char16_t, 256> mappingTable{};

  // Chooses the encoding of the keyboard with that ID; false when none can be set up, with the
  // problem naming the encoding (or mapping file) it could not set up.
  bool Choose(int16_t id, std::string& problem);
  // Bytes of the current encoding to UTF-16; false when they do not convert.
  bool Decode(const uint8_t* bytes, size_t length, std::u16string& out) const;
};

// ---- 'KCHR' and 'itlk' resources ----

struct DeadKeyRecord {
  uint8_t table = 0;
  uint8_t key = 0;
  std::vector<std::array<uint8_t, 2>> completors;  // (completor, substitute), or (modifiers, key)
  uint8_t noMatch = 0;  // the character when no completor follows (none in version 0x0F00)
};

constexpr uint16_t kSequenceVersion = 0x0F00;  // dead-key records name key sequences
constexpr size_t kKeysPerTable = 128;

struct KchrResource {
  uint16_t version = 0;
  std::array<uint8_t, 256> modifierTable{};
  uint16_t tableCount = 0;
  std::vector<uint8_t> tables;  // tableCount x 128 character codes
  std::vector<DeadKeyRecord> deadKeys;
};

struct ItlkEntry {
  uint16_t keyboardType = 0;
  std::array<uint8_t, 6> remap{};  // old modifiers, old key, modifier mask, key mask, new modifiers, new key
};

// Reads the resources with every count checked against the size; false with the problem.
bool ParseKchr(const std::vector<uint8_t>& data, KchrResource& kchr, std::string& problem);
bool ParseItlk(const std::vector<uint8_t>& data, std::vector<ItlkEntry>& entries,
               std::string& problem);

// ---- The conversion ----

// 16-bit outputs: a character, kActionBase + action index, kSequenceBase + sequence index, or
// kNoOutput. Single characters U+4000..U+BFFF are kept as sequences of one unit, so that no
// character reads as a reference.
constexpr uint16_t kNoOutput = 0xFFFF;
constexpr uint16_t kActionBase = 0x4000;
constexpr uint16_t kSequenceBase = 0x8000;
constexpr uint16_t kCharacterBase = 0xC000;
constexpr size_t kMaxEntries = 32;

enum class ActionKind : uint16_t { kDeadKey = 0, kCompletor = 1 };

struct ActionRecord {
  uint8_t table = 0;
  uint8_t key = 0;
  uint16_t character = kNoOutput;  // a completor's character (an output value)
  uint16_t state = 0;              // a dead key's state number
  ActionKind kind = ActionKind::kDeadKey;
  std::vector<uint32_t> entries;  // state << 16 | output; a dead key's one entry is its terminator
};

struct KeyMapGroup {
  bool active = true;
  uint16_t keyboardType = 0;
  std::vector<uint16_t> keyboardTypes;
  std::vector<size_t> entries;  // indices into the 'itlk' entries
  std::string name;
  std::vector<uint16_t> outputs;  // the remapped output tables
};

struct KeyboardConversion {
  KchrResource kchr;
  std::vector<uint16_t> outputs;  // tableCount x 128
  std::vector<ItlkEntry> itlk;
  std::vector<KeyMapGroup> groups;
  uint32_t stateCount = 0;
  uint32_t longestOutput = 1;
  std::vector<std::u16string> sequences;
  std::vector<ActionRecord> actions;
  std::vector<std::string> problems;  // one line each, without the line end
};

// Converts the tables, dead keys and 'itlk' groups with the settings' encoding. False when a
// problem (in conversion.problems) ended the conversion early.
bool ConvertKeyboard(KeyboardConversion& conversion, const EncodingSettings& settings);

// The text an output value stands for (empty for kNoOutput).
std::u16string OutputText(const KeyboardConversion& conversion, uint16_t output);

// ---- The XML writer ----

struct WriterOptions {
  bool utf8 = false;  // -noEsc
  std::string date;   // the comment's date text
};

// The `keys` values of the modifier elements that claim table t in the modifier table.
std::vector<std::string> ModifierCover(const std::array<uint8_t, 256>& modifierTable, int table);

// The output text escaped for an attribute; false (after "Conversion error on %x") when UTF-8
// mode cannot convert it.
bool EscapeOutput(const std::u16string& text, bool utf8, std::string& escaped, FILE* messages);

void WriteKeyLayout(FILE* file, const KeyboardConversion& conversion, const std::string& name,
                    int16_t id, int16_t script, const TextEncoding& encoding,
                    const WriterOptions& options, FILE* messages);

// The date as the comment writes it: "%d %b %Y" in the C locale.
std::string CommentDate();

// ---- Icons ----

// The icon-family file made of the 'kcs#', 'kcs4' and 'kcs8' data (each empty when missing);
// empty when all three are missing.
std::vector<uint8_t> BuildIconFamily(const std::vector<uint8_t>* kcsMask,
                                     const std::vector<uint8_t>* kcs4,
                                     const std::vector<uint8_t>* kcs8);

}  // namespace kchr

#endif
