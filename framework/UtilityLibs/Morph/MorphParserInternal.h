// Internal to the Morph Input File parser: reading lines and tokens of the text, converting
// glyphs and numbers, writing the analysis and sending progress traces, each failure converted
// into the framework's codes and reported there; and the section routines the kinds share.
#ifndef MORPH_PARSER_INTERNAL_H
#define MORPH_PARSER_INTERNAL_H

#include <cstdint>
#include <string>
#include <vector>

#include "Morph/MorphInputFile.h"
#include "Parser/ParserLines.h"

namespace kolm::morph {

// A table-builder failure converted into the framework's domain and reported there.
void ConvertFTB(USNBlock* usn);

// ---- text ------------------------------------------------------------------------------------

using kolm::prs::BeginsWith;
using kolm::prs::BeginsWithDigit;
using kolm::prs::BeginsWithWhiteSpace;

// The next line that is not empty or made only of blanks, tabs and "-". False at the end of the
// text (a failure, -9, unless endAllowed) or after a failure.
bool NextLine(PMFContext* c, bool endAllowed, std::string& line, USNBlock* usn);
// As NextLine, with the lines after it that begin with "+" joined to it.
bool NextLongLine(PMFContext* c, bool endAllowed, std::string& line, USNBlock* usn);

// The tokenizer's failures converted into the framework's domain (its own message delivered too).
extern const kolm::prs::CalleeFailure kTokenizerFailure;

// Takes a line, or the text at the context's cursor, apart token by token.
class Tokens : public kolm::prs::Tokens {
 public:
  explicit Tokens(const std::string& line) : kolm::prs::Tokens(line, kTokenizerFailure) {}
  explicit Tokens(PMFContext* c) : kolm::prs::Tokens(&c->cursor, kTokenizerFailure) {}
};

// ---- values ----------------------------------------------------------------------------------

using kolm::prs::TryNumber;
using kolm::prs::YesNo;
// TryNumber that fails with -8.
uint16_t Number(const std::string& token, USNBlock* usn);
// The glyph the token names, converted in a block of its own (attempt) so that the caller decides
// what a failure means. "DEL" is kMIFNone when delAllowed.
uint16_t TryGlyph(PMFContext* c, const std::string& token, bool delAllowed, USNBlock* attempt);
// Fails with code, keeping the attempt's extra text.
void FailFrom(USNBlock* usn, const USNBlock* attempt, int32_t code);
// TryGlyph that fails with the converter's own code.
uint16_t Glyph(PMFContext* c, const std::string& token, bool delAllowed, USNBlock* usn);

// ---- string lists ----------------------------------------------------------------------------

// Failures of the state and substitution/insertion list names report -2; those of the ligature
// sections are converted from the string-list domain. An index that would reach kMIFNone fails
// with -94.
enum class ListFailure { kNoMemory, kConverted };
// The analysis holds counts and indices in 16 bits; a count past that fails with -94.
bool CountFits(uint32_t count, USNBlock* usn);

uint32_t ListAppend(StringListHandle list, const std::string& text, bool unique, ListFailure how,
                    USNBlock* usn);
bool ListFind(StringListHandle list, const std::string& text, uint32_t& index, USNBlock* usn);
uint32_t ListCount(StringListHandle list, USNBlock* usn);

// ---- the analysis ----------------------------------------------------------------------------

uint32_t Length(PMFContext* c);
void Put16(PMFContext* c, uint16_t value, USNBlock* usn);
// A 16-bit length, the bytes, and a zero byte after an odd length.
void PutText(PMFContext* c, const std::string& text, USNBlock* usn);
void Patch16(PMFContext* c, uint32_t offset, uint16_t value, USNBlock* usn);
// Cuts the analysis back to length.
void CutBack(PMFContext* c, uint32_t length, USNBlock* usn);

// ---- traces ----------------------------------------------------------------------------------

// Formats one progress line, whole whatever its length, when a progress callback is installed.
void Trace(USNBlock* usn, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---- sections --------------------------------------------------------------------------------

void ParseHeader(PMFContext* c, USNBlock* usn);
// Writes a header that is given rather than read (the pseudoglyph subtable).
struct HeaderValues {
  std::string name;
  uint16_t featureType = 0;
  std::string setting;
  uint16_t selector = 0;
  uint16_t isDefault = 0, orientation = 0, forward = 0, exclusive = 0;
};
void PutHeader(PMFContext* c, const HeaderValues& header, USNBlock* usn);

// The class names in class order.
std::vector<std::string> ParseClasses(PMFContext* c, USNBlock* usn);
void ParseStates(PMFContext* c, const std::vector<std::string>& classNames, USNBlock* usn);
void ParseContextualActions(PMFContext* c, USNBlock* usn);
void ParseRearrangementActions(PMFContext* c, USNBlock* usn);
void ParseInsertionActions(PMFContext* c, USNBlock* usn);
void ParseLigatureActions(PMFContext* c, USNBlock* usn);

void ParseSubstitutionLists(PMFContext* c, USNBlock* usn);
void ParseInsertionLists(PMFContext* c, USNBlock* usn);
void ParseLigatureLigActions(PMFContext* c, USNBlock* usn);
void ParseLigatureGroups(PMFContext* c, USNBlock* usn);
void ParseLigatures(PMFContext* c, USNBlock* usn);
// Each returns nonzero when the subtable keeps at least one pair or entry.
bool ParseNoncontextualList(PMFContext* c, USNBlock* usn);
bool ParseLigList(PMFContext* c, USNBlock* usn);

}  // namespace kolm::morph

#endif
