// Keyboard resources for the exporter's tests: 'KCHR' data built field by field and a sidecar
// holding it with its 'itlk' and icons, written through the platform's resource-fork writer.
#ifndef KOLM_TEST_KEYBOARD_RESOURCES_H
#define KOLM_TEST_KEYBOARD_RESOURCES_H

#include <array>
#include <cstdio>
#include <memory>
#include <utility>
#include <cstdint>
#include <string>
#include <vector>

#include "KolmTags.h"
#include "ResourceFork.h"

namespace kolmtest {

struct KchrDeadKey {
  uint8_t table = 0;
  uint8_t key = 0;
  std::vector<std::array<uint8_t, 2>> completors;
  uint8_t noMatch = 0;
};

// A 'KCHR': every modifier combination selects table 0 unless set otherwise.
struct KchrData {
  uint16_t version = 0;
  std::array<uint8_t, 256> modifiers{};
  std::vector<std::array<uint8_t, 128>> tables{std::array<uint8_t, 128>{}};
  std::vector<KchrDeadKey> deadKeys;

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out;
    const auto put16 = [&](unsigned v) {
      out.push_back(static_cast<uint8_t>(v >> 8));
      out.push_back(static_cast<uint8_t>(v));
    };
    put16(version);
    out.insert(out.end(), modifiers.begin(), modifiers.end());
    put16(static_cast<unsigned>(tables.size()));
    for (const auto& table : tables) out.insert(out.end(), table.begin(), table.end());
    put16(static_cast<unsigned>(deadKeys.size()));
    for (const KchrDeadKey& dead : deadKeys) {
      out.push_back(dead.table);
      out.push_back(dead.key);
      put16(static_cast<unsigned>(dead.completors.size()));
      for (const auto& pair : dead.completors) out.insert(out.end(), pair.begin(), pair.end());
      if (version != 0x0F00) {
        out.push_back(0);
        out.push_back(dead.noMatch);
      }
    }
    return out;
  }
};

struct ResourceSpec {
  uint32_t type;
  int16_t id;
  std::string name;
  std::vector<uint8_t> data;
};

// Gives path (made empty when missing) a sidecar holding the resources; with dataFork, path
// itself becomes the resource file.
inline bool WriteResourceSidecar(const std::string& path, const std::vector<ResourceSpec>& specs,
                                 bool dataFork = false) {
  kolm::platform::ResourceMap map;
  for (const ResourceSpec& spec : specs) {
    auto resource = std::make_unique<kolm::platform::Resource>();
    resource->type = spec.type;
    resource->id = spec.id;
    resource->hasName = !spec.name.empty();
    resource->name = spec.name;
    resource->data = spec.data;
    map.resources.push_back(std::move(resource));
  }
  std::vector<uint8_t> fork;
  if (kolm::platform::BuildResourceFork(map, fork) != kolm::platform::ForkStatus::kOk) return false;
  if (dataFork) return kolm::platform::WriteFileAtomically(path, fork.data(), fork.size());
  if (FILE* file = std::fopen(path.c_str(), "ab")) std::fclose(file);
  return kolm::platform::WriteResourceForkBytes(path, fork.data(), fork.size()) ==
         kolm::platform::ForkStatus::kOk;
}

// 'itlk' data from (keyboard type, six remapping bytes) entries.
inline std::vector<uint8_t> ItlkBytes(
    const std::vector<std::pair<uint16_t, std::array<uint8_t, 6>>>& entries) {
  std::vector<uint8_t> out{static_cast<uint8_t>(entries.size() >> 8),
                           static_cast<uint8_t>(entries.size())};
  for (const auto& [type, remap] : entries) {
    out.push_back(static_cast<uint8_t>(type >> 8));
    out.push_back(static_cast<uint8_t>(type));
    out.insert(out.end(), remap.begin(), remap.end());
  }
  return out;
}

}  // namespace kolmtest

#endif
