/*
 * Places bytes at any position of an in-memory save, growing the buffer as needed and returning
 * allocation failures as error codes.
 */
#include "platform/memory_content.h"

#include <new>

namespace kx::platform {

std::error_code MemoryContent::WriteAt(uint64_t at, std::string_view data) {
  // Subtracting from max_size keeps at + data.size() from overflowing.
  if (at > bytes_.max_size() - data.size()) return std::make_error_code(std::errc::file_too_large);
  try {
    if (at + data.size() > bytes_.size()) bytes_.resize(size_t(at + data.size()));
  } catch (const std::bad_alloc&) {
    return std::make_error_code(std::errc::not_enough_memory);
  } catch (const std::length_error&) {
    return std::make_error_code(std::errc::file_too_large);
  }
  // Resize has filled any gap before at with zeros.
  bytes_.replace(size_t(at), data.size(), data);
  return {};
}

}  // namespace kx::platform
