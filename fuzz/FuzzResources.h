// Resource forks built from the input, for the targets whose programs read suitcases, .dfont files
// and keyboard files: the input lists the resources (each type one of the target's own or any,
// the data given or one of the target's stock items, such as the test fonts), the platform's
// writer lays the fork out, and the input's patches then change single bytes of the fork (of its
// map mostly), so that hostile maps are read as well as sound ones. Or the input gives the fork's
// bytes as they stand.
//
// Layout: a form byte (0xFF: the fork's bytes follow behind a 16-bit count, and nothing else);
// the map's attributes (2 bytes); a count of resources (1 byte, modulo one more than the target's
// maximum, kMaxResources unless it takes fewer); for each,
// the type (1 byte: an index into the target's types, 0xFF: 4 bytes of type follow), the ID (2
// bytes), the attributes (1 byte), the name (a length byte, 0xFF for none, then the name), the
// data (1 byte: 0xFF, the bytes behind a 16-bit count follow; else the stock item of that number,
// modulo their count); then a count of patches (1 byte, at most kMaxPatches), each a place (2
// bytes: with the high bit, from the start of the fork, else from the start of its map; modulo
// the fork's size) and a byte XORed into the fork there.
#ifndef KOLM_FUZZ_RESOURCES_H
#define KOLM_FUZZ_RESOURCES_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FuzzCommon.h"
#include "FuzzInput.h"
#include "ResourceFork.h"

namespace fuzzing {

struct ResourceRecipe {
  uint32_t type = 0;
  int16_t id = 0;
  uint8_t attributes = 0;
  std::optional<std::string> name;
  int stock = -1;  // the stock item the data is, or -1 for data
  std::vector<uint8_t> data;
};

struct ForkRecipe {
  static constexpr size_t kMaxResources = 12;
  static constexpr size_t kMaxPatches = 16;
  static constexpr uint8_t kRawForm = 0xFF;
  static constexpr uint8_t kNone = 0xFF;

  std::optional<std::vector<uint8_t>> raw;  // the fork's bytes as they stand
  uint16_t attributes = 0;
  std::vector<ResourceRecipe> resources;
  std::vector<std::pair<uint16_t, uint8_t>> patches;

  static ForkRecipe Read(InputReader& in, const std::vector<uint32_t>& types, size_t maxResources = kMaxResources) {
    ForkRecipe recipe;
    if (in.U8() == kRawForm) {
      recipe.raw = in.Counted();
      return recipe;
    }
    recipe.attributes = in.U16();
    const size_t count = in.U8() % (maxResources + 1);
    for (size_t i = 0; i < count; ++i) {
      ResourceRecipe resource;
      const uint8_t type = in.U8();
      resource.type = type < types.size() ? types[type] : in.U32();
      resource.id = int16_t(in.U16());
      resource.attributes = in.U8();
      if (const uint8_t length = in.U8(); length != kNone) {
        const std::vector<uint8_t> name = in.Bytes(length);
        resource.name = std::string(name.begin(), name.end());
      }
      const uint8_t data = in.U8();
      if (data == kNone) {
        resource.data = in.Counted();
      } else {
        resource.stock = data;
      }
      recipe.resources.push_back(std::move(resource));
    }
    const size_t patches = in.U8() % (kMaxPatches + 1);
    for (size_t i = 0; i < patches; ++i) {
      const uint16_t place = in.U16();
      recipe.patches.emplace_back(place, in.U8());
    }
    return recipe;
  }

  void Write(InputWriter& out, const std::vector<uint32_t>& types) const {
    if (raw) {
      out.U8(kRawForm).Counted(*raw);
      return;
    }
    out.U8(0).U16(attributes).U8(uint8_t(resources.size()));
    for (const ResourceRecipe& resource : resources) {
      size_t index = 0;
      while (index < types.size() && types[index] != resource.type) ++index;
      if (index < types.size()) {
        out.U8(uint8_t(index));
      } else {
        out.U8(kNone).U32(resource.type);
      }
      out.U16(uint16_t(resource.id)).U8(resource.attributes);
      if (resource.name) {
        out.U8(uint8_t(resource.name->size())).Bytes(*resource.name);
      } else {
        out.U8(kNone);
      }
      if (resource.stock >= 0) {
        out.U8(uint8_t(resource.stock));
      } else {
        out.U8(kNone).Counted(resource.data);
      }
    }
    out.U8(uint8_t(patches.size()));
    for (const auto& [place, value] : patches) out.U16(place).U8(value);
  }

  // The fork's bytes; empty when the writer refuses the resources (a type and ID twice, a fork
  // too large).
  std::vector<uint8_t> Build(const std::vector<std::vector<uint8_t>>& stock) const {
    if (raw) return *raw;
    kolm::platform::ResourceMap map;
    map.attributes = attributes;
    for (const ResourceRecipe& recipe : resources) {
      auto resource = std::make_unique<kolm::platform::Resource>();
      resource->type = recipe.type;
      resource->id = recipe.id;
      resource->attributes = recipe.attributes;
      resource->hasName = recipe.name.has_value();
      resource->name = recipe.name.value_or("");
      if (recipe.stock < 0) {
        resource->data = recipe.data;
      } else if (!stock.empty()) {
        resource->data = stock[size_t(recipe.stock) % stock.size()];
      }
      map.resources.push_back(std::move(resource));
    }
    std::vector<uint8_t> fork;
    if (kolm::platform::BuildResourceFork(map, fork) != kolm::platform::ForkStatus::kOk) return {};
    // The header's second word is the map's offset.
    const size_t mapStart = fork.size() < 8 ? 0 : size_t(fork[4]) << 24 | size_t(fork[5]) << 16 | size_t(fork[6]) << 8 | fork[7];
    for (const auto& [place, value] : patches) {
      if (fork.empty()) break;
      const size_t at = place & 0x8000 ? place & 0x7FFF : mapStart + place;
      fork[at % fork.size()] ^= value;
    }
    return fork;
  }
};

// Where a fork goes: the data fork of a .dfont, or the sidecar of an empty file.
enum class ForkFile : uint8_t { kDfont = 0, kSuitcase = 1 };

// Writes the fork as the file named stem (a .dfont, or an empty file with the fork and the file
// type in its sidecar, any sidecar or .dfont of an earlier input replaced); the path to open, or
// empty when it could not be written.
inline std::string WriteForkFile(const std::string& stem, ForkFile place, const std::vector<uint8_t>& fork,
                                 uint32_t fileType) {
  const std::string dfont = PrivateFile(stem + ".dfont");
  const std::string suitcase = PrivateFile(stem);
  std::remove(dfont.c_str());
  std::remove(suitcase.c_str());
  std::remove(kolm::platform::SidecarPath(suitcase).c_str());
  if (place == ForkFile::kDfont) return WriteInput(dfont, fork.data(), fork.size()) ? dfont : std::string();
  if (!WriteInput(suitcase, fork.data(), 0) ||
      kolm::platform::WriteFileTypeCreator(suitcase, {fileType, 0}) != kolm::platform::ForkStatus::kOk ||
      kolm::platform::WriteResourceForkBytes(suitcase, fork.data(), fork.size()) != kolm::platform::ForkStatus::kOk) {
    return std::string();
  }
  return suitcase;
}

// The bytes the file's fork is kept in: the .dfont, or the suitcase's sidecar.
inline std::vector<uint8_t> ForkFileBytes(const std::string& path, ForkFile place) {
  return ReadFile(place == ForkFile::kDfont ? path : kolm::platform::SidecarPath(path));
}

}  // namespace fuzzing

#endif
