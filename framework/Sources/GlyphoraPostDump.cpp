// The glyph-names text of a font (one PostScript name per glyph, from its 'post' table) and the
// temporary file it is written into for font maps; the installed-font ID of a framework font.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GlyphoraFontMapInternal.h"
#include "GlyphoraPOSTInternal.h"
#include "FontServices.h"
#include "InstalledFonts.h"
#include "KolmCMAP.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmFont.h"
#include "KolmFontMap.h"
#include "KolmOwners.h"
#include "KolmTags.h"
#include "PlatformFiles.h"
#include "PlatformPaths.h"

KOLM_SOURCE_FILE("Sources/GlyphoraPostDump");

namespace kolm::fontmap {
namespace {

using post::kVersion1;
using post::kVersion2;
using post::kVersion25;
using post::kVersion3;
using post::kVersion4;
constexpr size_t kHeader = 32;
constexpr uint32_t kStandardCount = 258;


std::string StandardName(uint32_t index) {
  kolm::ScratchUSN scratch;
  const char* name = KolmStandard258IndexToName(uint16_t(index), &scratch);
  return name ? name : "";
}

// Names for the glyphs a format 2.0 table leaves out: "uni%04X" of the lowest code the font's
// Unicode subtable gives the glyph, else "g%d".
class GeneratedNames {
 public:
  bool Load(KmemHandle font, USNBlock* usn) {
    if (!KolmFontHasTable(font, kolm::tag::cmap, usn)) return !KOLM_FAILED(usn);
    uint32_t index = KolmFindFontUnicodeEncoding(font, usn);
    if (KOLM_FAILED(usn) || index == 0) return !KOLM_FAILED(usn);
    uint32_t count = 0;
    uint16_t format = 0;
    KolmCGEntry* array = KolmMakeCGArrayFromFont(font, index, &count, &format, usn);
    if (KOLM_FAILED(usn)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      // The array is in ascending code order, so the first code seen is the lowest.
      uint16_t glyph = array[i].glyph;
      if (glyph >= codes_.size()) codes_.resize(size_t(glyph) + 1, kNone);
      if (codes_[glyph] == kNone) codes_[glyph] = array[i].charCode;
    }
    kolm::ScratchUSN scratch;
    if (array) KmemDisposePtr(array, &scratch);
    return true;
  }

  std::string Name(uint32_t glyph) const {
    char text[32];
    if (glyph < codes_.size() && codes_[glyph] != kNone)
      std::snprintf(text, sizeof text, "uni%04X", unsigned(codes_[glyph]));
    else
      std::snprintf(text, sizeof text, "g%u", unsigned(glyph));
    return text;
  }

