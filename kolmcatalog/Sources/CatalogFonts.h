// The installed fonts as kolmcatalog sees them: platform/InstalledFonts' list (fontconfig, by
// path and face, with stable numeric IDs), each face opened with FreeType on first use for its
// name records, pitch and advance, and fontconfig's character set for what it can draw.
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

// The family and style fontconfig gives a face.
struct FamilyStyle {
  std::string family;
  bool bold = false;
  bool italic = false;
};

class FontCatalog {
 public:
  FontCatalog();
  ~FontCatalog();
  FontCatalog(const FontCatalog&) = delete;
  FontCatalog& operator=(const FontCatalog&) = delete;

  const std::vector<kolm::platform::InstalledFont>& Fonts() const { return fonts_; }
  // Null when the ID is not one of the list's.
  const kolm::platform::InstalledFont* Find(uint32_t id) const;

  // The first record with the name ID (any platform, script and language); false when the font
  // has none or cannot be opened.
  bool FindName(uint32_t id, uint16_t nameID, NameRecord& record);
  // False when the font cannot be opened.
  bool IsFixedPitch(uint32_t id, bool& fixed);
  // hhea's advanceWidthMax at 12 points, truncated.
  bool MaximumAdvance(uint32_t id, int32_t& advance);
  bool CanDraw(uint32_t id, uint32_t character, bool& drawable);
  // Read once per face: a family's plain member may be looked for among all faces.
  bool Style(uint32_t id, FamilyStyle& style);
  // Whether the face is one of several in its file.
  bool InCollection(uint32_t id);

 private:
  struct Face;
  Face* Open(uint32_t id);

  std::vector<kolm::platform::InstalledFont> fonts_;
  std::map<uint32_t, size_t> byId_;
  std::map<uint32_t, std::unique_ptr<Face>> faces_;
  void* library_ = nullptr;  // FT_Library
};

}  // namespace kolmcatalog

#endif
