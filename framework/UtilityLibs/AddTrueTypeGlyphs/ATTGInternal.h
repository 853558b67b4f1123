// Internal: what the glyph adder's source files share: failures in the adder's domain, the
// conversion of callees' failures into it, and a checked view of an AddGlyphInfo block.
#ifndef ATTG_INTERNAL_H
#define ATTG_INTERNAL_H

#include <string>
#include <string_view>
#include <vector>

#include "KolmCheckpoint.h"
#include "KolmCompilers.h"

#define ATTG_FAIL(usn, code) KOLM_FAIL_IN((usn), (code), kATTGErrorDomain, kATTGErrorCount)
#define ATTG_FAIL_EXTRA(usn, code, extra) \
  ::kolm::Fail((usn), kKolmSourceFile, __LINE__, (code), kATTGErrorDomain, kATTGErrorCount, (extra))

namespace kolm::attg {

// After a call into the framework, the table builder or the tokenizer: true when it succeeded;
// otherwise its code is converted into the adder's domain and the adder's message delivered.
bool KolmSucceeded(USNBlock* usn);
bool FTBSucceeded(USNBlock* usn);
bool PRSSucceeded(USNBlock* usn);

// An AddGlyphInfo block checked against its framework block size: the header, every entry and
// every name (NUL-terminated inside the block). Open fails with -1 for a block that is no list
// and -4 for an entry whose component count is not 1 to 4.
class ListView {
 public:
  bool Open(KmemPtr list, USNBlock* usn);
  uint32_t count() const { return info_->count; }
  AddGlyphEntry& entry(uint32_t i) const { return info_->entries[i]; }
  std::string_view name(uint32_t i) const;
  // The end of the last entry's name (or of the entries when there are none).
  uint32_t usedSize() const { return usedSize_; }

 private:
  AddGlyphInfo* info_ = nullptr;
  uint32_t usedSize_ = 0;
};

// An entry as the parser starts it: no flags, vChar -1, scales 1.0.
void ClearEntry(AddGlyphEntry& e);

// A new list block holding the entries and their names (names[i] is entry i's), nameOffset
// rewritten; null with -2 when memory runs out.
KmemPtr BuildList(const std::vector<AddGlyphEntry>& entries, const std::vector<std::string>& names,
                  USNBlock* usn);

}  // namespace kolm::attg

#endif
