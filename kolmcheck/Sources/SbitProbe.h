// Whether a font is a bitmap-only font: 'bloc', 'bdat' and 'bhed' and no outline tables. A font
// whose tables say both is reported, at every call.
#ifndef KOLMCHECK_SBIT_PROBE_H
#define KOLMCHECK_SBIT_PROBE_H

#include "Kolm.h"

namespace kolmcheck {

// 1 for a bitmap-only font, else 0.
int IsSbitOnly(KmemHandle font, USNBlock* usn);

}  // namespace kolmcheck

#endif
