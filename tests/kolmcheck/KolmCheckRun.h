// Runs kolmcheck in the test's own process with its settings fresh and its output captured, and
// writes fonts made in code to files it can open.
#ifndef KOLMCHECK_TEST_RUN_H
#define KOLMCHECK_TEST_RUN_H

#include <cstdio>
#include <string>
#include <vector>

#include "CheckSettings.h"
#include "CommandLine.h"
#include "TestSupport.h"

namespace checktest {

// Captures what kolmcheck writes for as long as it lives; the settings are reset on entry and
// on exit.
class CapturedOutput {
 public:
  CapturedOutput() : file_(std::tmpfile()) {
    kolmcheck::ResetSettings();
    kolmcheck::Settings().output = file_;
  }
  ~CapturedOutput() {
    kolmcheck::ResetSettings();
    if (file_ != nullptr) std::fclose(file_);
  }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  // Everything written so far.
  std::string Text() const {
    std::fflush(file_);
    std::string text;
    std::rewind(file_);
    char buffer[4096];
    size_t read;
    while ((read = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, read);
    return text;
  }

 private:
  FILE* file_;
};

// kolmcheck with the arguments (after the program name); its output.
inline std::string RunCheck(const std::vector<std::string>& arguments) {
  CapturedOutput output;
  std::vector<const char*> argv{"kolmcheck"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  kolmcheck::RunKolmCheck(static_cast<int>(argv.size()), argv.data());
  return output.Text();
}

// How often needle occurs in text.
inline size_t Count(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// The file banner kolmcheck writes before a path.
inline std::string FileBanner(const std::string& path) {
  return "\n ====== " + path + " ============================================\n";
}

}  // namespace checktest

#endif
