// Paths longer than one system call takes.
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error.h"
#include "platform/posix/path_at.h"

namespace kx::platform {

namespace posix {

// Short paths come back as given, relative to the current folder. Longer ones are opened folder by
// folder, and the last folder's descriptor is kept in out.holder.
std::error_code Resolve(const std::string& path, PathAt& out) {
  out.dirfd = AT_FDCWD;
  out.name = path.c_str();
  // Closes any folder left in out by an earlier call.
  out.holder.Reset();
  // A path of fewer than PATH_MAX bytes fits one call with its terminator, so no system call is
  // made.
  if (path.size() < PATH_MAX) return {};
  size_t pos = 0;
  if (path[0] == '/') {
    int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    out.holder = UniqueFd(fd);
    out.dirfd = fd;
    while (pos < path.size() && path[pos] == '/') ++pos;
  }
  while (path.size() - pos >= PATH_MAX) {
    // The longest run of whole components that fits into one call.
    size_t cut = path.rfind('/', pos + PATH_MAX - 2);
    // Each step is at most PATH_MAX - 2 bytes: with PATH_MAX 4096 and pos 1, the search starts at
    // byte 4095. No slash after pos means a single component is too long.
    if (cut == std::string::npos || cut <= pos) return std::make_error_code(std::errc::filename_too_long);
    std::string step = path.substr(pos, cut - pos);
    // This is opened relative to the previous folder before holder replaces, and so closes, that
    // folder.
    int fd = openat(out.dirfd, step.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    out.holder = UniqueFd(fd);
    out.dirfd = fd;
    pos = cut + 1;
    while (pos < path.size() && path[pos] == '/') ++pos;
  }
  out.name = path.c_str() + pos;
  // A path ending in slashes leaves nothing after the last step, so the last folder itself is
  // named.
  if (*out.name == 0) out.name = ".";
  return {};
}

// On success fd stays open and the caller keeps it.
std::error_code IdentityOfOpened(int fd, uint64_t& device, uint64_t& inode) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    std::error_code ec = LastError();
    close(fd);
    return ec;
  }
  device = uint64_t(st.st_dev);
  inode = uint64_t(st.st_ino);
  return {};
}

}  // namespace posix


}  // namespace kx::platform
