// The font-services module: installed fonts through fontconfig, and FreeType's calls, for the
// front end of the platform library to load on first use.
#include <fontconfig/fontconfig.h>

#include "FontServices.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <string_view>
#include <tuple>

namespace kolm::platform {
namespace {

struct FontSetDeleter {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetDeleter {
  void operator()(FcObjectSet* o) const { FcObjectSetDestroy(o); }
};
using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDeleter>;

// A configuration of our own, loaded on first use and destroyed at exit: fontconfig's shared
// default configuration is never released, which leak checkers report.
FcConfig* Config() {
  struct Holder {
    FcConfig* config = FcInitLoadConfigAndFonts();
    ~Holder() {
      if (config) FcConfigDestroy(config);
    }
  };
  static Holder holder;
  return holder.config;
}

// fontconfig's choice for the request, after its substitutions; not necessarily a font that has
// what the request asks.
std::unique_ptr<FcPattern, PatternDeleter> BestMatch(FcConfig* config, FcPattern* request) {
  FcConfigSubstitute(config, request, FcMatchPattern);
  FcDefaultSubstitute(request);
  FcResult result = FcResultNoMatch;
  return std::unique_ptr<FcPattern, PatternDeleter>(FcFontMatch(config, request, &result));
}

// The fonts that match pattern, with their file, face index and style.
FontSetPtr ListMatching(FcPattern* pattern) {
  std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(
      FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, static_cast<char*>(nullptr)));
  FcConfig* config = Config();
  if (!objects || !config) return nullptr;
  return FontSetPtr(FcFontList(config, pattern, objects.get()));
}

// A face of a file: fontconfig adds named instances of variable fonts with the instance number
// in the upper 16 bits of the index; those are not font files of their own.
bool FaceOf(FcPattern* font, InstalledFont& out) {
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return false;
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  if (index < 0 || (index >> 16) != 0) return false;
  out.path = reinterpret_cast<const char*>(file);
  out.faceIndex = uint32_t(index);
  return true;
}

int IntegerOr(FcPattern* font, const char* object, int fallback) {
  int value = fallback;
  if (FcPatternGetInteger(font, object, 0, &value) != FcResultMatch) return fallback;
  return value;
}

bool IsPlain(FcPattern* font) {
  int weight = IntegerOr(font, FC_WEIGHT, FC_WEIGHT_REGULAR);
  int slant = IntegerOr(font, FC_SLANT, FC_SLANT_ROMAN);
  int width = IntegerOr(font, FC_WIDTH, FC_WIDTH_NORMAL);
  return weight >= FC_WEIGHT_BOOK && weight <= FC_WEIGHT_REGULAR && slant == FC_SLANT_ROMAN &&
         width == FC_WIDTH_NORMAL;
}

const InstalledFont& FontOf(const InstalledFont& font) { return font; }
const InstalledFont& FontOf(const InstalledFaceFacts& face) { return face.font; }

// Ordered by path and face, each face once.
template <typename Face>
void SortAndUnique(std::vector<Face>& faces) {
  auto key = [](const Face& f) { return std::tie(FontOf(f).path, FontOf(f).faceIndex); };
  std::sort(faces.begin(), faces.end(),
            [&](const Face& a, const Face& b) { return key(a) < key(b); });
  faces.erase(std::unique(faces.begin(), faces.end(),
                          [&](const Face& a, const Face& b) { return key(a) == key(b); }),
              faces.end());
}

// The faces whose fontconfig object (a family or PostScript name) has the value, only the plain
// ones when asked, ordered by path and face. False when no installed face has the value at all.
bool FacesWith(const char* object, const std::string& value, bool plainOnly,
               std::vector<InstalledFont>& faces) {
  faces.clear();
  std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
  if (!pattern || value.empty() ||
      !FcPatternAddString(pattern.get(), object, reinterpret_cast<const FcChar8*>(value.c_str())))
    return false;
  FontSetPtr set = ListMatching(pattern.get());
  if (!set || set->nfont == 0) return false;
  for (int i = 0; i < set->nfont; ++i) {
    InstalledFont font;
    if ((!plainOnly || IsPlain(set->fonts[i])) && FaceOf(set->fonts[i], font))
      faces.push_back(std::move(font));
  }
  SortAndUnique(faces);
  return true;
}

// The faces of a listing, ordered by path and face.
std::vector<InstalledFont> Listed(const FontSetPtr& set) {
  std::vector<InstalledFont> fonts;
  for (int i = 0; set && i < set->nfont; ++i) {
    InstalledFont font;
    if (FaceOf(set->fonts[i], font)) fonts.push_back(std::move(font));
  }
  SortAndUnique(fonts);
  return fonts;
}

std::vector<InstalledFont> ListInstalledFonts() {
  std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
  if (!pattern) return {};
  return Listed(ListMatching(pattern.get()));
}

// Every value of a string object, in the pattern's order.
std::vector<std::string> Strings(FcPattern* font, const char* object) {
  std::vector<std::string> values;
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(font, object, i, &value) == FcResultMatch; ++i)
    values.emplace_back(reinterpret_cast<const char*>(value));
  return values;
}

std::vector<InstalledFaceFacts> DescribeInstalledFonts(uint32_t facts, const uint32_t* character) {
  std::vector<InstalledFaceFacts> faces;
  FcConfig* config = Config();
  if (!config) return faces;
  // The fonts where they lie in the cache: a listing would copy every value it returns (each
  // family in every language) and hash it to weed out repeats, character sets included.
  for (const FcSetName setName : {FcSetSystem, FcSetApplication}) {
    const FcFontSet* set = FcConfigGetFonts(config, setName);
    for (int i = 0; set && i < set->nfont; ++i) {
      FcPattern* font = set->fonts[i];
      InstalledFaceFacts face;
      if (!FaceOf(font, face.font)) continue;
      if (facts & (kFaceFamilies | kFacePostScriptName)) face.families = Strings(font, FC_FAMILY);
      if (facts & kFaceFamilies) {
        face.bold = IntegerOr(font, FC_WEIGHT, FC_WEIGHT_REGULAR) >= FC_WEIGHT_BOLD;
        face.italic = IntegerOr(font, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
        face.plain = IsPlain(font);
      }
      FcChar8* text = nullptr;
      if ((facts & kFacePostScriptName) &&
          FcPatternGetString(font, FC_POSTSCRIPT_NAME, 0, &text) == FcResultMatch)
        face.postScriptName = reinterpret_cast<const char*>(text);
      if ((facts & kFaceFullName) && FcPatternGetString(font, FC_FULLNAME, 0, &text) == FcResultMatch)
        face.fullName = reinterpret_cast<const char*>(text);
      if (facts & kFaceFixedPitch)
        face.fixedPitch = IntegerOr(font, FC_SPACING, FC_PROPORTIONAL) != FC_PROPORTIONAL;
      FcCharSet* characters = nullptr;
      face.hasCharacter = character &&
                          FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) == FcResultMatch &&
                          FcCharSetHasChar(characters, *character);
      faces.push_back(std::move(face));
    }
  }
  SortAndUnique(faces);
  return faces;
}

bool PlainMembersOfFamily(const std::string& family, std::vector<InstalledFont>& members) {
  return FacesWith(FC_FAMILY, family, true, members);
}

bool FindInstalledFontByPostScriptName(const std::string& name, InstalledFont& font) {
  std::vector<InstalledFont> faces;
  if (!FacesWith(FC_POSTSCRIPT_NAME, name, false, faces) || faces.empty()) return false;
  font = std::move(faces.front());
  return true;
}

void FontFolderConfiguration(std::vector<std::string>& folders,
                             std::vector<std::string>& configuration) {
  folders.clear();
  configuration.clear();
  // The configuration alone: its font folders then are the ones it names, without the
  // subfolders a scan of the fonts would add.
  FcConfig* config = FcInitLoadConfig();
  if (!config) return;
  auto take = [](FcStrList* list, std::vector<std::string>& names) {
    if (!list) return;
    while (FcChar8* name = FcStrListNext(list)) names.push_back(reinterpret_cast<char*>(name));
    FcStrListDone(list);
  };
  take(FcConfigGetFontDirs(config), folders);
  take(FcConfigGetConfigFiles(config), configuration);
  FcConfigDestroy(config);
}

void FontSources(std::vector<std::string>& watched) {
  watched.clear();
  FcConfig* config = Config();
  if (!config) return;
  for (FcStrList* list : {FcConfigGetConfigFiles(config), FcConfigGetFontDirs(config),
                          FcConfigGetConfigDirs(config)}) {
    if (!list) continue;
    while (FcChar8* name = FcStrListNext(list)) watched.push_back(reinterpret_cast<char*>(name));
    FcStrListDone(list);
  }
}

bool StyledInstalledFont(const InstalledFont& plain, bool bold, bool italic,
                         InstalledFont& font) {
  FcConfig* config = Config();
  if (!config) return false;
  // The family fontconfig gives the font's file and face.
  std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
  std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(
      FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr)));
  if (!pattern || !objects ||
      !FcPatternAddString(pattern.get(), FC_FILE,
                          reinterpret_cast<const FcChar8*>(plain.path.c_str())) ||
      !FcPatternAddInteger(pattern.get(), FC_INDEX, int(plain.faceIndex)))
    return false;
  FontSetPtr set(FcFontList(config, pattern.get(), objects.get()));
  FcChar8* family = nullptr;
  if (!set || set->nfont == 0 ||
      FcPatternGetString(set->fonts[0], FC_FAMILY, 0, &family) != FcResultMatch)
    return false;
  std::unique_ptr<FcPattern, PatternDeleter> request(FcPatternCreate());
  if (!request || !FcPatternAddString(request.get(), FC_FAMILY, family) ||
      !FcPatternAddInteger(request.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR) ||
      !FcPatternAddInteger(request.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN))
    return false;
  std::unique_ptr<FcPattern, PatternDeleter> match = BestMatch(config, request.get());
  FcChar8* matchFamily = nullptr;
  if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &matchFamily) != FcResultMatch ||
      FcStrCmpIgnoreCase(matchFamily, family) != 0)
    return false;
  return FaceOf(match.get(), font);
}

