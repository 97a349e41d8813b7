// Copying, moving and removing files and folders on Linux.
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/error.h"
#include "platform/file_operations.h"
#include "platform/posix/path_at.h"
#include "platform/utf8.h"

namespace kx::platform {
namespace {

std::error_code Errc(std::errc e) { return std::make_error_code(e); }

std::error_code ErrnoCode(int e) {
  errno = e;
  return LastError();
}

// A path split for the *at calls; `at.name` points into `path`, so it stays put.
struct Location {
  std::string path;
  posix::PathAt at;
  Location() = default;
  Location(const Location&) = delete;
  Location& operator=(const Location&) = delete;
  int dir() const { return at.dirfd; }
  const char* name() const { return at.name; }
};

std::error_code Split(const std::u16string& path, Location& out) {
  out.path = ToUtf8(path);
  if (out.path.empty()) return Errc(std::errc::no_such_file_or_directory);
  return posix::Resolve(out.path, out.at);
}

std::error_code WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t w = write(fd, data, size);
    if (w < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    data += w;
    size -= size_t(w);
  }
  return {};
}

// Copies `in` from its offset to its end into `out` at its offset. The kernel copies where it
// can (copy_file_range: reflinks, server-side copies; sendfile across file systems), reading
// and writing here where it cannot. All three advance the same file offsets, so a later way
// goes on where an earlier one stopped.
std::error_code CopyData(int in, int out) {
  enum class Way { Range, Sendfile, ReadWrite } way = Way::Range;
  constexpr size_t kChunk = size_t(1) << 30;
  std::vector<char> buffer;
  bool first = true;
  for (;;) {
    ssize_t n;
    if (way == Way::Range) {
      n = copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        way = Way::Sendfile;
        continue;
      }
      // Pseudo-files (procfs, sysfs) claim to be empty to it: read them to learn the truth.
      if (n == 0 && first) {
        way = Way::ReadWrite;
        continue;
      }
    } else if (way == Way::Sendfile) {
      n = sendfile(out, in, nullptr, kChunk);
      if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
        way = Way::ReadWrite;
        continue;
      }
    } else {
      if (buffer.empty()) buffer.resize(size_t(1) << 17);
      n = read(in, buffer.data(), buffer.size());
      if (n > 0)
        if (auto ec = WriteAll(out, buffer.data(), size_t(n))) return ec;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (n == 0) return {};
    first = false;
  }
}

// Copies the regular file `from` to `to`. `exclusive`: `to` must not exist yet. `forMove`:
// the copy replaces `from` (which must not be a link), so it also takes its owner, group and
// access time as far as the process may set them.
std::error_code CopyRegular(const Location& from, const Location& to, bool exclusive, bool forMove) {
  // O_NONBLOCK: a FIFO must not make the open wait; it is refused below.
  posix::UniqueFd in(
      openat(from.dir(), from.name(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (forMove ? O_NOFOLLOW : 0)));
  if (in.Get() < 0) return LastError();
  struct stat st;
  if (fstat(in.Get(), &st) != 0) return LastError();
  if (S_ISDIR(st.st_mode)) return Errc(std::errc::is_a_directory);
  if (!S_ISREG(st.st_mode)) return Errc(std::errc::invalid_argument);

  // Only now, with the source open, may an existing target be touched. A new file is
  // private until it is complete; its final bits come last.
  const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  bool created = true;
  posix::UniqueFd out(openat(to.dir(), to.name(), flags | O_CREAT | O_EXCL, 0600));
  if (out.Get() < 0 && errno == EEXIST && !exclusive) {
    created = false;
    out = posix::UniqueFd(openat(to.dir(), to.name(), flags));
  }
  if (out.Get() < 0) return LastError();

  std::error_code ec;
  struct stat ost;
  if (fstat(out.Get(), &ost) != 0) {
    ec = LastError();
  } else if (!S_ISREG(ost.st_mode)) {
    ec = Errc(std::errc::invalid_argument);  // a device or FIFO: nothing to copy into
  } else if (ost.st_dev == st.st_dev && ost.st_ino == st.st_ino) {
    ec = Errc(std::errc::invalid_argument);  // truncating it would lose the source
  } else if (!created && ftruncate(out.Get(), 0) != 0) {
    ec = LastError();
  } else {
    ec = CopyData(in.Get(), out.Get());
  }
  // Only root may give a file away (EPERM otherwise; EINVAL for an id outside the user
  // namespace), and only the owner may set bits and times: an existing file of someone else
  // keeps its own. On the file it created every other step must work.
  if (!ec && forMove && fchown(out.Get(), st.st_uid, st.st_gid) != 0 && errno != EPERM && errno != EINVAL)
    ec = LastError();
  if (!ec && fchmod(out.Get(), st.st_mode & 0777) != 0 && !(errno == EPERM && !created)) ec = LastError();
  if (!ec) {
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (!forMove) times[0].tv_nsec = UTIME_OMIT;
    if (futimens(out.Get(), times) != 0 && !(errno == EPERM && !created)) ec = LastError();
  }
  // Write errors of network file systems may show only at closing.
  if (close(out.Release()) != 0 && !ec) ec = LastError();
  if (ec && created) unlinkat(to.dir(), to.name(), 0);
  return ec;
}

}  // namespace

