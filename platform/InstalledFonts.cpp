// Installed fonts: the front end of the font-services module, which it loads on the first
// question only fontconfig can answer; the IDs of the fonts; the font folders, remembered
// between runs.
#include "InstalledFonts.h"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>

#include "FontFolderCache.h"
#include "FontServices.h"
#include "PlatformPaths.h"

namespace kolm::platform {

namespace {

constexpr char kFontFolderCache[] = "org.kolm.KolmFontFolders";
constexpr char kFontAnswerCache[] = "org.kolm.KolmFontAnswers";

FontAnswerCache& Answers() {
  static FontAnswerCache answers = [] {
    const std::string folder = CacheFolder();
    return FontAnswerCache(folder.empty() ? std::string() : folder + "/" + kFontAnswerCache);
  }();
  return answers;
}

// The answer to a question fontconfig answers: remembered from an earlier run while its sources
// are unchanged, else asked (the module loaded) and remembered.
bool Answered(const std::string& question, std::vector<InstalledFont>& fonts,
              const std::function<bool(const FontServices&, std::vector<InstalledFont>&)>& ask) {
  bool found = false;
  static std::mutex lock;
  const std::lock_guard<std::mutex> hold(lock);
  if (Answers().Find(question, found, fonts)) return found;
  const FontServices* services = LoadFontServices();
  fonts.clear();
  if (!services) return false;
  found = ask(*services, fonts);
  std::vector<std::string> watched;
  services->FontSources(watched);
  Answers().Remember(question, found, fonts, watched);
  return found;
}

// The fonts met so far by ID: an ID comes from the path and face alone, so a font once met is
// found again without a listing of every installed font.
std::map<uint32_t, InstalledFont>& Met() {
  static std::map<uint32_t, InstalledFont> met;
  return met;
}
std::mutex gMetLock;

bool WithID(bool found, InstalledFont& font) {
  if (!found) return false;
  font.id = InstalledFontID(font.path, font.faceIndex);
  const std::lock_guard<std::mutex> hold(gMetLock);
  Met().try_emplace(font.id, font);
  return true;
}

}  // namespace

uint32_t InstalledFontID(const std::string& path, uint32_t faceIndex) {
  // 32-bit FNV-1a: fixed constants, so the value never depends on the run.
  uint32_t hash = 2166136261u;
  auto mix = [&hash](uint8_t byte) {
    hash ^= byte;
    hash *= 16777619u;
  };
  for (char c : path) mix(uint8_t(c));
  mix(0);
  for (int shift = 24; shift >= 0; shift -= 8) mix(uint8_t(faceIndex >> shift));
  hash &= 0x7FFFFFFFu;
  return hash ? hash : 1;
}

std::vector<InstalledFont> ListInstalledFonts() {
  const FontServices* services = LoadFontServices();
  if (!services) return {};
  std::vector<InstalledFont> fonts = services->ListInstalledFonts();
  for (InstalledFont& font : fonts) WithID(true, font);
  return fonts;
}

std::vector<InstalledFaceFacts> DescribeInstalledFonts(uint32_t facts,
                                                       const std::optional<uint32_t>& character) {
  const FontServices* services = LoadFontServices();
  if (!services) return {};
  std::vector<InstalledFaceFacts> faces =
      services->DescribeInstalledFonts(facts, character ? &*character : nullptr);
  for (InstalledFaceFacts& face : faces) WithID(true, face.font);
  return faces;
}

bool FindInstalledFont(uint32_t id, InstalledFont& font) {
  if (id == 0) return false;
  {
    const std::lock_guard<std::mutex> hold(gMetLock);
    if (const auto met = Met().find(id); met != Met().end()) {
      font = met->second;
      return true;
    }
  }
  for (InstalledFont& f : ListInstalledFonts()) {
    if (f.id == id) {
      font = std::move(f);
      return true;
    }
  }
  return false;
}

bool PlainMembersOfFamily(const std::string& family, std::vector<InstalledFont>& members) {
  const bool found = Answered("family " + family, members, [&](const FontServices& services,
                                                               std::vector<InstalledFont>& fonts) {
    return services.PlainMembersOfFamily(family, fonts);
  });
  if (!found) members.clear();
  for (InstalledFont& member : members) WithID(true, member);
  return found;
}

bool FindInstalledFontByPostScriptName(const std::string& name, InstalledFont& font) {
  std::vector<InstalledFont> fonts;
  const bool found = Answered("postscript " + name, fonts, [&](const FontServices& services,
                                                              std::vector<InstalledFont>& out) {
    InstalledFont one;
    if (!services.FindInstalledFontByPostScriptName(name, one)) return false;
    out.push_back(std::move(one));
    return true;
  });
  if (!found || fonts.empty()) return false;
  font = std::move(fonts.front());
  return WithID(true, font);
}

bool StyledInstalledFont(const InstalledFont& plain, bool bold, bool italic, InstalledFont& font) {
  const FontServices* services = LoadFontServices();
  return services && WithID(services->StyledInstalledFont(plain, bold, italic, font), font);
}

bool DefaultInstalledFont(InstalledFont& font) {
  std::vector<InstalledFont> fonts;
  const bool found =
      Answered("default", fonts, [](const FontServices& services, std::vector<InstalledFont>& out) {
        InstalledFont one;
        if (!services.DefaultInstalledFont(one)) return false;
        out.push_back(std::move(one));
        return true;
      });
  if (!found || fonts.empty()) return false;
  font = std::move(fonts.front());
  return WithID(true, font);
}

bool DefaultInstalledFontID(uint32_t& id) {
  InstalledFont font;
  if (!DefaultInstalledFont(font)) return false;
  id = font.id;
  return true;
}

bool DefaultInstalledPostScriptName(std::string& name) {
  const FontServices* services = LoadFontServices();
  return services && services->DefaultInstalledPostScriptName(name);
}

bool InstalledFontForCharacter(uint32_t codePoint, InstalledFont& font) {
  const FontServices* services = LoadFontServices();
  return services && WithID(services->InstalledFontForCharacter(codePoint, font), font);
}

std::vector<std::string> FontFolders() {
  // Learnt once a run; the module is loaded only when the cache is not current.
  static const std::vector<std::string> folders = [] {
    const std::string cacheFolder = CacheFolder();
    return CachedFontFolders(
        cacheFolder.empty() ? std::string() : cacheFolder + "/" + kFontFolderCache,
        [](std::vector<std::string>& named, std::vector<std::string>& configuration) {
          const FontServices* services = LoadFontServices();
          if (!services) return false;
          services->FontFolderConfiguration(named, configuration);
          // Without a configuration fontconfig could not be read: nothing is remembered.
          return !configuration.empty();
        });
  }();
  return folders;
}

bool IsDirectlyInFontFolder(const std::string& path) {
  const std::string resolved = CanonicalPath(path);
  size_t slash = resolved.rfind('/');
  if (slash == std::string::npos) return false;
  std::string parent = slash == 0 ? "/" : resolved.substr(0, slash);
  std::vector<std::string> folders = FontFolders();
  return std::find(folders.begin(), folders.end(), parent) != folders.end();
}

}  // namespace kolm::platform
