// The complex justification generator: sorts an Arabic font's glyphs into nineteen fixed groups by
// their glyph names and writes them as a Justification Input File with fixed grow and shrink
// factors, a state machine that marks where a kashida may go and a postcompensation part that
// repeats the tatweel.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "EMFInternal.h"
#include "FontTableBuilder/FontTableBuilder.h"
#include "KolmCodes.h"
#include "KolmFont.h"
#include "KolmOwners.h"
#include "KolmTags.h"

// Builds the justification source text for an Arabic font. MakeComplexJIF drives the run:
// InitializeDataArrays turns the name lists into vChar lists held in a global, MakeGroups maps
// those through the font map to glyph groups, and JIFWriter assembles the text in a table builder
// buffer that is then converted to a file. MakeGroups reports an internal error if the global
// lists have not been filled first. Errors travel in the USNBlock: the working steps do nothing
// once one is set, and cleanup uses a scratch block so that the first error is the one the caller
// sees.
KOLM_SOURCE_FILE("UtilityLibs/EnableMultiScriptFont/EMFComplexJust");

// One list per group, ended by kListEnd and null until InitializeDataArrays has first succeeded.
// The arrays belong to this global: a later successful call frees and replaces them, so a pointer
// copied from here must not be used after it.
int32_t* gVCharLists[kEMFJustListCount] = {};

