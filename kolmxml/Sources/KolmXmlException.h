// The one exception of kolmxml's class-based dumpers, fusers and attribute getters: a code of the
// tool's message table and where it was thrown. It becomes a status code again where it is caught.
#ifndef KOLMXML_EXCEPTION_H
#define KOLMXML_EXCEPTION_H

#include <cstdint>
#include <string>

#include "Kolm.h"

class TKolmXmlException {
 public:
  // Under -v the exception announces itself on standard error as it is made.
  TKolmXmlException(int32_t code, const char* file, int32_t line, const char* condition);
  TKolmXmlException(const TKolmXmlException&) = default;
  TKolmXmlException& operator=(const TKolmXmlException&) = default;
  virtual ~TKolmXmlException() = default;

  virtual int32_t GetErrorCode() const { return fCode; }
  virtual const char* GetFileName() const { return fFile.c_str(); }
  virtual int32_t GetLineNumber() const { return fLine; }
  virtual const char* GetAssertion() const { return fCondition.c_str(); }
  // What the report adds to the code's message (the value refused, say); empty for none.
  const std::string& GetExtraText() const { return fExtra; }
  void SetExtraText(std::string extra) { fExtra = std::move(extra); }
  // A document refused for its form: no assertion failed, and the report is the refusal alone.
  bool IsRefusal() const { return fRefusal; }
  void MarkRefusal() { fRefusal = true; }
  // Sets the block's code, source location and (when there is one) extra text. No block: nothing.
  virtual void CopyToUSN(USNBlock* usn) const;

 private:
  int32_t fCode;
  std::string fFile;
  std::string fCondition;
  std::string fExtra;
  int32_t fLine;
  bool fRefusal = false;
};

// Throws with the source line of the throw; the file is the thrower's kSourceFile text.
#define KOLMXML_THROW(code, condition) \
  throw TKolmXmlException(static_cast<int32_t>(code), kSourceFile, __LINE__, (condition))

#endif