std::error_code CopyFile(const std::u16string& from, const std::u16string& to, bool failIfExists) {
  Location f, t;
  if (auto ec = Split(from, f)) return ec;
  if (auto ec = Split(to, t)) return ec;
  return CopyRegular(f, t, failIfExists, false);
}

std::error_code MoveFile(const std::u16string& from, const std::u16string& to) {
  Location f, t;
  if (auto ec = Split(from, f)) return ec;
  if (auto ec = Split(to, t)) return ec;
  if (renameat2(f.dir(), f.name(), t.dir(), t.name(), RENAME_NOREPLACE) == 0) return {};
  int why = errno;
  if (why == EINVAL || why == ENOSYS) {
    // A file system (or kernel) that takes no RENAME_NOREPLACE: look, then rename. The gap
    // between the two is the best it allows.
    struct stat st;
    if (fstatat(t.dir(), t.name(), &st, AT_SYMLINK_NOFOLLOW) == 0) return Errc(std::errc::file_exists);
    if (errno != ENOENT) return LastError();
    if (renameat(f.dir(), f.name(), t.dir(), t.name()) == 0) return {};
    why = errno;
  }
  if (why != EXDEV) return ErrnoCode(why);

  // Another file system: a regular file is copied, then the source removed. A folder would
  // need a tree copy that cannot be undone halfway; links and devices have no content to copy.
  struct stat st;
  if (fstatat(f.dir(), f.name(), &st, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
  if (!S_ISREG(st.st_mode)) return Errc(std::errc::cross_device_link);
  if (auto ec = CopyRegular(f, t, true, true)) return ec;
  if (unlinkat(f.dir(), f.name(), 0) != 0) {
    std::error_code ec = LastError();
    unlinkat(t.dir(), t.name(), 0);  // one file, not two
    return ec;
  }
  return {};
}

std::error_code RemoveFile(const std::u16string& path) {
  Location p;
  if (auto ec = Split(path, p)) return ec;
  return unlinkat(p.dir(), p.name(), 0) == 0 ? std::error_code() : LastError();
}

std::error_code CreateDirectory(const std::u16string& path) {
  Location p;
  if (auto ec = Split(path, p)) return ec;
  return mkdirat(p.dir(), p.name(), 0777) == 0 ? std::error_code() : LastError();
}

std::error_code RemoveDirectory(const std::u16string& path) {
  Location p;
  if (auto ec = Split(path, p)) return ec;
  return unlinkat(p.dir(), p.name(), AT_REMOVEDIR) == 0 ? std::error_code() : LastError();
}

std::error_code SetCurrentDirectory(const std::u16string& path) {
  Location p;
  if (auto ec = Split(path, p)) return ec;
  if (p.dir() == AT_FDCWD) return chdir(p.name()) == 0 ? std::error_code() : LastError();
  posix::UniqueFd fd(openat(p.dir(), p.name(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() < 0 || fchdir(fd.Get()) != 0) return LastError();
  return {};
}

}  // namespace kx::platform
