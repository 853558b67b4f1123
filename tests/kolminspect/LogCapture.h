// Captures what the analyser writes to a stream, or to its log, for one test.
#ifndef KOLMINSPECT_TEST_LOG_CAPTURE_H
#define KOLMINSPECT_TEST_LOG_CAPTURE_H

#include <cstdio>
#include <string>

#include "KolmInspectSettings.h"

namespace inspecttest {

// A temporary file to hand to a writer.
class StreamCapture {
 public:
  StreamCapture() : file_(std::tmpfile()) {}
  ~StreamCapture() { std::fclose(file_); }
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;

  FILE* file() const { return file_; }
  // Everything written so far; the file is emptied.
  std::string Take() {
    std::fflush(file_);
    std::string text;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) text += char(c);
    std::fclose(file_);
    file_ = std::tmpfile();
    return text;
  }

 protected:
  FILE* file_;
};

// Points the analyser's log at a temporary file (and sets -v) until the end of the scope; the
// other settings are restored too.
class LogCapture : public StreamCapture {
 public:
  explicit LogCapture(bool verbose = false) : saved_(kolminspect::gSettings) {
    kolminspect::gSettings.log = file_;
    kolminspect::gSettings.verbose = verbose;
  }
  ~LogCapture() { kolminspect::gSettings = saved_; }

  std::string Take() {
    std::string text = StreamCapture::Take();
    kolminspect::gSettings.log = file_;
    return text;
  }

 private:
  kolminspect::Settings saved_;
};

}  // namespace inspecttest

#endif
