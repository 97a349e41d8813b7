// Confined writing on Linux: every step below the folder is one openat2 with
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS relative to the folder's descriptor. A file whose
// name is free is created there exclusively (never through a link) and written in place; one
// that replaces an entry is written to a temporary file and renamed into place with renameat,
// which replaces a link instead of following it.
#include "platform/confined_folder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/error.h"
#include "platform/posix/path_at.h"
#include "platform/utf8.h"

namespace kx::platform {

struct ConfinedFolder::Impl {
  posix::UniqueFd fd;
};

ConfinedFolder::ConfinedFolder() : impl_(std::make_unique<Impl>()) {}
ConfinedFolder::~ConfinedFolder() = default;
ConfinedFolder::ConfinedFolder(ConfinedFolder&&) noexcept = default;
ConfinedFolder& ConfinedFolder::operator=(ConfinedFolder&&) noexcept = default;

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// One component below `dirfd`, never through a link and never above it.
int OpenBeneath(int dirfd, const std::string& name, int flags, mode_t mode) {
  struct open_how how{};
  how.flags = uint64_t(flags);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  int fd = int(syscall(SYS_openat2, dirfd, name.c_str(), &how, sizeof how));
  if (fd < 0 && errno == ENOSYS) {
    // Kernels before 5.6: one component with O_NOFOLLOW says the same (no "/" is passed).
    fd = openat(dirfd, name.c_str(), flags | O_NOFOLLOW, mode);
  }
  return fd;
}

bool IsOneComponent(const std::string& n) {
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos;
}

// The folder `name` below `dirfd`, made when missing.
int OpenOrMakeFolder(int dirfd, const std::string& name) {
  int fd = OpenBeneath(dirfd, name, kFolderFlags, 0);
  if (fd < 0 && errno == ENOENT) {
    if (mkdirat(dirfd, name.c_str(), 0777) != 0 && errno != EEXIST) return -1;
    fd = OpenBeneath(dirfd, name, kFolderFlags, 0);
  }
  return fd;
}

}  // namespace

std::error_code ConfinedFolder::Open(const std::u16string& path) {
  std::string p = path.empty() ? std::string(".") : ToUtf8(path);
  // Made one folder at a time from the first that exists, as a user's own mkdir -p would.
  posix::UniqueFd cur;
  size_t pos = 0;
  if (p[0] == '/') {
    cur = posix::UniqueFd(open("/", kFolderFlags));
    pos = 1;
  } else {
    cur = posix::UniqueFd(open(".", kFolderFlags));
  }
  if (cur.Get() < 0) return LastError();
  while (pos < p.size()) {
    size_t end = p.find('/', pos);
    if (end == std::string::npos) end = p.size();
    std::string part = p.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    int fd = openat(cur.Get(), part.c_str(), kFolderFlags);  // the caller's path: links followed
    if (fd < 0 && errno == ENOENT) {
      if (mkdirat(cur.Get(), part.c_str(), 0777) != 0 && errno != EEXIST) return LastError();
      fd = openat(cur.Get(), part.c_str(), kFolderFlags);
    }
    if (fd < 0) return LastError();
    cur = posix::UniqueFd(fd);
  }
  impl_->fd = std::move(cur);
  return {};
}

std::error_code ConfinedFolder::OpenChild(std::u16string_view name, ConfinedFolder& child) const {
  const std::string n = ToUtf8(name);
  if (!IsOneComponent(n)) return std::make_error_code(std::errc::invalid_argument);
  int fd = OpenOrMakeFolder(impl_->fd.Get(), n);
  if (fd < 0) return LastError();
  child.impl_->fd = posix::UniqueFd(fd);
  return {};
}

struct ConfinedFile::Impl {
  int dirfd = -1;  // the folder's descriptor, owned by the ConfinedFolder
  std::string name;
  std::string temp;  // the file being written, when not `name` itself
  bool created = false;  // `name` was made by Create and is removed unless committed
  posix::UniqueFd fd;

  void Drop() {
    fd.Reset();
    if (!temp.empty()) unlinkat(dirfd, temp.c_str(), 0);
    if (created) unlinkat(dirfd, name.c_str(), 0);  // partly written
    temp.clear();
    created = false;
  }
};

ConfinedFile::ConfinedFile() : impl_(std::make_unique<Impl>()) {}
ConfinedFile::~ConfinedFile() { impl_->Drop(); }

std::error_code ConfinedFile::Create(const ConfinedFolder& folder, std::u16string_view name) {
  Impl& m = *impl_;
  m.Drop();
  m.dirfd = folder.impl_->fd.Get();
  m.name = ToUtf8(name);
  if (!IsOneComponent(m.name)) return std::make_error_code(std::errc::invalid_argument);
  constexpr int kNewFile = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
  int fd = OpenBeneath(m.dirfd, m.name, kNewFile, 0666);
  if (fd >= 0) {
    m.fd = posix::UniqueFd(fd);
    m.created = true;
    return {};
  }
  if (errno != EEXIST && errno != ELOOP) return LastError();  // taken (a link there may say ELOOP)
  static std::minstd_rand rng{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = ".kx-unpack-" + std::to_string(rng());
    fd = OpenBeneath(m.dirfd, temp, kNewFile, 0666);
    if (fd >= 0) {
      m.fd = posix::UniqueFd(fd);
      m.temp = std::move(temp);
      return {};
    }
    if (errno != EEXIST) return LastError();
  }
  return std::make_error_code(std::errc::file_exists);
}

std::error_code ConfinedFile::Write(std::string_view bytes) {
  Impl& m = *impl_;
  while (!bytes.empty()) {
    ssize_t n = ::write(m.fd.Get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      auto ec = LastError();
      m.Drop();
      return ec;
    }
    bytes.remove_prefix(size_t(n));
  }
  return {};
}

std::error_code ConfinedFile::Commit(int64_t unixSeconds) {
  Impl& m = *impl_;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = time_t(unixSeconds);
  times[1].tv_nsec = 0;
  std::error_code ec;
  if (futimens(m.fd.Get(), times) != 0) ec = LastError();
  if (!ec && ::close(m.fd.Release()) != 0) ec = LastError();
  if (!ec && !m.temp.empty() && renameat(m.dirfd, m.temp.c_str(), m.dirfd, m.name.c_str()) != 0) ec = LastError();
  if (!ec) {
    m.temp.clear();
    m.created = false;
  }
  m.Drop();
  return ec;
}

}  // namespace kx::platform
