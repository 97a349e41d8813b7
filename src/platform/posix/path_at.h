// Internal to the POSIX platform: paths of any length. The kernel takes at most PATH_MAX
// bytes in one call; a longer path is opened folder by folder in steps below that limit,
// and the call is then made relative to the last folder.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <system_error>

namespace kx::platform::posix {

// An owned descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.Release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) {
      Reset();
      fd_ = o.Release();
    }
    return *this;
  }
  int Get() const { return fd_; }
  int Release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// `dirfd` + `name` name the same entry as the path given to Resolve.
struct PathAt {
  int dirfd = AT_FDCWD;
  const char* name = nullptr;
  UniqueFd holder;  // the folder opened on the way, if any
};

// The device and inode of a descriptor just opened; on failure the descriptor is closed.
std::error_code IdentityOfOpened(int fd, uint64_t& device, uint64_t& inode);

// Splits a path too long for one call; short paths pass through unchanged (no system call).
// `path` must outlive the result.
std::error_code Resolve(const std::string& path, PathAt& out);

}  // namespace kx::platform::posix
