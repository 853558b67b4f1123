// Walks a TrueType instruction stream ('fpgm' or 'prep') without running it: legal opcodes, IF /
// ELSE / EIF nesting, FDEF / IDEF / ENDF neither nested nor left open, only definitions in the
// font program, nothing past the end. The first problem ends the walk.
#ifndef KOLMCHECK_INSTRUCTION_CHECKER_H
#define KOLMCHECK_INSTRUCTION_CHECKER_H

#include <cstddef>
#include <cstdint>

namespace kolmcheck {

// 1 when the stream passed, 0 when a finding was reported (at level Error). A stream of length 0
// passes at once.
int CheckInstructions(uint32_t tag, const uint8_t* stream, size_t length);

}  // namespace kolmcheck

#endif
