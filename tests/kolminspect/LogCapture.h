// Points the analyser's log at a temporary file for one test and hands back what was written.
#ifndef KOLMINSPECT_TEST_LOG_CAPTURE_H
#define KOLMINSPECT_TEST_LOG_CAPTURE_H

#include <cstdio>
#include <string>

#include "KolmInspectSettings.h"

namespace inspecttest {

class LogCapture {
 public:
  explicit LogCapture(bool verbose = false) : saved_(kolminspect::gSettings) {
    file_ = std::tmpfile();
    kolminspect::gSettings.log = file_;
    kolminspect::gSettings.verbose = verbose;
  }
  ~LogCapture() {
    kolminspect::gSettings = saved_;
    std::fclose(file_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  FILE* file() const { return file_; }
  // Everything written so far; the capture starts afresh.
  std::string Take() {
    std::fflush(file_);
    std::string text;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) text += char(c);
    std::fclose(file_);
    file_ = std::tmpfile();
    kolminspect::gSettings.log = file_;
    return text;
  }

 private:
  kolminspect::Settings saved_;
  FILE* file_;
};

}  // namespace inspecttest

#endif