 private:
  static constexpr uint64_t kNone = ~uint64_t(0);
  std::vector<uint64_t> codes_;
};

// DumpFormat2: the names the table gives, then generated names up to the font's glyph count.
// Indices that point past the table's strings, and indices the table is too short to hold, get
// generated names as well.
bool DumpFormat2(KmemHandle font, ByteView post, std::vector<std::string>& lines, USNBlock* usn) {
  uint16_t named = 0;
  if (!post.U16(kHeader, named)) named = 0;  // too short to count: every name is generated
  std::vector<std::string> strings;
  size_t position = kHeader + 2 + 2 * size_t(named);
  while (post.Has(position, 1)) {
    uint8_t length = post.data()[position];
    if (!post.Has(position + 1, length)) break;
    strings.emplace_back(reinterpret_cast<const char*>(post.data()) + position + 1, length);
    position += 1 + size_t(length);
  }
  uint32_t glyphs = KolmCountFontGlyphs(font, usn);
  if (KOLM_FAILED(usn)) return false;
  GeneratedNames generated;
  bool haveGenerated = false;
  auto generate = [&](uint32_t glyph, std::string& name) {
    if (!haveGenerated && !generated.Load(font, usn)) return false;
    haveGenerated = true;
    name = generated.Name(glyph);
    return true;
  };
  uint32_t total = std::max<uint32_t>(named, glyphs);
  for (uint32_t g = 0; g < total; ++g) {
    uint16_t index = 0;
    std::string name;
    if (g < named && post.U16(kHeader + 2 + 2 * size_t(g), index) &&
        (index < kStandardCount || index - kStandardCount < strings.size())) {
      name = index < kStandardCount ? StandardName(index) : strings[index - kStandardCount];
    } else if (!generate(g, name)) {
      return false;
    }
    lines.push_back(std::move(name));
  }
  return true;
}

// DumpFormat25: standard names by the signed offsets; an offset leading outside the standard
// names gives a generated name.
void DumpFormat25(ByteView post, std::vector<std::string>& lines) {
  uint16_t count = 0;
  if (!post.U16(kHeader, count)) return;
  for (uint32_t g = 0; g < count; ++g) {
    uint8_t offset = 0;
    if (!post.U8(kHeader + 2 + g, offset)) break;
    int32_t index = int32_t(g) + int8_t(offset);
    char generated[32];
    std::snprintf(generated, sizeof generated, "g%u", unsigned(g));
    lines.push_back(index >= 0 && uint32_t(index) < kStandardCount ? StandardName(uint32_t(index))
                                                                   : std::string(generated));
  }
}

bool DumpFormat4(KmemHandle font, PostTable post, std::vector<std::string>& lines, USNBlock* usn) {
  uint32_t glyphs = KolmCountFontGlyphs(font, usn);
  for (uint32_t g = 0; g < glyphs && !KOLM_FAILED(usn); ++g) {
    char name[256] = "";
    KolmFindPSGlyphNameFromTable(post, uint16_t(g), name, usn);
    if (!KOLM_FAILED(usn)) lines.emplace_back(name);
  }
  return !KOLM_FAILED(usn);
}

}  // namespace

void DumpPostToFile(KmemHandle font, int fd, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  uint32_t length = 0;
  PostTable post = KolmGetFontTableHandle(font, kolm::tag::post, &length, usn);
  if (KOLM_FAILED(usn)) return;
  kolm::OwnedHandle owner(post);
  if (!post) {
    KOLM_FAIL(usn, kErrNoPostNoMap);
    return;
  }
  ByteView view = post::PostView(post);
  uint32_t version = 0;
  if (!view.U32(0, version)) return;  // no version: nothing to dump, as for one not known
  std::vector<std::string> lines;
  switch (version) {
    case kVersion1:
      for (uint32_t i = 0; i < kStandardCount; ++i) lines.push_back(StandardName(i));
      break;
    case kVersion2:
      DumpFormat2(font, view, lines, usn);
      break;
    case kVersion25:
      DumpFormat25(view, lines);
      break;
    case kVersion3:
      KOLM_FAIL(usn, kErrPostFormat3NoMap);
      return;
    case kVersion4:
      DumpFormat4(font, post, lines, usn);
      break;
    default:
      return;
  }
  // What was made before a failure is still written; the failure stays in the block.
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  if (!platform::WriteExact(fd, text.data(), text.size()) && !KOLM_FAILED(usn))
    KOLM_FAIL(usn, kErrFileSystem);
}

TempNameFile::~TempNameFile() {
  if (!path_.empty()) unlink(path_.c_str());
}

bool TempNameFile::Make(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return false;
  KOLM_CHECKPOINT(usn);
  if (platform::TempFolder().empty()) {
    KOLM_FAIL(usn, kErrTempFolder);
    return false;
  }
  // A name of its own for every file, made with O_EXCL, so that no other run can meet it.
  int fd = platform::MakeTempFile("KolmNames", path_);
  if (fd < 0) {
    path_.clear();
    KOLM_FAIL(usn, kErrFileSystem);
    return false;
  }
  DumpPostToFile(font, fd, usn);
  if (close(fd) != 0 && !KOLM_FAILED(usn)) KOLM_FAIL(usn, kErrFileSystem);
  return !KOLM_FAILED(usn);
}

namespace {

struct UniqueName {
  std::string bytes;
  uint32_t platform = 0, script = 0, language = 0;  // sfnt values
};

struct FreeTypeLibrary {
  const platform::FreeTypeCalls* ft = platform::FreeType();  // null without FreeType
  FT_Library library = nullptr;
  ~FreeTypeLibrary() {
    if (library) ft->FT_Done_FreeType(library);
  }
};

// True when the face has a unique-identifier name (ID 3) of these bytes; with exact, also under
// the same platform, encoding and language.
bool FaceHasUniqueName(const platform::FreeTypeCalls& ft, FT_Face face, const UniqueName& wanted,
                       bool exact) {
  FT_UInt count = ft.FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (ft.FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != 3) continue;
    if (exact && (name.platform_id != wanted.platform || name.encoding_id != wanted.script ||
                  name.language_id != wanted.language))
      continue;
    if (name.string_len == wanted.bytes.size() &&
        std::memcmp(name.string, wanted.bytes.data(), name.string_len) == 0)
      return true;
  }
  return false;
}

bool FindInstalledByUniqueName(const UniqueName& wanted, bool exact, uint32_t& id) {
  FreeTypeLibrary freeType;
  if (!freeType.ft || freeType.ft->FT_Init_FreeType(&freeType.library) != 0) return false;
  const platform::FreeTypeCalls& ft = *freeType.ft;
  for (const platform::InstalledFont& installed : platform::ListInstalledFonts()) {
    FT_Face face = nullptr;
    if (ft.FT_New_Face(freeType.library, installed.path.c_str(), FT_Long(installed.faceIndex),
                       &face) != 0)
      continue;
    bool found = FaceHasUniqueName(ft, face, wanted, exact);
    ft.FT_Done_Face(face);
    if (found) {
      id = installed.id;
      return true;
    }
  }
  return false;
}

// The font's unique-identifier name record; false without an error when it has none.
bool ReadUniqueName(KmemHandle font, UniqueName& unique, USNBlock* usn) {
  uint32_t index = 0;
  uint32_t length = KolmFindFontName(font, 4, 0, 0, 0, nullptr, &index, usn);
  if (KOLM_FAILED(usn) || index == 0) return false;
  unique.bytes.resize(length);
  uint32_t nameCode = 0, platform = 0, script = 0, language = 0;
  KolmGetFontName(font, index, &nameCode, &platform, &script, &language, unique.bytes.data(), usn);
  if (KOLM_FAILED(usn)) return false;
  // The record calls count codes from 1.
  unique.platform = platform - 1;
  unique.script = script - 1;
  unique.language = language - 1;
  return true;
}

}  // namespace
}  // namespace kolm::fontmap

extern "C" uint32_t KolmFontToLorvaneFontID(KmemHandle font, USNBlock* usn) {
  using namespace kolm::fontmap;
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  uint32_t id = 0;
  if (!kolm::platform::DefaultInstalledFontID(id)) {
    KOLM_FAIL(usn, kErrInternal);
    return 0;
  }
  UniqueName unique;
  if (!ReadUniqueName(font, unique, usn)) return KOLM_FAILED(usn) ? 0 : id;
  uint32_t found = 0;
  if (FindInstalledByUniqueName(unique, true, found) ||
      FindInstalledByUniqueName(unique, false, found))
    return found;
  return id;
}
