// The dump and fuse entries of the header tables ('head', 'bhed', 'hhea', 'vhea', 'maxp') and of
// 'post', with the 'post' DTD and the 'head' date text.
#ifndef KOLMXML_HEADER_TABLES_H
#define KOLMXML_HEADER_TABLES_H

#include <cstdint>
#include <span>
#include <string>

#include "Kolm.h"

void ProcessHEADDump(KmemHandle font, USNBlock* usn);
void ProcessHEADFuse(KmemHandle font, USNBlock* usn);
void ProcessBHEDDump(KmemHandle font, USNBlock* usn);
void ProcessBHEDFuse(KmemHandle font, USNBlock* usn);
void ProcessHHEADump(KmemHandle font, USNBlock* usn);
void ProcessHHEAFuse(KmemHandle font, USNBlock* usn);
void ProcessVHEADump(KmemHandle font, USNBlock* usn);
void ProcessVHEAFuse(KmemHandle font, USNBlock* usn);
void ProcessMAXPDump(KmemHandle font, USNBlock* usn);
void ProcessMAXPFuse(KmemHandle font, USNBlock* usn);
void ProcessPOSTDump(KmemHandle font, USNBlock* usn);
void ProcessPOSTFuse(KmemHandle font, USNBlock* usn);

namespace kolmxml {

extern const std::span<const char* const> kPostDTD;

// The date text of a 'head' date (seconds since 1904-01-01 00:00:00, no time zone):
// "MM/DD/YYYY HH:MM:SS".
std::string LongDateText(int64_t seconds);
// Reads "MM/DD/YYYY" or "MM/DD/YYYY HH:MM:SS" (blanks around it allowed); false for any other
// text or a date outside the 64-bit range.
bool ParseLongDate(const std::string& text, int64_t& seconds);

}  // namespace kolmxml

#endif
