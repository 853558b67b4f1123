// kolmcheck -r ew over every font file fontconfig lists, whatever is installed: one fault is one
// finding, so no Error or Warning line is printed twice for one font.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../KolmCheckRun.h"
#include "RunProgram.h"

namespace {

struct InstalledFile {
  std::string path;
  std::string name;  // the test's name: the path with every other character than a letter or digit as _
};

std::vector<InstalledFile> InstalledFiles() {
  const kolmtest::RunResult listed = kolmtest::RunProgram("/usr/bin/fc-list", {"--format", "%{file}\\n"});
  std::set<std::string> paths;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) paths.insert(line);
  }
  std::vector<InstalledFile> files;
  std::set<std::string> names;
  for (const std::string& path : paths) {
    std::string name = path;
    for (char& c : name) {
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    while (!names.insert(name).second) name += "_";
    files.push_back({path, name});
  }
  return files;
}

class InstalledFaces : public testing::TestWithParam<InstalledFile> {};

TEST_P(InstalledFaces, NoFindingTwiceForOneFont) {
  const std::string report = checktest::RunCheck({"-r", "ew", GetParam().path});
  std::map<std::string, int> lines;  // of the font whose banner came last
  std::string repeated;
  std::string font = "(before any font)";
  std::istringstream stream(report);
  for (std::string line; std::getline(stream, line);) {
    if (line.rfind(" ------ sfnt: ", 0) == 0) {
      font = line;
      lines.clear();
      continue;
    }
    const bool finding = line.rfind("    Error: ", 0) == 0 || line.rfind("    Warning: ", 0) == 0 ||
                         line.rfind("    InternalError: ", 0) == 0;
    if (finding && ++lines[line] == 2) repeated += font + "\n" + line + "\n";
  }
  EXPECT_EQ(repeated, "") << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Files, InstalledFaces, testing::ValuesIn(InstalledFiles()),
                         [](const testing::TestParamInfo<InstalledFile>& info) { return info.param.name; });
// A machine without fonts has nothing to check.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(InstalledFaces);

}  // namespace
