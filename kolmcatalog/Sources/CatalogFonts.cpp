// kolmcatalog's view of the installed fonts: fontconfig's cache, and FreeType for what it lacks.
#include "CatalogFonts.h"

#include <algorithm>
#include <cctype>

#include "FontServices.h"

namespace kolmcatalog {
namespace {

constexpr uint16_t kUnicodePlatform = 0;
constexpr uint16_t kVersionNameID = 5, kFullNameID = 4, kPostScriptNameID = 6;

// A family name as fontconfig compares it: blanks and case aside.
std::string FamilyKey(const std::string& family) {
  std::string key;
  for (const char c : family) {
    if (c != ' ') key += char(std::tolower(static_cast<unsigned char>(c)));
  }
  return key;
}

}  // namespace

struct FontCatalog::Face {
  const kolm::platform::FreeTypeCalls* ft = nullptr;
  FT_Face face = nullptr;  // null when the face cannot be opened
  ~Face() {
    if (face) ft->FT_Done_Face(face);
  }
};

FontCatalog::FontCatalog(uint32_t facts, const std::optional<uint32_t>& character)
    : fonts_(kolm::platform::DescribeInstalledFonts(facts, character)) {
  for (size_t i = 0; i < fonts_.size(); ++i) byId_.emplace(fonts_[i].font.id, i);
}

FontCatalog::~FontCatalog() {
  faces_.clear();
  if (library_) kolm::platform::FreeType()->FT_Done_FreeType(static_cast<FT_Library>(library_));
}

const kolm::platform::InstalledFaceFacts* FontCatalog::Find(uint32_t id) const {
  const auto found = byId_.find(id);
  return found == byId_.end() ? nullptr : &fonts_[found->second];
}

FontCatalog::Face* FontCatalog::Open(uint32_t id) {
  if (const auto open = faces_.find(id); open != faces_.end())
    return open->second->face ? open->second.get() : nullptr;
  const kolm::platform::InstalledFaceFacts* font = Find(id);
  const kolm::platform::FreeTypeCalls* ft = kolm::platform::FreeType();
  if (!font || !ft) return nullptr;
  if (!library_) {
    FT_Library library = nullptr;
    if (ft->FT_Init_FreeType(&library) != 0) return nullptr;
    library_ = library;
  }
  auto face = std::make_unique<Face>();
  face->ft = ft;
  if (ft->FT_New_Face(static_cast<FT_Library>(library_), font->font.path.c_str(),
                  static_cast<FT_Long>(font->font.faceIndex), &face->face) != 0) {
    face->face = nullptr;
  }
  Face* opened = face->face ? face.get() : nullptr;
  faces_.emplace(id, std::move(face));
  return opened;
}

bool FontCatalog::FindName(uint32_t id, uint16_t nameID, NameRecord& record) {
  Face* face = Open(id);
  if (!face) return false;
  if (!FT_IS_SFNT(face->face)) return FormatName(*face, nameID, record);
  const FT_UInt count = face->ft->FT_Get_Sfnt_Name_Count(face->face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (face->ft->FT_Get_Sfnt_Name(face->face, i, &name) != 0 || name.name_id != nameID) continue;
    record = {name.platform_id, name.encoding_id, name.language_id, name.name_id,
              std::string(reinterpret_cast<const char*>(name.string), name.string_len)};
    return true;
  }
  return false;
}

// A face without name records (a Type 1 font) answers from its own data as FreeType reads it:
// the PostScript name its /FontName, the full name its family and style joined by a blank, as
// fontconfig names such a face, the version its /version. The strings are Latin-1 (ASCII in
// practice), given as a Unicode record.
bool FontCatalog::FormatName(const Face& face, uint16_t nameID, NameRecord& record) {
  std::string text;
  PS_FontInfoRec info{};
  if (nameID == kPostScriptNameID) {
    if (const char* name = face.ft->FT_Get_Postscript_Name(face.face)) text = name;
  } else if (nameID == kFullNameID && face.face->family_name) {
    text = face.face->family_name;
    if (face.face->style_name) text = text + " " + face.face->style_name;
  } else if (nameID == kVersionNameID && face.ft->FT_Get_PS_Font_Info(face.face, &info) == 0 &&
             info.version) {
    text = info.version;
  }
  if (text.empty()) return false;
  std::string units;
  for (const char c : text) units += {'\0', c};
  record = {kUnicodePlatform, 0, 0, nameID, std::move(units)};
  return true;
}

bool FontCatalog::MaximumAdvance(uint32_t id, int32_t& advance) {
  Face* face = Open(id);
  if (!face) return false;
  // FreeType's: the 'hhea' advanceWidthMax of an sfnt face, the widest glyph of a Type 1 face.
  const int64_t unitsPerEm = face->face->units_per_EM;
  advance = FT_IS_SCALABLE(face->face) && unitsPerEm > 0
                ? static_cast<int32_t>(int64_t{face->face->max_advance_width} * 12 / unitsPerEm)
                : 0;
  return true;
}

uint32_t FontCatalog::PlainMember(const std::string& family) {
  if (!membersIndexed_) {
    // One pass over the faces, in their order: the first face of each kind keeps its family.
    membersIndexed_ = true;
    for (const kolm::platform::InstalledFaceFacts& face : fonts_) {
      if (face.plain) {
        for (const std::string& name : face.families)
          plainMembers_.emplace(FamilyKey(name), face.font.id);
      }
      if (!face.families.empty() && !face.bold && !face.italic)
        uprightMembers_.emplace(face.families.front(), face.font.id);
    }
  }
  if (const auto plain = plainMembers_.find(FamilyKey(family)); plain != plainMembers_.end())
    return plain->second;
  const auto upright = uprightMembers_.find(family);
  return upright == uprightMembers_.end() ? 0 : upright->second;
}

bool MayBeMadeUpPostScriptName(const kolm::platform::InstalledFaceFacts& face) {
  return std::any_of(face.families.begin(), face.families.end(), [&](std::string family) {
    std::replace(family.begin(), family.end(), ' ', '-');
    return family == face.postScriptName;
  });
}

bool MayBeMadeUpFullName(const kolm::platform::InstalledFaceFacts& face) {
  if (face.fullName.empty() || face.families.empty()) return true;
  const std::string& path = face.font.path;
  const size_t name = path.rfind('/') + 1;  // 0 without a folder
  const size_t dot = path.rfind('.');
  const size_t end = dot == std::string::npos || dot < name ? path.size() : dot;
  return face.families.front() == path.substr(name, end - name);
}

}  // namespace kolmcatalog
