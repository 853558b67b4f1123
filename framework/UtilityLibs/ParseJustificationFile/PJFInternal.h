// Internal to the Justification Input File compiler: failures in its domain, the way callees'
// failures are carried into it, and the line, token and value readers its parsers share.
#ifndef PJF_INTERNAL_H
#define PJF_INTERNAL_H

#include <cstdint>
#include <string>
#include <vector>

#include "KolmCompilers.h"
#include "Parser/ParserLines.h"
#include "ParseJustificationFile/PJFAnalysis.h"

#define PJF_FAIL(usn, code) KOLM_FAIL_IN((usn), (code), kPJFErrorDomain, kPJFErrorCount)
#define PJF_FAIL_EXTRA(usn, code, extra) \
  ::kolm::Fail((usn), kKolmSourceFile, __LINE__, (code), kPJFErrorDomain, kPJFErrorCount, (extra))

namespace kolm::pjf {

// Callees' failures, converted into the compiler's domain; only the compiler's message is
// delivered.
extern const kolm::prs::CalleeFailure kTokenizer;
extern const kolm::prs::CalleeFailure kFramework;
extern const kolm::prs::CalleeFailure kTableBuilder;
extern const kolm::prs::CalleeFailure kLookupBuilder;

// ---- text ------------------------------------------------------------------------------------

bool NextLine(PJFContext* c, bool endAllowed, std::string& line, USNBlock* usn);
bool NextLongLine(PJFContext* c, bool endAllowed, std::string& line, USNBlock* usn);

class Tokens : public kolm::prs::Tokens {
 public:
  explicit Tokens(const std::string& line) : kolm::prs::Tokens(line, kTokenizer) {}
};

// The line's tokens after the first `skip` ones, case kept.
std::vector<std::string> TokensAfter(const std::string& line, size_t skip, USNBlock* usn);

// ---- values ----------------------------------------------------------------------------------

// Decimal digits; an empty token is 0. Above limit fails with tooLarge; a token that is no
// number fails with notNumber.
uint16_t Number(const std::string& token, uint16_t limit, int32_t tooLarge, int32_t notNumber,
                USNBlock* usn);
KolmFixed Fixed(const std::string& token, USNBlock* usn);
// A glyph number, "U+" code or (when the context allows them) glyph name; noneAllowed takes
// "(none)" as kPJFNoGlyph.
uint16_t Glyph(PJFContext* c, const std::string& token, bool noneAllowed, USNBlock* usn);
std::vector<uint16_t> Glyphs(PJFContext* c, const std::vector<std::string>& tokens,
                             USNBlock* usn);

// ---- name lists ------------------------------------------------------------------------------

StringListHandle NewNames(USNBlock* usn);
void DisposeNames(StringListHandle& list);
// Appends the name, or finds it when it is there already; its index.
uint32_t AddName(StringListHandle list, const std::string& name, USNBlock* usn);
bool FindName(StringListHandle list, const std::string& name, uint32_t& index, USNBlock* usn);
uint32_t NameCount(StringListHandle list, USNBlock* usn);

// ---- buffers ---------------------------------------------------------------------------------

inline uint32_t Length(FTBHandle b) { return (*b)->currentLength; }
void Put8(FTBHandle b, uint8_t value, USNBlock* usn);
void Put16(FTBHandle b, uint16_t value, USNBlock* usn);
void Put32(FTBHandle b, uint32_t value, USNBlock* usn);
void PutBytes(FTBHandle b, const void* bytes, uint32_t count, USNBlock* usn);
void Patch16(FTBHandle b, uint32_t offset, uint16_t value, USNBlock* usn);
void Patch32(FTBHandle b, uint32_t offset, uint32_t value, USNBlock* usn);
void Align(FTBHandle b, uint32_t alignment, USNBlock* usn);
// A count or index the analysis holds in 16 bits; a larger one fails with -1.
bool Fits16(uint64_t value, USNBlock* usn);

// ---- the parts -------------------------------------------------------------------------------

void ParseFactors(PJFContext* c, uint16_t direction, USNBlock* usn);
void ParseJustClasses(PJFContext* c, uint16_t direction, USNBlock* usn);
void ParsePostcomp(PJFContext* c, uint16_t direction, USNBlock* usn);

// Writes the 'just' table of the analysis into the context's output buffer.
void MakeJustTable(PJFContext* c, USNBlock* usn);

}  // namespace kolm::pjf

#endif
