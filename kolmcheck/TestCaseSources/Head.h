// The font header check, shared by the 'head' test and the 'bhed' test of bitmap-only fonts.
#ifndef KOLMCHECK_HEAD_H
#define KOLMCHECK_HEAD_H

#include <cstdint>

#include "Kolm.h"

namespace kolmcheck {

// Checks 'bhed' on a bitmap-only font, 'head' on any other.
void CheckFontHeader(KmemHandle font, uint32_t fontCount, USNBlock* usn);

}  // namespace kolmcheck

#endif
