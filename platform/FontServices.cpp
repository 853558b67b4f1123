// The loader of the font-services module: found beside this library, loaded once, on first use.
#include "FontServices.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "SafeFiles.h"

namespace kolm::platform {

namespace {

constexpr char kModuleName[] = "libKolmPlatformFonts.so";

// The module beside the library that holds this code.
std::string ModulePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&LoadFontServices), &info) == 0 || !info.dli_fname)
    return kModuleName;
  std::string library = info.dli_fname;
  const size_t slash = library.rfind('/');
  return slash == std::string::npos ? kModuleName : library.substr(0, slash + 1) + kModuleName;
}

const FontServices* Load() {
  const std::string path = ModulePath();
  // Never closed: what it serves (a font list, a FreeType library) may live to the end.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  const char* why = nullptr;
  const FontServices* services = nullptr;
  if (!module) {
    why = dlerror();
  } else if (auto entry = reinterpret_cast<const FontServices* (*)()>(
                 dlsym(module, "KolmPlatformFontServices"))) {
    services = entry();
    if (!services || services->size != sizeof(FontServices)) {
      services = nullptr;
      why = "it is of another build";
    }
  } else {
    why = dlerror();
  }
  if (!services) {
    std::fprintf(stderr, "##### ERROR:  The font services (%s) could not be loaded: %s\n",
                 path.c_str(), why ? why : "no reason given");
  }
  return services;
}

}  // namespace

const FontServices* LoadFontServices() {
  static const FontServices* const services = Load();
  return services;
}

const FreeTypeCalls* FreeType() {
  // FreeType maps the font files it opens: one that shrinks meanwhile ends the run with a message.
  GuardMappedReads();
  const FontServices* services = LoadFontServices();
  return services ? &services->freeType : nullptr;
}

}  // namespace kolm::platform
