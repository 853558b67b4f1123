// What a table test of this folder includes: the report, the support routines, the sbit-only
// probe and the test table it registers itself in. Each table's test lives in a file named after
// its tag and registers itself:
//   static kolmcheck::TableTestRegistration registration(kolm::tag::cmap, TestCmap);
#ifndef KOLMCHECK_TABLE_TESTS_H
#define KOLMCHECK_TABLE_TESTS_H

#include "Kolm.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "Report.h"
#include "SbitProbe.h"
#include "SupportRoutines.h"
#include "TestTable.h"
#include "Tables/KolmTableLayouts.h"

#endif
