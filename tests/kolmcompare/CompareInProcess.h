// Comparisons run in process on fonts made in code, and the pieces of their reports the tests
// look at.
#ifndef KOLMCOMPARE_TESTS_COMPARE_IN_PROCESS_H
#define KOLMCOMPARE_TESTS_COMPARE_IN_PROCESS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FontTestSupport.h"
#include "KolmCompareFonts.h"
#include "KolmCompareSettings.h"
#include "SfntBuilder.h"

namespace comparetest {

using Bytes = std::vector<uint8_t>;
using kolmtest::SfntTable;

struct Comparison {
  std::string report;  // the output file
  std::string errors;  // standard error
  int32_t code = 0;    // the status block afterwards
  bool complete = false;  // every changed table could be read
};

// Compares two fonts as DiffFontTables does.
inline Comparison CompareFonts(const Bytes& original, const Bytes& modified) {
  fonttest::MemoryFont originalFont(original, true);
  fonttest::MemoryFont modifiedFont(modified, true);
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  kolmcompare::gOutputFile = out;
  USNBlock usn;
  ClearUSN(&usn);
  ::testing::internal::CaptureStderr();
  Comparison result;
  result.complete = kolmcompare::DiffFontTables(modifiedFont.font(), originalFont.font(), &usn);
  result.errors = ::testing::internal::GetCapturedStderr();
  std::fclose(out);
  kolmcompare::gOutputFile = stdout;
  result.report.assign(buffer, size);
  std::free(buffer);
  result.code = usn.code;
  return result;
}

// Compares two fonts made of the tables (give them in tag order).
inline Comparison Compare(const std::vector<SfntTable>& original, const std::vector<SfntTable>& modified) {
  return CompareFonts(kolmtest::BuildSfnt(original), kolmtest::BuildSfnt(modified));
}

// The body of a changed table's section: the lines after its two size lines up to the closing
// lines; "(not listed)" when the table is not under "Tables changed".
inline std::string Section(const std::string& report, const std::string& tag) {
  size_t at = report.find("\n\t'" + tag + "'\n", report.find("##### Tables changed"));
  if (at == std::string::npos) return "(not listed)";
  size_t start = report.find("in the original font)\n", at);
  size_t end = report.find("\n#####\n End table comparison", at);
  if (start == std::string::npos || end == std::string::npos) return report.substr(at);
  start += std::string("in the original font)\n").size();
  return report.substr(start, end - start);
}

inline bool IsHexComparison(const std::string& section) {
  return section.size() > 15 && section.compare(4, 11, "0x00000000\t") == 0;
}


}  // namespace comparetest

#endif
