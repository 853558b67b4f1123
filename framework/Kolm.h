/* The Kolm font framework's public interface: include this one header. */
#ifndef KOLM_H
#define KOLM_H

#include "KolmTypes.h"
#include "KolmStatus.h"
#include "KolmTags.h"
#include "KolmMemory.h"
#include "KolmVersion.h"

#include "KolmFont.h"

#include "FontTableBuilder/FontTableBuilder.h"
#include "KolmInstructions.h"
#include "KolmDecompositions.h"
#include "KolmMath.h"
#include "KolmCodeTexts.h"
#include "KolmNAME.h"
#include "KolmFEAT.h"
#include "FontTableBuilder/StringList.h"
#include "LookupTables/LookupTables.h"
#include "Parser/ParserCommon.h"
#include "KolmCMAP.h"
#include "KolmPOST.h"
#include "KolmDatabase.h"
#include "KolmFontList.h"
#include "KolmGLYF.h"
#include "KolmMetrics.h"
#include "KolmImaging.h"
#include "KolmNAMEUnicode.h"
#include "KolmClasses.h"
#include "KolmCMAPEdit.h"
#include "KolmUnicodeName.h"
#include "KolmPROP.h"
#include "KolmPOSTBuild.h"
#include "KolmFontMap.h"
#include "KolmFileUtilities.h"
#endif
