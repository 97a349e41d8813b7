// Version information of an executable.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kx::platform {

// The version resource of an executable: string entries and fixed file flags.
struct VersionResource {
  std::vector<std::pair<std::u16string, std::u16string>> Strings;  // key → value
  uint32_t FileFlags = 0;
  uint16_t Language = 0, CodePage = 0;
};
// False when the file carries no version resource.
bool ReadVersionResource(const std::u16string& file, VersionResource& out);

}  // namespace kx::platform
