// Small fonts made in code for the seed corpora: each holds a table that no test font of
// tests/data has (the AAT baseline, optical-bounds, justification and old metamorphosis
// tables, 'hdmx', 'Zapf', the embedded bitmaps of both table pairs and the AAT font
// descriptors and metrics), so the dump, fuse and check targets start from inside those tables.
#ifndef KOLM_FUZZ_SEED_FONTS_H
#define KOLM_FUZZ_SEED_FONTS_H

#include <cstdint>
#include <string>
#include <vector>

namespace fuzzing {

struct SeedFont {
  std::string name;  // a file name ending in .ttf
  std::vector<uint8_t> bytes;
};

// The fonts in byte order of their names; fuzz/make-corpus numbers them after the test fonts
// in that order, as the fuse target does.
std::vector<SeedFont> SeedFonts();

// The font the Morph Input File target compiles into: what the compiler needs and no more, a
// Unicode 'cmap' (a, b, c, d, f, i), glyph names in 'post' (a b c d f i ff ffi x y z for glyphs 1
// to 11) and a 'name' table, with no 'morx' or 'feat' of its own.
std::vector<uint8_t> MorphCompilerFont();

// Writes the seeds of the structure-aware targets (trace, kchr, familywrite, augment, compare,
// xmlfile) into the folder of each under seeds (SeedInputs.cpp, fuzz_seedfonts only); false when
// one could not be written.
bool WriteSeedInputs(const std::string& seeds);

}  // namespace fuzzing

#endif
