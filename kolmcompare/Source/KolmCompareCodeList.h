// kolmcompare's codes, one line each: the code, its name in the code and its English message (also
// the key of its translation in the "KolmCompareErrors" string table). Include it with
// KOLMCOMPARE_CODE defined.
KOLMCOMPARE_CODE(-1, kInternal, "An internal error occurred.")
KOLMCOMPARE_CODE(-2, kNoMemory, "Unable to allocate some needed memory.")
KOLMCOMPARE_CODE(-3, kTableIO, "An AAT font table input/output routine failed in some way.")
KOLMCOMPARE_CODE(-4, kFileIO, "Some file input/output operation failed.")
KOLMCOMPARE_CODE(-5, kMissingResource, "A required resource is missing.")
KOLMCOMPARE_CODE(-6, kFrameworkProblem, "The Glyphora reported a problem.")
KOLMCOMPARE_CODE(-7, kAlreadyReported, "(no message)")
KOLMCOMPARE_CODE(-8, kFontNotFound, "The requested named font was not found within one of the font files.")
KOLMCOMPARE_CODE(-9, kFontUnpaired, "A font of the modified file has no font of its name in the original file; it was not compared.")
KOLMCOMPARE_CODE(-10, kOriginalFontUnpaired, "A font of the original file has no font of its name in the modified file; it was not compared.")