namespace {

using kolm::emf::FTBSucceeded;

constexpr int32_t kListEnd = -1;
// Cast to int32_t this is -1, the same as kListEnd, so storing it would cut a list short.
// InitializeDataArray rejects it for that reason.
constexpr uint32_t kNoVChar = 0xFFFFFFFFu;
// The buffer keeps this much in memory and spills the rest to its temporary file.
constexpr uint32_t kJIFWindow = 0x10000;

void Progress(USNBlock* usn, const char* text) {
  if (usn && usn->progressProc)
    USNReportProgress(kKolmAnyMessageType, 0, 0, text, uint32_t(std::strlen(text)), usn);
}

// Indexed by group number. JIFWriter repeats some of these names as literals, ArabicCanTakes for
// one, so a name changed here must change there too. The last group has no name, and
// EmitGroupAsClass raises an internal error for a null name.
const char* const kClassNames[kEMFJustListCount] = {
    "Whitespace",  "StartJeemI", "StartSeenHaI", "OtherI",         "StartJeemM",
    "StartSeenHaM", "EndCommonM", "EndJeemM",     "EndSeenHaM",     "OtherM",
    "EndCommonF",  "EndJeemF",   "EndSeenHaF",   "OtherF",         "Vowel",
    "ManualKashida", "ArabicCanTakes", "ArabicNonparticipant", nullptr};

// The class table part's state machine: per state, the action of EOT, OOB, DEL, EOL and the
// classes StartJeemI to ManualKashida in header order.
constexpr int kStateColumns = 4 + 15;
struct StateRow {
  const char* name;
  // Numbers into kActions counted from 1, so 12 is its last line.
  uint8_t actions[kStateColumns];
};
// Take StartJeemI, OtherM, EndCommonF from StartText. StartJeemI gives action 2, to SawStartJeemI;
// OtherM gives 8, which marks that glyph and goes to SawOtherM; EndCommonF gives 12, which sets
// the marked glyph to class 1 and returns to StartText. In the Saw states, DEL, Vowel and
// ManualKashida lead back to the same state and leave the mark alone, so a vowel between two
// letters does not break the sequence.
constexpr StateRow kStates[] = {
    {"StartText", {1, 1, 1, 1, 2, 3, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"StartLine", {1, 1, 1, 1, 2, 3, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"SawStartJeemI", {1, 1, 2, 1, 1, 1, 1, 5, 6, 7, 7, 8, 8, 7, 7, 7, 7, 2, 2}},
    {"SawStartSeenHaI", {1, 1, 3, 1, 1, 1, 1, 5, 6, 7, 8, 7, 8, 7, 7, 7, 7, 3, 3}},
    {"SawOtherI", {1, 1, 4, 1, 1, 1, 1, 5, 6, 8, 8, 8, 8, 7, 7, 7, 7, 4, 4}},
    {"SawStartJeemM", {1, 1, 9, 1, 1, 1, 1, 9, 10, 7, 7, 11, 11, 7, 7, 12, 12, 9, 9}},
    {"SawStartSeenHaM", {1, 1, 10, 1, 1, 1, 1, 9, 10, 7, 11, 7, 11, 7, 12, 7, 12, 10, 10}},
    {"SawOtherM", {1, 1, 11, 1, 1, 1, 1, 9, 10, 11, 11, 11, 11, 12, 12, 12, 12, 11, 11}},
};

// Action lines from 1: the state to go to, mark?, advance?, mark class, current class.
const char* const kActions[] = {
    "StartText\tno\tyes\t0\t0",        "SawStartJeemI\tno\tyes\t0\t0",
    "SawStartSeenHaI\tno\tyes\t0\t0",  "SawOtherI\tno\tyes\t0\t0",
    "SawStartJeemM\tyes\tyes\t0\t0",   "SawStartSeenHaM\tyes\tyes\t0\t0",
    "StartText\tno\tyes\t0\t1",        "SawOtherM\tyes\tyes\t0\t0",
    "SawStartJeemM\tno\tyes\t0\t0",    "SawStartSeenHaM\tno\tyes\t0\t0",
    "SawOtherM\tno\tyes\t0\t0",        "StartText\tno\tyes\t1\t0"};

// One factor group: its name and justification class, the four factors and the priority of its
// grow and shrink flags.
void AppendFactors(std::string& text, const char* group, int justClass, const char* beforeGrow,
                   const char* beforeShrink, const char* afterGrow, const char* afterShrink,
                   const char* priority) {
  text += std::string(group) + "\t" + std::to_string(justClass) + "\n";
  text += std::string("\tBeforeGrow\t") + beforeGrow + "\n";
  text += std::string("\tBeforeShrink\t") + beforeShrink + "\n";
  text += std::string("\tAfterGrow\t") + afterGrow + "\n";
  text += std::string("\tAfterShrink\t") + afterShrink + "\n";
  text += std::string("\tGrowFlags\t") + priority + "\n";
  text += std::string("\tShrinkFlags\t") + priority + "\n\n";
}

// Writes the file's text into the buffer.
class JIFWriter {
 public:
  JIFWriter(FTBHandle ftb, const EMFJustGroups& groups, PostTable post, uint32_t glyphCount,
            USNBlock* usn)
      : ftb_(ftb), groups_(groups), post_(post), glyphCount_(glyphCount), usn_(usn) {}

  bool Write() {
    Text("Direction\tH\n\nTablePart\tFactors\n\n");
    // Empty classes are given glyph numbers from the glyph count upwards, and each table part
    // starts over. In a font of 500 glyphs the first two empty classes of a part get 500 and 501.
    counter_ = glyphCount_;
    // All three classes are written even when empty, whereas the factor groups below are written
    // only for those with glyphs.
    for (int g : {kEMFJustNonparticipant, kEMFJustWhitespace, kEMFJustCanTakeKashida}) Class(g);
    Text("Interchar\t(all others)\n\n");
    std::string text;
    if (!Empty(kEMFJustNonparticipant))
      AppendFactors(text, "ArabicNonparticipant", 0, "0", "0", "0", "0",
                    "intercharacterPriority");
    if (!Empty(kEMFJustWhitespace))
      AppendFactors(text, "Whitespace", 0, "0.5", "-0.5", "0.5", "-0.5", "whitespacePriority");
    if (!Empty(kEMFJustCanTakeKashida)) {
      AppendFactors(text, "ArabicCanTakes", 0, "0", "0", "0.5", "-0.5", "whitespacePriority");
      // Same factors as class 0 but with kashida priority. Class 1 is what actions 7 and 12 of the
      // state machine assign and what the Postcomp part acts on, so the number must agree in all
      // three places.
      AppendFactors(text, "ArabicCanTakes", 1, "0", "0", "0.5", "-0.5", "kashidaPriority");
    }
    AppendFactors(text, "Interchar", 0, "0.0625", "-0.0625", "0.0625", "-0.0625",
                  "intercharacterPriority");
    Text(text.c_str());
    // The state machine and the repeated tatweel need a glyph in each of these groups.
    if (!Empty(kEMFJustNonparticipant) && !Empty(kEMFJustCanTakeKashida) &&
        !Empty(kEMFJustManualKashida)) {
      ClassPart();
      PostcompPart();
    }
    return !KOLM_FAILED(usn_);
  }

 private:
  bool Empty(int g) const { return groups_.group[g].count == 0; }

  void Text(const char* text) {
    // Appending nothing after a failure lets Write run its steps in a row and test for an error
    // once at the end.
    if (KOLM_FAILED(usn_)) return;
    FTBAppendCString(ftb_, text, usn_);
    FTBSucceeded(usn_);
  }

  void Class(int g) {
    EmitGroupAsClass(ftb_, kClassNames[g], groups_.group[g].glyphs, groups_.group[g].count,
                     &counter_, post_, usn_);
  }

  void ClassPart() {
    Text("TablePart\tClasses\n\nForward\tno\n\n");
    counter_ = glyphCount_;
    // The header loop below covers the same range, which keeps the columns in class order. These
    // 15 classes and the four fixed columns make up kStateColumns.
    for (int g = kEMFJustStartJeemInitial; g <= kEMFJustManualKashida; ++g) Class(g);
    std::string text = "\n\tEOT\tOOB\tDEL\tEOL";
    for (int g = kEMFJustStartJeemInitial; g <= kEMFJustManualKashida; ++g)
      text += std::string("\t") + kClassNames[g];
    text += "\n";
    for (const StateRow& row : kStates) {
      text += row.name;
      // std::to_string promotes the byte to int, so 12 is written as two digits; appending the
      // byte itself would add a control character.
      for (uint8_t action : row.actions) text += "\t" + std::to_string(action);
      text += "\n";
    }
    text += "\n\tGoTo\tMark?\tAdvance?\tMarkClass\tCurrentClass\n";
    // The numbers come from the position in kActions, so a line inserted in its middle renumbers
    // the later ones and kStates must follow.
    int number = 1;
    for (const char* action : kActions) text += std::to_string(number++) + "\t" + action + "\n";
    text += "\n";
    Text(text.c_str());
  }

  // The kashida-taking glyphs repeat the first manual kashida. The repeat action's flags word
  // is 0: no flag of the action applies to a repeated glyph.
  void PostcompPart() {
    Text("TablePart\tPostcomp\n\n");
    counter_ = glyphCount_;
    Class(kEMFJustCanTakeKashida);
    Text("\nArabicCanTakes\t1\tRepeat\n\tFlags\t0\n\tGlyph\t");
    if (KOLM_FAILED(usn_)) return;
    // Element 0 exists because Write calls this only when the manual kashida group has a glyph.
    AppendGlyphNameOrNumber(ftb_, groups_.group[kEMFJustManualKashida].glyphs[0], post_, 0,
                            usn_);
    Text("\n");
  }

  FTBHandle ftb_;
  // Held by reference, so the groups must outlive the writer; MakeComplexJIF disposes of them
  // last.
  const EMFJustGroups& groups_;
  PostTable post_;
  uint32_t glyphCount_;
  uint32_t counter_ = 0;
  USNBlock* usn_;
};

}  // namespace

extern "C" {

void InitializeDataArray(const char* const* names, int32_t** vChars, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  if (!names || !vChars) {
    EMF_FAIL(usn, kEMFErrInternal);
    return;
  }
  *vChars = nullptr;
  // A null pointer or an empty name ends the list.
  uint32_t count = 0;
  while (names[count] && names[count][0]) ++count;
  // One element more than the names, for kListEnd. The owner frees the array on the early returns
  // below, and release hands it to the caller only once it is complete.
  kolm::OwnedPtrOf<int32_t> array(
      reinterpret_cast<int32_t*>(KmemNewPtr((count + 1) * sizeof(int32_t), usn)));
  if (!array) {
    if (!KOLM_FAILED(usn)) KOLM_FAIL(usn, kErrNoMemory);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    KolmGlyphLookupResult found{};
    KolmGlyphLookup(names[i], &found, usn);
    if (KOLM_FAILED(usn)) return;
    if (!found.found || found.vChar == kNoVChar) {
      KOLM_FAIL_EXTRA(usn, kErrUnknownGlyphName, names[i]);
      return;
    }
    array.get()[i] = int32_t(found.vChar);
  }
  array.get()[count] = kListEnd;
  *vChars = array.release();
  if (usn->progressProc) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Executing InitializeDataArray( 0x%08" PRIXPTR ", 0x%08" PRIXPTR
                  " (points to 0x%08" PRIXPTR ") )\n",
                  uintptr_t(names), uintptr_t(vChars), uintptr_t(*vChars));
    Progress(usn, text);
  }
}

void InitializeDataArrays(USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  Progress(usn, "Executing InitializeDataArrays()\n");
  int32_t* made[kEMFJustListCount] = {};
  for (int i = 0; i < kEMFJustListCount; ++i) {
    InitializeDataArray(kolm::emf::kJustificationNameLists[i], &made[i], usn);
    if (KOLM_FAILED(usn)) {
      // The previous call's arrays stay in place.
      kolm::ScratchUSN scratch;
      // The list that failed and those after it are still null here, since InitializeDataArray
      // sets its result only when the array is finished.
      for (int32_t* array : made)
        if (array) KmemDisposePtr(array, &scratch);
      return;
    }
  }
  kolm::ScratchUSN scratch;
  for (int i = 0; i < kEMFJustListCount; ++i) {
    if (gVCharLists[i]) KmemDisposePtr(gVCharLists[i], &scratch);
    gVCharLists[i] = made[i];
    if (usn->progressProc) {
      char text[80];
      std::snprintf(text, sizeof text, "\tgVCharLists[ %d ] == 0x%08" PRIXPTR "\n", i,
                    uintptr_t(made[i]));
      Progress(usn, text);
    }
  }
  Progress(usn, "Exiting InitializeDataArrays()\n");
}

EMFJustGroups* MakeGroups(const KolmFontMapData* fontMap, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  // The block must start cleared: if a later group fails, DisposeGroups walks all of them and
  // skips the null glyph pointers. On success the caller owns the result and releases it with
  // DisposeGroups.
  auto* groups = reinterpret_cast<EMFJustGroups*>(KmemNewPtrClear(sizeof(EMFJustGroups), usn));
  if (!groups) {
    if (!KOLM_FAILED(usn)) EMF_FAIL(usn, kEMFErrNoMemory);
    return nullptr;
  }
  for (int i = 0; i < kEMFJustListCount; ++i) {
    if (!gVCharLists[i]) {
      EMF_FAIL(usn, kEMFErrInternal);
    } else {
      groups->group[i].glyphs = MapSingleArray(fontMap, gVCharLists[i], &groups->group[i].count,
                                               usn);
    }
    if (KOLM_FAILED(usn)) {
      kolm::ScratchUSN scratch;
      DisposeGroups(groups, &scratch);
      return nullptr;
    }
  }
  return groups;
}

void DisposeGroups(EMFJustGroups* groups, USNBlock* usn) {
  if (!groups) return;
  // The glyph arrays go first because their pointers are stored in the block freed after them.
  for (auto& group : groups->group)
    if (group.glyphs) KmemDisposePtr(group.glyphs, usn);
  KmemDisposePtr(groups, usn);
}

void EmitGroupAsClass(FTBHandle ftb, const char* className, const uint16_t* glyphs,
                      uint32_t count, uint32_t* counter, PostTable post, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  // A null glyph array is accepted as long as the count is 0.
  if (!ftb || !className || !counter || (count && !glyphs)) {
    EMF_FAIL(usn, kEMFErrInternal);
    return;
  }
  FTBAppendCString(ftb, className, usn);
  FTBAppendChar(ftb, '\t', usn);
  if (!FTBSucceeded(usn)) return;
  // Raising the counter keeps two empty classes of one table part from sharing a number.
  if (count == 0) {
    // A glyph number past the font's last: the class matches nothing.
    FTBAppendNumber(ftb, int32_t((*counter)++), 0, usn);
    if (!FTBSucceeded(usn)) return;
  }
  for (uint32_t i = 0; i < count && !KOLM_FAILED(usn); ++i)
    AppendGlyphNameOrNumber(ftb, glyphs[i], post, i + 1 < count, usn);
  if (KOLM_FAILED(usn)) return;
  FTBAppendChar(ftb, '\n', usn);
  FTBSucceeded(usn);
}

// The caller's file spec is written only after the conversion has succeeded; on failure it keeps
// its old value.
void MakeComplexJIF(KmemHandle font, const KolmFontMapData* fontMap, KolmFSSpec* file,
                    USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  if (!fontMap || !file) {
    EMF_FAIL(usn, kEMFErrInternal);
    return;
  }
  InitializeDataArrays(usn);
  if (KOLM_FAILED(usn)) return;
  kolm::OwnedHandle post;
  // No font, or a font without a 'post' table, is not an error: post stays empty and is passed on
  // that way.
  if (font) {
    const uint8_t hasPost = KolmFontHasTable(font, kolm::tag::post, usn);
    if (!KOLM_FAILED(usn) && hasPost) {
      uint32_t length = 0;
      post.reset(KolmGetFontTableHandle(font, kolm::tag::post, &length, usn));
    }
    if (KOLM_FAILED(usn)) return;
  }
  EMFJustGroups* groups = MakeGroups(fontMap, usn);
  if (!groups) return;
  FTBHandle ftb = NewFTBDiskHandle(kJIFWindow, usn);
  if (ftb) {
    JIFWriter writer(ftb, *groups, post.get(), fontMap->glyphCount, usn);
    if (writer.Write()) {
      KolmFSSpec written{};
      FTBConvertToFile(ftb, &written, usn);
      if (FTBSucceeded(usn)) {
        *file = written;
        ftb = nullptr;  // the buffer went with the conversion
      }
    }
  } else {
    FTBSucceeded(usn);
  }
  kolm::ScratchUSN scratch;
  // A buffer that was not turned into the file deletes its temporary file with it.
  if (ftb) DisposeFTBHandle(ftb, &scratch);
  DisposeGroups(groups, &scratch);
}

}  // extern "C"
