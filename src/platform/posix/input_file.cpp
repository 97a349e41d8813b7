// Reading files on Linux.
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/input_file.h"
#include "platform/posix/path_at.h"
#include "platform/utf8.h"

namespace kx::platform {

// ---------------------------------------------------------------- InputFile

InputFile::InputFile() = default;
InputFile::~InputFile() { Close(); }

namespace {

// Reading for a list should not change what the list shows: no access-time update where
// the system allows it (only for the file's owner; others fall back silently).
int OpenForReading(int dirfd, const char* name, int extra) {
  // O_NONBLOCK so that opening a FIFO never waits.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | extra;
  int fd = openat(dirfd, name, flags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = openat(dirfd, name, flags);
  return fd;
}

}  // namespace

std::error_code InputFile::Open(const std::u16string& path) {
  return Open(EntryLocation{nullptr, {}, path});
}

std::error_code InputFile::Open(const EntryLocation& at, bool knownRegular) {
  Close();
  std::string name = ToUtf8(at.folder ? at.name : at.path);
  posix::PathAt where;
  if (at.folder) {
    where.dirfd = int(at.folder->handle_);
    where.name = name.c_str();
  } else {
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
    if (ec) {
      close(fd);
      return ec;
    }
  }
  handle_ = fd;
  return {};
}

std::error_code InputFile::Size(uint64_t& out) const {
  struct stat st;
  if (fstat(int(handle_), &st) != 0) return LastError();
  out = uint64_t(st.st_size);
  return {};
}

std::error_code InputFile::GetFacts(Facts& out) const {
  struct stat st;
  if (fstat(int(handle_), &st) != 0) return LastError();
  out.size = uint64_t(st.st_size);
  out.unixMode = uint32_t(st.st_mode);
  const int64_t secs = int64_t(st.st_mtim.tv_sec) + kUnixEpochInFileTimeSeconds;
  out.lastWriteTime = secs > 0 ? uint64_t(secs) * kFileTimeUnitsPerSecond + uint64_t(st.st_mtim.tv_nsec) / 100 : 0;
  return {};
}

std::error_code InputFile::Read(void* buffer, size_t size, size_t& got) {
  got = 0;
  if (handle_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  for (;;) {
    ssize_t r = read(int(handle_), buffer, size);
    if (r >= 0) {
      got = size_t(r);
      return {};
    }
    if (errno != EINTR) return LastError();
  }
}

std::error_code InputFile::ReadAt(uint64_t offset, void* buffer, size_t size, size_t& got) {
  got = 0;
  if (handle_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  if (offset > uint64_t(INT64_MAX)) return std::make_error_code(std::errc::invalid_argument);
  for (;;) {
    ssize_t r = pread(int(handle_), buffer, size, off_t(offset));
    if (r >= 0) {
      got = size_t(r);
      return {};
    }
    if (errno != EINTR) return LastError();
  }
}

void InputFile::Close() {
  if (handle_ >= 0) close(int(handle_));
  handle_ = -1;
}

}  // namespace kx::platform