// fontconfig's choice for "sans-serif".
std::unique_ptr<FcPattern, PatternDeleter> DefaultMatch() {
  FcConfig* config = Config();
  std::unique_ptr<FcPattern, PatternDeleter> request(
      FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif")));
  if (!config || !request) return nullptr;
  return BestMatch(config, request.get());
}

bool InstalledFontForCharacter(uint32_t codePoint, InstalledFont& font) {
  FcConfig* config = Config();
  std::unique_ptr<FcPattern, PatternDeleter> request(
      FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif")));
  FcCharSet* wanted = FcCharSetCreate();
  const bool made = config && request && wanted && FcCharSetAddChar(wanted, codePoint) &&
                    FcPatternAddCharSet(request.get(), FC_CHARSET, wanted);
  if (wanted) FcCharSetDestroy(wanted);
  if (!made) return false;
  std::unique_ptr<FcPattern, PatternDeleter> match = BestMatch(config, request.get());
  // The best match need not have the character: it is only the closest.
  FcCharSet* has = nullptr;
  if (!match || FcPatternGetCharSet(match.get(), FC_CHARSET, 0, &has) != FcResultMatch ||
      !FcCharSetHasChar(has, codePoint))
    return false;
  return FaceOf(match.get(), font);
}

bool DefaultInstalledFont(InstalledFont& font) {
  std::unique_ptr<FcPattern, PatternDeleter> match = DefaultMatch();
  FcChar8* file = nullptr;
  int index = 0;
  if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return false;
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
  font.path = reinterpret_cast<const char*>(file);
  font.faceIndex = uint32_t(index & 0xFFFF);
  return true;
}

bool DefaultInstalledPostScriptName(std::string& name) {
  std::unique_ptr<FcPattern, PatternDeleter> match = DefaultMatch();
  FcChar8* text = nullptr;
  if (!match || FcPatternGetString(match.get(), FC_POSTSCRIPT_NAME, 0, &text) != FcResultMatch ||
      !text || !*text)
    return false;
  name = reinterpret_cast<const char*>(text);
  return true;
}

const FontServices* Services() {
  static const FontServices services{
      sizeof(FontServices),
      ListInstalledFonts,
      DescribeInstalledFonts,
      PlainMembersOfFamily,
      FindInstalledFontByPostScriptName,
      InstalledFontForCharacter,
      DefaultInstalledPostScriptName,
      DefaultInstalledFont,
      StyledInstalledFont,
      FontFolderConfiguration,
      FontSources,
      FreeTypeCalls{
#define KOLM_FREETYPE_ENTRY(name) ::name,
          KOLM_FREETYPE_CALLS(KOLM_FREETYPE_ENTRY)
#undef KOLM_FREETYPE_ENTRY
      },
  };
  return &services;
}

}  // namespace
}  // namespace kolm::platform

extern "C" __attribute__((visibility("default"))) const kolm::platform::FontServices*
KolmPlatformFontServices() {
  return kolm::platform::Services();
}
