// kolmcatalog's view of the installed fonts through fontconfig and FreeType.
#include "CatalogFonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>
#include <fontconfig/fcfreetype.h>

#include "SafeFiles.h"

namespace kolmcatalog {

struct FontCatalog::Face {
  FT_Face face = nullptr;
  FcCharSet* characters = nullptr;  // made on first use
  std::optional<FamilyStyle> style;  // read on first use
  bool styleRead = false;
  ~Face() {
    if (characters) FcCharSetDestroy(characters);
    if (face) FT_Done_Face(face);
  }
};

FontCatalog::FontCatalog() : fonts_(kolm::platform::ListInstalledFonts()) {
  for (size_t i = 0; i < fonts_.size(); ++i) byId_.emplace(fonts_[i].id, i);
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) == 0) library_ = library;
}

FontCatalog::~FontCatalog() {
  faces_.clear();
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

const kolm::platform::InstalledFont* FontCatalog::Find(uint32_t id) const {
  const auto found = byId_.find(id);
  return found == byId_.end() ? nullptr : &fonts_[found->second];
}

FontCatalog::Face* FontCatalog::Open(uint32_t id) {
  if (const auto open = faces_.find(id); open != faces_.end()) return open->second.get();
  const kolm::platform::InstalledFont* font = Find(id);
  if (!font || !library_) return nullptr;
  auto face = std::make_unique<Face>();
  kolm::platform::GuardMappedReads();  // FreeType maps the file, which may shrink meanwhile
  if (FT_New_Face(static_cast<FT_Library>(library_), font->path.c_str(),
                  static_cast<FT_Long>(font->faceIndex), &face->face) != 0) {
    face->face = nullptr;
  }
  Face* opened = face->face ? face.get() : nullptr;
  faces_.emplace(id, std::move(face));
  return opened;
}

bool FontCatalog::FindName(uint32_t id, uint16_t nameID, NameRecord& record) {
  Face* face = Open(id);
  if (!face) return false;
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face->face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face->face, i, &name) != 0 || name.name_id != nameID) continue;
    record = {name.platform_id, name.encoding_id, name.language_id, name.name_id,
              std::string(reinterpret_cast<const char*>(name.string), name.string_len)};
    return true;
  }
  return false;
}

bool FontCatalog::IsFixedPitch(uint32_t id, bool& fixed) {
  Face* face = Open(id);
  if (!face) return false;
  fixed = FT_IS_FIXED_WIDTH(face->face);
  return true;
}

bool FontCatalog::MaximumAdvance(uint32_t id, int32_t& advance) {
  Face* face = Open(id);
  if (!face) return false;
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face->face, FT_SFNT_HHEA));
  const int64_t unitsPerEm = face->face->units_per_EM;
  advance = hhea && unitsPerEm > 0
                ? static_cast<int32_t>(int64_t{hhea->advance_Width_Max} * 12 / unitsPerEm)
                : 0;
  return true;
}

bool FontCatalog::CanDraw(uint32_t id, uint32_t character, bool& drawable) {
  Face* face = Open(id);
  if (!face) return false;
  if (!face->characters) face->characters = FcFreeTypeCharSet(face->face, nullptr);
  if (!face->characters) return false;
  drawable = FcCharSetHasChar(face->characters, character);
  return true;
}

bool FontCatalog::Style(uint32_t id, FamilyStyle& style) {
  Face* face = Open(id);  // also where the style is kept
  const kolm::platform::InstalledFont* font = Find(id);
  if (!face || !font) return false;
  if (!face->styleRead) {
    face->styleRead = true;
    // fontconfig reads the face on its own: its query of an open face rewrites that face's
    // name records (a PostScript name with a blank comes back empty).
    int count = 0;
    FcPattern* pattern =
        FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(font->path.c_str()),
                        static_cast<int>(font->faceIndex), nullptr, &count);
    if (!pattern) return false;
    FcChar8* family = nullptr;
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    if (FcPatternGetString(pattern, FC_FAMILY, 0, &family) == FcResultMatch) {
      FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
      face->style = FamilyStyle{reinterpret_cast<const char*>(family), weight >= FC_WEIGHT_BOLD,
                                slant != FC_SLANT_ROMAN};
    }
    FcPatternDestroy(pattern);
  }
  if (!face->style) return false;
  style = *face->style;
  return true;
}

bool FontCatalog::InCollection(uint32_t id) {
  Face* face = Open(id);
  return face && face->face->num_faces > 1;
}

}  // namespace kolmcatalog
