// The platform's services over large libraries that few runs need — installed fonts through
// fontconfig, glyph images and font names through FreeType — live in a module of their own
// (libKolmPlatformFonts.so, beside this library), loaded on first use: a run that never asks for
// them never loads those libraries. InstalledFonts.h is their front end; the framework reaches
// FreeType through FreeType().
#ifndef KOLM_PLATFORM_FONT_SERVICES_H
#define KOLM_PLATFORM_FONT_SERVICES_H

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TYPE1_TABLES_H

#include <cstdint>
#include <string>
#include <vector>

#include "InstalledFonts.h"

namespace kolm::platform {

// The FreeType calls the framework makes, as the module links them.
#define KOLM_FREETYPE_CALLS(X)                                                              \
  X(FT_Init_FreeType) X(FT_Done_FreeType) X(FT_New_Face) X(FT_New_Memory_Face) X(FT_Done_Face) \
  X(FT_Set_Char_Size) X(FT_Load_Glyph) X(FT_Render_Glyph) X(FT_Select_Charmap)                 \
  X(FT_Get_First_Char) X(FT_Get_Next_Char) X(FT_Get_Sfnt_Name_Count) X(FT_Get_Sfnt_Name)     \
  X(FT_Get_Sfnt_Table) X(FT_Get_Postscript_Name) X(FT_Get_PS_Font_Info)

struct FreeTypeCalls {
#define KOLM_FREETYPE_MEMBER(name) decltype(&::name) name;
  KOLM_FREETYPE_CALLS(KOLM_FREETYPE_MEMBER)
#undef KOLM_FREETYPE_MEMBER
};

// What the module serves. Its fonts come without IDs: the front end gives each its ID.
struct FontServices {
  size_t size;  // sizeof(FontServices) where the module was built: another build's is refused
  // As the functions of InstalledFonts.h of the same names.
  std::vector<InstalledFont> (*ListInstalledFonts)();
  // DescribeInstalledFonts, the character given by pointer (null for none).
  std::vector<InstalledFaceFacts> (*DescribeInstalledFonts)(uint32_t facts,
                                                           const uint32_t* character);
  bool (*PlainMembersOfFamily)(const std::string& family, std::vector<InstalledFont>& members);
  bool (*FindInstalledFontByPostScriptName)(const std::string& name, InstalledFont& font);
  bool (*InstalledFontForCharacter)(uint32_t codePoint, InstalledFont& font);
  bool (*DefaultInstalledPostScriptName)(std::string& name);
  // The face fontconfig chooses for "sans-serif" (its face index without an instance number).
  bool (*DefaultInstalledFont)(InstalledFont& font);
  // StyledInstalledFont for the installed face plain.
  bool (*StyledInstalledFont)(const InstalledFont& plain, bool bold, bool italic,
                              InstalledFont& font);
  // The font folders of fontconfig's configuration, as it names them, and every file and folder
  // of that configuration it read: the configuration alone is loaded, no font is scanned.
  void (*FontFolderConfiguration)(std::vector<std::string>& folders,
                                  std::vector<std::string>& configuration);
  // Every file and folder the answers of the loaded configuration depend on: its configuration
  // files, its font folders with their subfolders, and the folders it names.
  void (*FontSources)(std::vector<std::string>& watched);
  FreeTypeCalls freeType;
};

// The module's services, loaded on the first call; null (said once on standard error) when the
// module cannot be loaded.
const FontServices* LoadFontServices();
// FreeType's calls through the module; null when it cannot be loaded.
const FreeTypeCalls* FreeType();

}  // namespace kolm::platform

// The module's one entry point.
extern "C" const kolm::platform::FontServices* KolmPlatformFontServices();

#endif
