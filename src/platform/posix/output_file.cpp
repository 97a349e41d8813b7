// Saving files on Linux. The new content goes to a temporary file first, so that a failed save
// leaves the old file as it was; Commit then renames it over the target or, where a rename
// would change what the user sees (hard links) or the folder takes no new file, copies it in.
// Paths of any length: everything is done relative to the target's folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/environment.h"
#include "platform/error.h"
#include "platform/output_file.h"
#include "platform/posix/path_at.h"
#include "platform/utf8.h"

namespace kx::platform {
namespace {

using posix::UniqueFd;

constexpr size_t kFlushSize = size_t(1) << 18;  // 256 KiB gathered per write
constexpr int kMaxLinks = 40;                   // links followed, as the kernel's lookup does
constexpr size_t kMaxTempBase = 128;            // bytes of the name kept in the temporary name

std::error_code WriteAll(int fd, std::string_view data) {
  size_t off = 0;
  while (off < data.size()) {
    ssize_t w = write(fd, data.data() + off, data.size() - off);
    if (w < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    off += size_t(w);
  }
  return {};
}

// The folder part of a path with its separator ("" for a bare name).
std::string FolderPrefix(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows the symbolic links at the end of `path` (a relative link text counts from the
// link's own folder) to the name that holds the content. `exists` is false when that name
// is missing, as for a dangling link.
std::error_code ResolveLinks(std::string& path, bool& exists) {
  std::string text;
  for (int followed = 0;; ++followed) {
    posix::PathAt at;
    if (auto ec = posix::Resolve(path, at)) return ec;
    struct stat st;
    if (fstatat(at.dirfd, at.name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return LastError();
      exists = false;
      return {};
    }
    if (!S_ISLNK(st.st_mode)) {
      exists = true;
      return {};
    }
    if (followed == kMaxLinks) return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    for (size_t cap = 256;; cap *= 2) {
      text.resize(cap);
      ssize_t n = readlinkat(at.dirfd, at.name, text.data(), cap);
      if (n < 0) return LastError();
      if (size_t(n) < cap) {
        text.resize(size_t(n));
        break;
      }
    }
    path = !text.empty() && text[0] == '/' ? text : FolderPrefix(path) + text;
  }
}

// Opens a folder (any path length) as the base of later calls.
std::error_code OpenFolder(const std::string& path, UniqueFd& out) {
  static const std::string kHere = ".";
  posix::PathAt at;  // refers to the text it resolves
  if (auto ec = posix::Resolve(path.empty() ? kHere : path, at)) return ec;
  int fd = openat(at.dirfd, at.name, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastError();
  out = UniqueFd(fd);
  return {};
}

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

// Creates a new file "<.base>.XXXXXX" in `folder`, readable and writable by its owner alone
// until it takes over the target's bits.
std::error_code CreateTempIn(int folder, const std::string& base, std::string& name, UniqueFd& out) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name.assign(1, '.').append(base, 0, kMaxTempBase).append(1, '.').append(RandomSuffix());
    int fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      out = UniqueFd(fd);
      return {};
    }
    if (errno != EEXIST) break;
  }
  std::error_code ec = LastError();
  name.clear();
  return ec;
}

// A refusal of the folder itself, as opposed to a full disk or a broken medium.
bool FolderRefuses(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
         ec == std::errc::read_only_file_system;
}

}  // namespace

struct OutputFile::Impl {
  enum class Save { Rename, Copy, Direct };
  Save save = Save::Rename;
  UniqueFd folder;         // the target's folder
  UniqueFd target;         // the existing target, opened for writing (Copy, Direct)
  UniqueFd out;            // where the text goes: the temporary file, or the target (Direct)
  std::string base, temp;  // the target's name and the temporary file's (Rename), in `folder`
  bool truncatePending = false;  // Direct into a regular file: the old content goes with the first write
  bool targetExists = false;
  struct stat targetStat {};
  uint64_t position = 0;  // of the next byte of `buffer` in the new content
  std::string buffer;

  // Gives the temporary file the old file's owner, group and permission bits (a new file gets
  // the default ones). Owner and group go first: changing them clears set-id bits. What the
  // process may not set (EPERM; EINVAL for an id outside its user namespace) stays its own.
  std::error_code TakeOver() {
    const int fd = out.Get();
    mode_t mode;
    if (targetExists) {
      const struct stat& st = targetStat;
      if (fchown(fd, st.st_uid, st.st_gid) != 0) {
        if (errno != EPERM && errno != EINVAL) return LastError();
        if (fchown(fd, uid_t(-1), st.st_gid) != 0 && errno != EPERM && errno != EINVAL) return LastError();
      }
      mode = st.st_mode & 07777;
    } else {
      mode_t um = umask(0);
      umask(um);
      mode = 0666 & ~um;
    }
    return fchmod(fd, mode) != 0 ? LastError() : std::error_code();
  }

  // A temporary file without a name, for a copy into the target: in the target's folder, else
  // in the temporary folder. Nothing is left behind, whatever happens.
  std::error_code CreateUnnamedTemp() {
    std::error_code ec = CreateTempIn(folder.Get(), base, temp, out);
    if (ec && FolderRefuses(ec)) {
      UniqueFd tmp;
      if (!OpenFolder(ToUtf8(KnownFolderPath(KnownFolder::Temp)), tmp)) {
        int fd = openat(tmp.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
          out = UniqueFd(fd);
          return {};
        }
        if (!CreateTempIn(tmp.Get(), "kx-save", temp, out)) {
          unlinkat(tmp.Get(), temp.c_str(), 0);
          temp.clear();
          return {};
        }
      }
    }
    if (!ec) {
      unlinkat(folder.Get(), temp.c_str(), 0);
      temp.clear();
    }
    return ec;
  }

  std::error_code Flush() {
    if (buffer.empty()) return {};
    if (truncatePending) {
      truncatePending = false;
      if (ftruncate(out.Get(), 0) != 0) return LastError();
    }
    std::error_code ec = WriteAll(out.Get(), buffer);
    position += buffer.size();
    buffer.clear();
    return ec;
  }

  // Copies the finished temporary file into the target, replacing its content.
  std::error_code CopyIntoTarget() {
    if (ftruncate(target.Get(), 0) != 0) return LastError();
    std::string chunk(size_t(1) << 18, '\0');
    for (off_t at = 0;;) {
      ssize_t n = pread(out.Get(), chunk.data(), chunk.size(), at);
      if (n < 0) {
        if (errno == EINTR) continue;
        return LastError();
      }
      if (n == 0) return {};
      if (auto ec = WriteAll(target.Get(), std::string_view(chunk.data(), size_t(n)))) return ec;
      at += n;
    }
  }

  void Clear() {
    out.Reset();
    target.Reset();
    if (!temp.empty() && folder.Get() >= 0) unlinkat(folder.Get(), temp.c_str(), 0);
    folder.Reset();
    temp.clear();
    base.clear();
    buffer.clear();
    truncatePending = targetExists = false;
    position = 0;
    save = Save::Rename;
  }
};

OutputFile::OutputFile() : impl_(std::make_unique<Impl>()) {}
OutputFile::~OutputFile() { Abandon(); }

std::error_code OutputFile::Open(const std::u16string& path, Access use) {
  Abandon();
  Impl& m = *impl_;
  std::string file = ToUtf8(path);
  if (file.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  const auto fail = [&m](std::error_code why) {
    m.Clear();
    return why;
  };
  std::error_code ec = ResolveLinks(file, m.targetExists);
  if (ec) return ec;
  if (m.targetExists) {
    // A file the process cannot open for writing is never replaced: the save fails as a plain
    // one would. O_NONBLOCK keeps a FIFO without a reader from blocking the open.
    posix::PathAt at;
    if ((ec = posix::Resolve(file, at))) return ec;
    int fd = openat(at.dirfd, at.name, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno == EISDIR ? std::make_error_code(std::errc::is_a_directory) : LastError();
    m.target = UniqueFd(fd);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (fstat(fd, &m.targetStat) != 0) return fail(LastError());
    if (S_ISDIR(m.targetStat.st_mode)) return fail(std::make_error_code(std::errc::is_a_directory));
    // A device or FIFO is written into, never replaced nor truncated.
    if (!S_ISREG(m.targetStat.st_mode)) {
      if (use == Access::Random) return fail(std::make_error_code(std::errc::invalid_seek));
      m.save = Impl::Save::Direct;
      m.out = std::move(m.target);
      return {};
    }
  }
  const std::string folder = FolderPrefix(file);
  m.base = file.substr(folder.size());
  if (m.base.empty()) return fail(std::make_error_code(std::errc::is_a_directory));  // "name/"
  if ((ec = OpenFolder(folder, m.folder))) return fail(ec);

  // Replacing a file of several names would split them: its other names must see the text,
  // which is therefore copied in.
  if (m.targetExists && m.targetStat.st_nlink > 1) {
    m.save = Impl::Save::Copy;
    ec = m.CreateUnnamedTemp();
  } else {
    ec = CreateTempIn(m.folder.Get(), m.base, m.temp, m.out);
    if (!ec) ec = m.TakeOver();
    // A folder the user may not write in still lets a plain save write a file the user may
    // write: the text is copied in.
    if (ec && m.targetExists && FolderRefuses(ec)) {
      if (!m.temp.empty()) unlinkat(m.folder.Get(), m.temp.c_str(), 0);
      m.temp.clear();
      m.out.Reset();
      m.save = Impl::Save::Copy;
      ec = m.CreateUnnamedTemp();
    }
  }
  // No temporary file anywhere: a stream still goes straight into the file, as a plain save
  // would; what goes back over its text needs the old content whole until the end.
  if (ec && m.save == Impl::Save::Copy && use == Access::Stream) {
    m.save = Impl::Save::Direct;
    m.out = std::move(m.target);
    m.truncatePending = true;
    return {};
  }
  return ec ? fail(ec) : ec;
}

std::error_code OutputFile::Write(std::string_view data) {
  Impl& m = *impl_;
  if (m.out.Get() < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  m.buffer.append(data);
  return m.buffer.size() < kFlushSize ? std::error_code() : m.Flush();
}

std::error_code OutputFile::Seek(uint64_t offset) {
  Impl& m = *impl_;
  if (m.out.Get() < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  if (m.save == Impl::Save::Direct || offset > uint64_t(INT64_MAX)) return std::make_error_code(std::errc::invalid_seek);
  if (auto ec = m.Flush()) return ec;
  if (lseek(m.out.Get(), off_t(offset), SEEK_SET) < 0) return LastError();
  m.position = offset;
  return {};
}

uint64_t OutputFile::Tell() const { return impl_->position + impl_->buffer.size(); }

std::error_code OutputFile::Commit() {
  Impl& m = *impl_;
  if (m.out.Get() < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  std::error_code ec = m.Flush();
  if (!ec && m.save == Impl::Save::Rename) {
    if (close(m.out.Release()) != 0) {
      ec = LastError();
    } else if (renameat(m.folder.Get(), m.temp.c_str(), m.folder.Get(), m.base.c_str()) == 0) {
      m.temp.clear();
    } else if ((errno == EPERM || errno == EACCES) && m.target.Get() >= 0) {
      // A sticky folder keeps another user's file from being replaced, though this user may
      // write it: the text is copied in.
      int fd = openat(m.folder.Get(), m.temp.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) ec = LastError();
      m.out = UniqueFd(fd);
      m.save = Impl::Save::Copy;
    } else {
      ec = LastError();
    }
  }
  if (!ec && m.save == Impl::Save::Copy) {
    ec = m.CopyIntoTarget();
    if (close(m.target.Release()) != 0 && !ec) ec = LastError();
  }
  if (m.save == Impl::Save::Direct && close(m.out.Release()) != 0 && !ec) ec = LastError();
  m.Clear();  // removes the temporary file when it was not renamed
  return ec;
}

void OutputFile::Abandon() { impl_->Clear(); }

}  // namespace kx::platform
