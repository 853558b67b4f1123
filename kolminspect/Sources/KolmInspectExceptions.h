// The exceptions that carry failures inside the analysis classes; a few fixed places catch them
// and turn them back into status codes.
#ifndef KOLMINSPECT_EXCEPTIONS_H
#define KOLMINSPECT_EXCEPTIONS_H

#include <cstdint>

#include "Kolm.h"

namespace kolminspect {

class TKolmInspectException {
 public:
  virtual ~TKolmInspectException() = default;
};

// An allocation gave nothing, or a reference was asked for past the end of an array.
class TKolmInspectNULLException : public TKolmInspectException {};

// A framework call or an inner step left a failure in a status block; the exception keeps a copy.
class TKolmInspectKolmException : public TKolmInspectException {
 public:
  explicit TKolmInspectKolmException(const USNBlock* usn) : usn_(*usn) {}
  virtual int32_t GetErrorCode() const { return usn_.code; }
  virtual const USNBlock& GetUSN() const { return usn_; }

 private:
  USNBlock usn_;
};

// A clone or mirror glyph record would duplicate one that exists.
class TKolmInspectDuplicateGlyphException : public TKolmInspectException {};

}  // namespace kolminspect

#endif
