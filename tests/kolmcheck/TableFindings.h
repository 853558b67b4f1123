// kolmcheck's findings for one table test on a font made in code.
#ifndef KOLMCHECK_TEST_TABLE_FINDINGS_H
#define KOLMCHECK_TEST_TABLE_FINDINGS_H

#include <string>
#include <vector>

#include "KolmCheckRun.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace checktest {

// What `kolmcheck -r levels -t test` writes after the font's banner for a font of the tables.
inline std::string TableFindings(const std::vector<kolmtest::SfntTable>& tables, const char* test,
                                 const char* levels = "ewn") {
  kolmtest::ScratchDir folder;
  const std::string path = folder.File("font.ttf");
  EXPECT_TRUE(kolmtest::WriteFile(path, kolmtest::BuildSfnt(tables)));
  const std::string text = RunCheck({"-r", levels, "-t", test, path});
  const size_t banner = text.find(" ------ sfnt");
  return banner == std::string::npos ? text : text.substr(text.find('\n', banner) + 1);
}

}  // namespace checktest

#endif
