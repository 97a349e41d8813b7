// Open folders, relative opens and file reading on Linux.
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/path_at.h"

namespace kx::platform {

namespace posix {

// Sets `out` so that `openat(out.dirfd, out.name)` reaches `path` at any length. `out.name` points
// into `path`, so `path` must outlive `out`, and `out.holder` keeps the last opened base folder
// alive.
std::error_code Resolve(const std::string& path, PathAt& out) {
  out.dirfd = AT_FDCWD;
  out.name = path.c_str();
  out.holder.Reset();
  // A path shorter than PATH_MAX fits one call, so it is used as is against the working folder.
  if (path.size() < PATH_MAX) return {};
  size_t pos = 0;
  // An absolute long path gets "/" as its base, so the rest can be walked as relative steps.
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
    // A single component longer than the limit has no usable slash, so it cannot be split and the
    // walk gives up.
    if (cut == std::string::npos || cut <= pos) return std::make_error_code(std::errc::filename_too_long);
    std::string step = path.substr(pos, cut - pos);
    int fd = openat(out.dirfd, step.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    // The holder keeps only the newest step's descriptor, which the next step is opened against.
    out.holder = UniqueFd(fd);
    out.dirfd = fd;
    pos = cut + 1;
    while (pos < path.size() && path[pos] == '/') ++pos;
  }
  out.name = path.c_str() + pos;
  // A path ending in slashes leaves an empty name, and "." then names the last opened folder
  // itself.
  if (*out.name == 0) out.name = ".";
  return {};
}

}  // namespace posix

// ---------------------------------------------------------------- Folder

uint64_t Folder::NextSerial() {
  // Serials start at 1 and grow by one per successful open, so two folders opened apart get
  // different serials even on one device.
  static uint64_t serial = 0;
  return ++serial;
}

// Closes its own descriptor before taking over. `other` keeps its device and serial, but its
// handle becomes -1, so its Close does nothing.
Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    device_ = other.device_;
    serial_ = other.serial_;
    other.handle_ = -1;
  }
  return *this;
}

void Folder::Close() {
  if (handle_ >= 0) close(int(handle_));
  handle_ = -1;
}

