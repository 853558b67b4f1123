// The installed fonts as kolmcatalog sees them: what fontconfig's cache holds of each face (file,
// face index, names, style, character set, pitch), read in one listing, and a face opened with
// FreeType only for what the cache lacks (name records it does not keep, the names of a face
// without records, the maximum advance).
#ifndef KOLMCATALOG_CATALOG_FONTS_H
#define KOLMCATALOG_CATALOG_FONTS_H

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "InstalledFonts.h"

namespace kolmcatalog {

// One record of a font's 'name' table.
struct NameRecord {
  uint16_t platform;
  uint16_t script;  // the platform's encoding ID
  uint16_t language;
  uint16_t nameID;
  std::string bytes;
};

class FontCatalog {
 public:
  // The cache's facts asked for (kolm::platform::FaceFacts); with a character, each face's answer
  // to whether it has it comes with the listing.
  FontCatalog(uint32_t facts, const std::optional<uint32_t>& character);
  ~FontCatalog();
  FontCatalog(const FontCatalog&) = delete;
  FontCatalog& operator=(const FontCatalog&) = delete;

  const std::vector<kolm::platform::InstalledFaceFacts>& Fonts() const { return fonts_; }
  // Null when the ID is not one of the list's.
  const kolm::platform::InstalledFaceFacts* Find(uint32_t id) const;

  // The first record with the name ID (any platform, script and language), read from the face;
  // for a face without name records (a Type 1 font), the name its own data gives, as a Unicode
  // record. False when the font has none or cannot be opened.
  bool FindName(uint32_t id, uint16_t nameID, NameRecord& record);
  // The face's maximum advance at 12 points, truncated (0 for a face without outlines); false
  // when the face cannot be opened.
  bool MaximumAdvance(uint32_t id, int32_t& advance);
  // The family's plain member: the first plain face (by path and face) that has the family among
  // its names, or, in a family that has none, such as one whose only face is Medium, its first
  // member that is neither bold nor italic, the face whose row carries the family name alone.
  // 0 when there is neither.
  uint32_t PlainMember(const std::string& family);

 private:
  struct Face;
  Face* Open(uint32_t id);
  static bool FormatName(const Face& face, uint16_t nameID, NameRecord& record);

  std::vector<kolm::platform::InstalledFaceFacts> fonts_;
  std::map<uint32_t, size_t> byId_;
  std::map<uint32_t, std::unique_ptr<Face>> faces_;
  // The first plain face of each family (by its name with blanks and case aside), and the first
  // face neither bold nor italic of each first family name: installed-font IDs, indexed on the
  // first family asked for.
  bool membersIndexed_ = false;
  std::map<std::string, uint32_t> plainMembers_;
  std::map<std::string, uint32_t> uprightMembers_;
  void* library_ = nullptr;  // FT_Library, made on the first face opened
};

// Whether a PostScript name in fontconfig's cache may be one fontconfig made up for a face that
// has none: one of the face's family names with its blanks turned into hyphens.
bool MayBeMadeUpPostScriptName(const kolm::platform::InstalledFaceFacts& face);
// Whether the cache's full name may be made up: fontconfig names a face whose family name it
// cannot read after its file (its name without the extension), and its full name after that
// family and the style.
bool MayBeMadeUpFullName(const kolm::platform::InstalledFaceFacts& face);

}  // namespace kolmcatalog

#endif
