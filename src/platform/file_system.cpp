// The parts of the file-system interface that are the same on every system.
#include "platform/file_system.h"

#include <atomic>
#include <utility>

namespace kx::platform {

uint64_t Folder::NextSerial() {
  // Read-ahead threads open folders too.
  static std::atomic<uint64_t> serial{0};
  return serial.fetch_add(1, std::memory_order_relaxed) + 1;
}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    device_ = other.device_;
    serial_ = other.serial_;
    path_ = std::move(other.path_);
    other.handle_ = -1;
  }
  return *this;
}

}  // namespace kx::platform