std::error_code Folder::Open(const std::u16string& path) {
  Close();
  std::string p = Narrow(path);
  // An empty path fails here, before Resolve would treat it as a bare name.
  if (p.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  posix::PathAt at;
  if (auto ec = posix::Resolve(p, at)) return ec;
  // O_PATH gives a descriptor usable only as a base for relative calls and fstat, not for reading.
  int fd = openat(at.dirfd, at.name, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastError();
  struct stat st;
  // On failure the new descriptor is closed, and the folder stays closed from the Close above.
  if (fstat(fd, &st) != 0) {
    std::error_code ec = LastError();
    close(fd);
    return ec;
  }
  handle_ = fd;
  device_ = uint64_t(st.st_dev);
  serial_ = NextSerial();
  return {};
}

std::error_code Folder::OpenChild(std::u16string_view name, Folder& out) const {
  // Closing first means every failure below leaves `out` closed.
  out.Close();
  std::string n = Narrow(name);
  // `name` may hold several components; none of them may be a link.
  struct open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  // RESOLVE_NO_SYMLINKS refuses a link in any component of `name`, the last included.
  int fd = int(syscall(SYS_openat2, int(handle_), n.c_str(), &how, sizeof how));
  // Each component is opened with O_NOFOLLOW against the previous one. For "a/b", "a" opens from
  // this folder and is held in `at`, then "b" opens relative to it, and that descriptor becomes
  // the result.
  if (fd < 0 && errno == ENOSYS) {  // older kernels: component by component
    posix::UniqueFd at;
    int dirfd = int(handle_);
    size_t pos = 0;
    for (;;) {
      size_t end = n.find('/', pos);
      std::string part = n.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      fd = openat(dirfd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      // Breaking on failure keeps errno for LastError below; breaking on the last component leaves
      // its descriptor in `fd`.
      if (fd < 0 || end == std::string::npos) break;
      at = posix::UniqueFd(fd);
      dirfd = fd;
      pos = end + 1;
    }
  }
  if (fd < 0) return LastError();
  struct stat st;
  if (fstat(fd, &st) != 0) {
    std::error_code ec = LastError();
    close(fd);
    return ec;
  }
  out.handle_ = fd;
  out.device_ = uint64_t(st.st_dev);
  out.serial_ = NextSerial();
  return {};
}

// ---------------------------------------------------------------- stamps

std::error_code QueryStamp(const EntryLocation& at, FileStamp& out) {
  std::string name = Narrow(at.folder ? at.name : at.path);
  posix::PathAt where;
  if (at.folder) {
    where.dirfd = int(at.folder->handle_);
    where.name = name.c_str();
  } else if (auto ec = posix::Resolve(name, where)) {
    return ec;
  }
  struct statx st;
  // Without AT_SYMLINK_NOFOLLOW a link is followed, so a link to a regular file is stamped as that
  // file; AT_NO_AUTOMOUNT leaves automount points untriggered.
  if (statx(where.dirfd, where.name, AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME, &st) != 0)
    return LastError();
  if (S_ISDIR(st.stx_mode)) return std::make_error_code(std::errc::is_a_directory);
  if (!S_ISREG(st.stx_mode)) return std::make_error_code(std::errc::invalid_argument);
  // The major number fills the high 32 bits: major 8, minor 1 gives 0x0000000800000001.
  out.device = (uint64_t(st.stx_dev_major) << 32) | st.stx_dev_minor;
  out.inode = st.stx_ino;
  out.size = st.stx_size;
  // Nanoseconds since the epoch: 2 s and 500 ns give 2000000500.
  out.modifiedNs = int64_t(st.stx_mtime.tv_sec) * 1000000000 + st.stx_mtime.tv_nsec;
  return {};
}

// ---------------------------------------------------------------- InputFile

InputFile::InputFile() = default;
InputFile::~InputFile() { Close(); }

namespace {

// Reading for a list should not change what the list shows: no access-time update where
// the system allows it (only for the file's owner; others fall back silently).
int OpenForReading(int dirfd, const char* name, int extra) {
  // O_NONBLOCK so that opening a FIFO never waits.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | extra;
  // O_NOATIME is refused with EPERM unless the caller owns the file, so the retry drops only that
  // flag.
  int fd = openat(dirfd, name, flags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = openat(dirfd, name, flags);
  return fd;
}

}  // namespace

std::error_code InputFile::Open(const std::u16string& path) {
  return Open(EntryLocation{nullptr, {}, path});
}

// Only with both a folder and `knownRegular` is O_NOFOLLOW added and the type check skipped. An
// open by path follows links and always checks the type.
std::error_code InputFile::Open(const EntryLocation& at, bool knownRegular) {
  Close();
  std::string name = Narrow(at.folder ? at.name : at.path);
  posix::PathAt where;
  if (at.folder) {
    where.dirfd = int(at.folder->handle_);
    where.name = name.c_str();
  } else {
    // An empty path is refused here, before Resolve is asked to treat it as a bare name.
    if (name.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
    if (auto ec = posix::Resolve(name, where)) return ec;
  }
  // A regular file by the listing needs no type query: with O_NOFOLLOW and O_NONBLOCK an
  // entry swapped for a link or FIFO since cannot make the read block.
  int fd = OpenForReading(where.dirfd, where.name, knownRegular && at.folder ? O_NOFOLLOW : 0);
  if (fd < 0) return LastError();
  if (!(knownRegular && at.folder)) {
    struct stat st;
    std::error_code ec;
    if (fstat(fd, &st) != 0)
      ec = LastError();
    else if (S_ISDIR(st.st_mode))
      ec = std::make_error_code(std::errc::is_a_directory);
    else if (!S_ISREG(st.st_mode))
      ec = std::make_error_code(std::errc::invalid_argument);
    // A directory or non-regular file is closed again, so `fd_` stays -1 from the Close above.
    if (ec) {
      close(fd);
      return ec;
    }
  }
  fd_ = fd;
  return {};
}

// Asks the open descriptor each time, so the result reflects any growth since Open.
std::error_code InputFile::Size(uint64_t& out) const {
  struct stat st;
  if (fstat(fd_, &st) != 0) return LastError();
  out = uint64_t(st.st_size);
  return {};
}

// One successful read ends the call, so `got` may be less than `size`; 0 means end of file. Only
// EINTR is retried.
std::error_code InputFile::Read(void* buffer, size_t size, size_t& got) {
  got = 0;
  if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  for (;;) {
    ssize_t r = read(fd_, buffer, size);
    if (r >= 0) {
      got = size_t(r);
      return {};
    }
    if (errno != EINTR) return LastError();
  }
}

void InputFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

namespace {

std::error_code ReadAll(InputFile& f, std::string& out) {
  out.clear();
  uint64_t size = 0;
  // Reserves only for a known size from 1 byte up to just under 4 GiB; a failing Size merely skips
  // the reservation.
  if (!f.Size(size) && size > 0 && size < (uint64_t(1) << 32)) out.reserve(size_t(size));
  char buf[65536];
  for (;;) {
    size_t got;
    // On an error `out` keeps the bytes appended so far.
    if (auto ec = f.Read(buf, sizeof buf, got)) return ec;
    if (got == 0) return {};
    out.append(buf, got);
  }
}

}  // namespace

std::error_code ReadWholeFile(const std::u16string& path, std::string& out) {
  InputFile f;
  // `f` closes its descriptor when it leaves scope, on success and failure alike.
  if (auto ec = f.Open(path)) return ec;
  return ReadAll(f, out);
}

std::error_code ReadWholeFile(const EntryLocation& at, std::string& out) {
  InputFile f;
  if (auto ec = f.Open(at)) return ec;
  return ReadAll(f, out);
}

}  // namespace kx::platform
