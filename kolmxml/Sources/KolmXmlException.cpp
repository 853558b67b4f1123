// The exception of kolmxml's class-based code.
#include "KolmXmlException.h"

#include <cstdio>

#include "KolmXmlErrors.h"
#include "KolmXmlSettings.h"

TKolmXmlException::TKolmXmlException(int32_t code, const char* file, int32_t line,
                                     const char* condition)
    : fCode(code), fFile(file ? file : ""), fCondition(condition ? condition : ""), fLine(line) {
  // Standard error, not the output stream: the trace must never land inside a document.
  if (gVerbose) {
    std::fprintf(stderr, "Throwing exception code == %d, file == '%s', line == %d, assert == '%s'\n",
                 fCode, fFile.c_str(), fLine, fCondition.c_str());
  }
}

void TKolmXmlException::CopyToUSN(USNBlock* usn) const {
  if (usn == nullptr) return;
  usn->code = fCode;
  if (fExtra.empty()) {
    kolmxml::SetSourceLocation(usn, fFile.c_str(), fLine);
  } else {
    kolmxml::SetToolError(usn, static_cast<kolmxml::ToolCode>(fCode), fFile.c_str(), fLine, fExtra);
  }
}
