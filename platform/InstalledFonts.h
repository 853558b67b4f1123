// Installed fonts through fontconfig: stable numeric font IDs, the plain members of a family, and
// the folders fonts are installed in.
#ifndef KOLM_PLATFORM_INSTALLED_FONTS_H
#define KOLM_PLATFORM_INSTALLED_FONTS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kolm::platform {

struct InstalledFont {
  std::string path;
  uint32_t faceIndex = 0;  // the face within a collection file, 0 for a single font
  uint32_t id = 0;
};

// What fontconfig's cache holds of an installed face, read without opening the face.
struct InstalledFaceFacts {
  InstalledFont font;
  std::vector<std::string> families;  // fontconfig's order: its preferred (English) name first
  std::string postScriptName;  // empty when the cache has none
  std::string fullName;        // the first of the cache's full names, empty when it has none
  bool bold = false;    // weight bold or heavier
  bool italic = false;  // slant other than roman
  bool plain = false;   // regular weight (Book or Regular), upright, normal width
  bool fixedPitch = false;  // monospaced, dual-width or character-cell spacing
  bool hasCharacter = false;  // the character asked for is in the face's character set
};

// A positive number derived from the file's path and face index alone, so the same installed
// font has the same ID in every run on one machine.
uint32_t InstalledFontID(const std::string& path, uint32_t faceIndex);

// Every installed face (named instances of variable fonts left out), ordered by path and face.
std::vector<InstalledFont> ListInstalledFonts();

// The facts read of each face in fontconfig's cache: only those asked are copied out.
enum FaceFacts : uint32_t {
  kFaceFamilies = 1 << 0,  // families, bold, italic, plain
  kFacePostScriptName = 1 << 1,  // postScriptName and families
  kFaceFullName = 1 << 2,
  kFaceFixedPitch = 1 << 3,
};

// Every installed face as ListInstalledFonts orders them, with the facts asked for (the others
// left empty); with a character, whether each face's character set holds it. One walk of the
// faces where fontconfig's cache holds them, the character answered in the same walk.
std::vector<InstalledFaceFacts> DescribeInstalledFonts(uint32_t facts,
                                                       const std::optional<uint32_t>& character);

// False when no installed font has that ID.
bool FindInstalledFont(uint32_t id, InstalledFont& font);

// The plain members of an installed family: regular weight (Book or Regular), upright, normal
// width, ordered by path and face. False when no installed font belongs to the family; a family
// without plain members gives true and an empty list.
bool PlainMembersOfFamily(const std::string& family, std::vector<InstalledFont>& members);

// The installed face whose PostScript name is name (the first by path and face); false for none.
bool FindInstalledFontByPostScriptName(const std::string& name, InstalledFont& font);

// The face fontconfig chooses in the family of the installed face plain for the weight (bold or
// regular) and slant (italic or roman) asked: plain itself when the family has no closer face.
// False when fontconfig does not know plain or would choose a face of another family.
bool StyledInstalledFont(const InstalledFont& plain, bool bold, bool italic, InstalledFont& font);

// The installed font fontconfig chooses for "sans-serif": the application font of this system.
bool DefaultInstalledFont(InstalledFont& font);
bool DefaultInstalledFontID(uint32_t& id);
// The PostScript name of that font; false when there is none or it has no PostScript name.
bool DefaultInstalledPostScriptName(std::string& name);

// The face fontconfig chooses, after "sans-serif", among the installed faces that have the
// character; false when none has it.
bool InstalledFontForCharacter(uint32_t codePoint, InstalledFont& font);

// The font folders of fontconfig's configuration (their subfolders not included), resolved.
std::vector<std::string> FontFolders();

// True when the file lies directly in one of the font folders (not in a subfolder).
bool IsDirectlyInFontFolder(const std::string& path);

}  // namespace kolm::platform

#endif
