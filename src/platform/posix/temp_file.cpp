// Temporary files of a save.
#include "platform/posix/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/error.h"

namespace kx::platform::posix {
namespace {

constexpr size_t kMaxTempBase = 128;  // bytes of the name kept in the temporary name
std::atomic<bool> unnamedAllowed{true};

// Six characters that make a temporary name unlikely to be taken.
std::string RandomSuffix() {
  static uint64_t state = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          (uint64_t(getpid()) << 32) ^ 0x9E3779B97F4A7C15ull;
  std::string s(6, '0');
  for (char& c : s) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[state % 62];
  }
  return s;
}

// Tries fresh names until `make` takes one; `make` answers false with errno set.
template <class Make>
std::error_code WithFreshName(const std::string& base, std::string& name, Make&& make) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name.assign(1, '.').append(base, 0, kMaxTempBase).append(1, '.').append(RandomSuffix());
    if (make(name.c_str())) return {};
    if (errno != EEXIST) break;
  }
  std::error_code ec = LastError();
  name.clear();
  return ec;
}

}  // namespace

std::error_code CreateNamedTemp(int folder, const std::string& base, std::string& name, UniqueFd& out) {
  return WithFreshName(base, name, [&](const char* n) {
    int fd = openat(folder, n, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) out = UniqueFd(fd);
    return fd >= 0;
  });
}

std::error_code CreateUnnamedTemp(int folder, UniqueFd& out, bool toBeNamed) {
  // Naming goes through /proc (linking the descriptor itself needs a capability).
  if (!unnamedAllowed.load() || (toBeNamed && access("/proc/self/fd", X_OK) != 0))
    return std::make_error_code(std::errc::operation_not_supported);
  int fd = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) {
    out = UniqueFd(fd);
    return {};
  }
  // A file system (or kernel) without unnamed files answers one of these.
  if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
    return std::make_error_code(std::errc::operation_not_supported);
  return LastError();
}

std::error_code NameUnnamedTemp(int fd, int folder, const std::string& base, std::string& name) {
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return WithFreshName(base, name,
                       [&](const char* n) { return linkat(AT_FDCWD, self, folder, n, AT_SYMLINK_FOLLOW) == 0; });
}

void UseUnnamedTempFiles(bool use) { unnamedAllowed.store(use); }

}  // namespace kx::platform::posix
