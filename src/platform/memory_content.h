// Internal to the platform: the new content of a save gathered in memory, where no temporary
// file can be made. Written at positions as a file would be (a gap reads as zeros).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace kx::platform {

class MemoryContent {
 public:
  // errc::not_enough_memory when it cannot grow; errc::file_too_large beyond what it can hold.
  std::error_code WriteAt(uint64_t at, std::string_view data);
  const std::string& Bytes() const { return bytes_; }
  void Clear() { std::string().swap(bytes_); }

 private:
  std::string bytes_;
};

}  // namespace kx::platform
