// Internal: the jamo short names of Hangul syllable names, and the reset tests use to make the
// Unicode name database load again.
#ifndef GLYPHORA_UNICODE_NAME_INTERNAL_H
#define GLYPHORA_UNICODE_NAME_INTERNAL_H

namespace kolm::unicodenames {

extern const char* const gJamoLShortNames[19];
extern const char* const gJamoVShortNames[21];
extern const char* const gJamoTShortNames[28];

// Forgets the loaded name and property databases; the next name lookup loads them again.
void UnloadUnicodeDatabases();

}  // namespace kolm::unicodenames

#endif
