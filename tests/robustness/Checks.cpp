// The checks every damaged case must pass.
#include "Checks.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "CaseTimer.h"
#include "TestSupport.h"

namespace hostile {
namespace {

// Enough of the tool's diagnostics to see what went wrong, not pages of them.
std::string Clip(const std::string& text) {
  constexpr size_t kShown = 2000;
  return text.size() <= kShown ? text : text.substr(0, kShown) + "…";
}

// Tables whose fields other tables' dumps read (glyph counts, metric counts, 'loca' format,
// glyph names, character codes); damage to them is checked through every dump.
bool ReadByOtherTables(uint32_t tag) {
  static const uint32_t kShared[] = {0x68656164, 0x6D617870, 0x68686561, 0x76686561,
                                     0x6C6F6361, 0x706F7374, 0x636D6170, 0x6E616D65};
  return std::find(std::begin(kShared), std::end(kShared), tag) != std::end(kShared);
}

// Prints a finding that fails no test, once per table and kind of finding, so that the log
// shows it without drowning in repeats.
void NoteOnce(const std::string& text) {
  static std::set<std::string> seen;
  std::string key = text.substr(0, text.find(' ', text.find('\'') + 6));
  if (!seen.insert(key).second) return;
  std::printf("NOTE: %s\n", text.c_str());
}

// The generic framework message always comes with the framework's own text for the cause.
bool GenericMessagesNameTheirCause(const std::string& said) {
  static const std::string kGeneric = "The Glyphora reported a problem.";
  for (size_t at = said.find(kGeneric); at != std::string::npos; at = said.find(kGeneric, at + 1)) {
    if (said.compare(at + kGeneric.size(), 2, " (") != 0) return false;
  }
  return true;
}

DumpOptions OptionsForCase(size_t caseNumber) {
  DumpOptions options;
  if (caseNumber % 2 == 1) options.compact = options.names = true;
  if (caseNumber % 4 == 3) options.utf16 = true;
  return options;
}

// Dumps one table and checks the outcome; returns the status code.
int32_t CheckDump(KmemHandle font, uint32_t tag, const DumpOptions& options,
                  const std::string& where, CapturedDiagnostics& diagnostics,
                  std::string* why = nullptr) {
  SharedCaseTimer().Start(where);
  FILE* output = std::tmpfile();
  int32_t code = DumpTag(font, tag, options, output);
  std::string said = diagnostics.Take();
  if (why != nullptr) *why = said;
  std::string text;
  if (output != nullptr) {
    std::fflush(output);
    long size = std::ftell(output);
    text.resize(size > 0 ? static_cast<size_t>(size) : 0);
    std::rewind(output);
    text.resize(std::fread(text.data(), 1, text.size(), output));
    std::fclose(output);
  }
  if (code != 0) {
    EXPECT_FALSE(said.empty()) << where << ": failed with " << code << " and said nothing";
    EXPECT_TRUE(GenericMessagesNameTheirCause(said)) << where << ": no cause given\n" << Clip(said);
  } else {
    EXPECT_TRUE(IsWellFormedXML(text)) << where << ": the dump is not well-formed XML\n"
                                       << Clip(text) << "\n" << Clip(said);
  }
  SharedCaseTimer().Stop();
  return code;
}

// Adds two glyphs from an Add List to a separate copy of the damaged font: the adder either
// succeeds or says why and leaves every table as it was.
void CheckGlyphAdder(const DamagedFont& damaged, const std::string& where) {
  SharedCaseTimer().Start(where + ": add glyphs");
  const AddGlyphsResult added = AddGlyphsFromText(
      damaged.bytes, "robustone 2 -c -v 128512\n1 0 0\n1 3 5 -z\nrobusttwo 1 -z\n0 0 0\n");
  if (added.code == 0) {
    EXPECT_TRUE(added.changed) << where << ": added nothing and said nothing";
  } else {
    EXPECT_TRUE(added.reported) << where << ": the glyph adder failed with " << added.code
                                << " and said nothing";
    EXPECT_TRUE(added.restored) << where << ": a failed add changed the font";
  }
  SharedCaseTimer().Stop();
}

// Writes feature names into a separate copy of the damaged font: the 'mort' builder either
// succeeds or says why.
void CheckFeatureNames(const DamagedFont& damaged, const std::string& where) {
  SharedCaseTimer().Start(where + ": feature names");
  const FeatureNamesResult written = WriteFeatureNamesFromBuilder(damaged.bytes);
  if (written.code != 0) {
    EXPECT_TRUE(written.reported) << where << ": writing feature names failed with "
                                  << written.code << " and said nothing"; }
  SharedCaseTimer().Stop();
}

}  // namespace

bool IsWellFormedXML(const std::string& text) {
  xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "dump.xml", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  bool sound = doc != nullptr && xmlDocGetRootElement(doc) != nullptr;
  xmlFreeDoc(doc);
  return sound;
}

std::vector<uint8_t> TestFont(const std::string& name) {
  std::vector<uint8_t> bytes = kolmtest::ReadFile(kolmtest::DataPath("fonts/" + name));
  EXPECT_FALSE(bytes.empty()) << name;
  return bytes;
}

void CheckDamagedFont(const std::string& source, const DamagedFont& damaged,
                      const std::vector<uint32_t>& soundTags, size_t caseNumber) {
  const std::string where = source + " " + damaged.what;
  CapturedDiagnostics diagnostics;
  SharedCaseTimer().Start(where + ": open and read");
  FontFromBytes font(damaged.bytes);
  if (font.font() == nullptr) {
    SharedCaseTimer().Stop();
    return;
  }
  ReadEveryPart(font.font());
  CheckGlyphAdder(damaged, where);
  CheckFeatureNames(damaged, where);
  std::vector<uint32_t> tags = damaged.targets;
  if (std::any_of(tags.begin(), tags.end(), ReadByOtherTables) || tags.empty()) {
    tags = FontTags(font.font());
    for (uint32_t tag : soundTags) {
      if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
    }
  }
  diagnostics.Take();
  const DumpOptions options = OptionsForCase(caseNumber);
  for (uint32_t tag : tags) {
    CheckDump(font.font(), tag, options, where + ": dump '" + TagText(tag) + "'", diagnostics);
  }
}

void CheckDamagedDocument(const std::string& source, const std::vector<uint8_t>& font,
                          uint32_t tag, const FuseOptions& options,
                          const DamagedDocument& document) {
  const std::string where = source + " '" + TagText(tag) + "'" +
                            (options.generic ? " (generic)" : "") + " " + document.what;
  CapturedDiagnostics diagnostics;
  FontFromBytes target(font);
  ASSERT_NE(target.font(), nullptr) << where;
  SharedCaseTimer().Start(where + ": fuse");
  int32_t code = FuseDocument(target.font(), tag, document.text, options);
  std::string said = diagnostics.Take();
  SharedCaseTimer().Stop();
  if (code != 0) {
    EXPECT_FALSE(said.empty()) << where << ": the fuse failed with " << code << " and said nothing";
    return;
  }
  DumpOptions again;
  again.generic = options.generic;
  std::string why;
  if (CheckDump(target.font(), tag, again, where + ": dump after the fuse", diagnostics, &why) != 0) {
    // Not a crash and not silent, but worth knowing: the fuse stored what its dump refuses.
    NoteOnce(where + ": the fuse succeeded but its table does not dump again: " + Clip(why));
  }
}

}  // namespace hostile
