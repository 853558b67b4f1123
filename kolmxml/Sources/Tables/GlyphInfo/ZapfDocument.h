// The 'Zapf' document: its DTD, the dump of the font's table and the fuse of an edited document.
#ifndef KOLMXML_ZAPF_DOCUMENT_H
#define KOLMXML_ZAPF_DOCUMENT_H

#include <string>
#include <vector>

#include "Kolm.h"

namespace kolmxml::zapf {
const std::vector<std::string>& ZapfDTD();
}  // namespace kolmxml::zapf

void ProcessZAPFDump(KmemHandle font, USNBlock* usn);
void ProcessZAPFFuse(KmemHandle font, USNBlock* usn);

#endif
