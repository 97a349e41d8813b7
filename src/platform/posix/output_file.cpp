// Saving files on Linux. The new content is built completely before the old file is touched:
// in a temporary file (unnamed where the file system allows), or in memory where no temporary
// file can be made. Commit then renames it over the target or, where a rename would change
// what the user sees (hard links) or the folder takes no new file, reserves its size in the
// target and writes it over the old content, cutting to length last. Paths of any length:
// everything is done relative to the target's folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "platform/environment.h"
#include "platform/error.h"
#include "platform/memory_content.h"
#include "platform/output_file.h"
#include "platform/posix/interrupt_cleanup.h"
#include "platform/posix/path_at.h"
#include "platform/posix/temp_file.h"
#include "platform/utf8.h"

namespace kx::platform {
namespace {

using posix::UniqueFd;

constexpr size_t kFlushSize = size_t(1) << 18;  // 256 KiB gathered per write
constexpr int kMaxLinks = 40;                   // links followed, as the kernel's lookup does

std::error_code WriteAt(int fd, std::string_view data, off_t at) {
  while (!data.empty()) {
    ssize_t w = pwrite(fd, data.data(), data.size(), at);
    if (w < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    data.remove_prefix(size_t(w));
    at += w;
  }
  return {};
}

std::error_code WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t w = write(fd, data.data(), data.size());
    if (w < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    data.remove_prefix(size_t(w));
  }
  return {};
}

// The folder part of a path with its separator ("" for a bare name).
std::string FolderPrefix(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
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

// The kernel's link protection (fs.protected_symlinks): in a sticky folder that everyone may
// write, a link is followed only by its owner, or when the folder's owner owns it. The setting
// unread counts as on, Debian's default.
bool KernelFollows(const struct stat& link, const struct stat& folder) {
  char on = '1';
  std::ifstream("/proc/sys/fs/protected_symlinks") >> on;
  if (on == '0') return true;
  if (link.st_uid == geteuid()) return true;
  if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return folder.st_uid == link.st_uid;
}

// Follows the symbolic links at the end of `path` (a relative link text counts from the
// link's own folder) to the name that holds the content. `exists` is false when that name
// is missing, as for a dangling link. With `judge`, each link is followed only where the
// kernel would follow it (else EACCES): for a dangling link, which no probe can reach.
std::error_code ResolveLinks(std::string& path, bool& exists, bool judge) {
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
    if (judge) {
      UniqueFd folder;
      struct stat fst;
      if (auto ec = OpenFolder(FolderPrefix(path), folder)) return ec;
      if (fstat(folder.Get(), &fst) != 0) return LastError();
      if (!KernelFollows(st, fst)) return std::make_error_code(std::errc::permission_denied);
    }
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

// What the kernel reaches at `path`, following links as it does for any open (link protection
// included): `found` false when nothing is there.
std::error_code Probe(const std::string& path, struct stat& st, bool& found) {
  posix::PathAt at;
  if (auto ec = posix::Resolve(path, at)) return ec;
  UniqueFd fd(openat(at.dirfd, at.name, O_PATH | O_CLOEXEC));
  found = fd.Get() >= 0;
  if (!found) return errno == ENOENT ? std::error_code() : LastError();
  return fstat(fd.Get(), &st) != 0 ? LastError() : std::error_code();
}

// A refusal of the folder itself, as opposed to a full disk or a broken medium.
bool FolderRefuses(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
         ec == std::errc::read_only_file_system;
}

}  // namespace

struct OutputFile::Impl {
  // Rename: a temporary file in the target's folder takes its place. Copy: built in a
  // temporary file without a name, then written over the target. Memory: built in memory,
  // then written over the target. Direct: into a device or FIFO.
  enum class Save { Rename, Copy, Memory, Direct };
  Save save = Save::Rename;
  bool open = false;
  UniqueFd folder;         // the target's folder
  UniqueFd target;         // the existing target, opened for writing
  UniqueFd out;            // the temporary file, or the device (Direct)
  std::string base, temp;  // the target's name and the temporary file's (when named), in `folder`
  posix::TempFileGuard guard;  // removes `temp` if the run is interrupted
  bool targetExists = false;
  struct stat targetStat {};
  uint64_t position = 0;  // of the next byte of `buffer` in the new content
  std::string buffer;
  MemoryContent memory;   // the new content (Memory)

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

  // The temporary file that takes the target's place, in its folder.
  std::error_code CreateReplacement() {
    std::error_code ec = posix::CreateUnnamedTemp(folder.Get(), out, true);
    if (ec == std::errc::operation_not_supported) {
      ec = posix::CreateNamedTemp(folder.Get(), base, temp, out);
      if (!ec) guard.Guard(folder.Get(), temp.c_str());
    }
    return ec ? ec : TakeOver();
  }

  // A temporary file without a name, for a copy into the target: in the target's folder, else
  // in the temporary folder. A named one is gone again at once.
  std::error_code CreateScratch() {
    auto inFolder = [this](int dir, const std::string& name) {
      std::error_code ec = posix::CreateUnnamedTemp(dir, out, false);
      if (ec != std::errc::operation_not_supported) return ec;
      std::string scratch;
      ec = posix::CreateNamedTemp(dir, name, scratch, out);
      if (!ec) unlinkat(dir, scratch.c_str(), 0);
      return ec;
    };
    std::error_code ec = inFolder(folder.Get(), base);
    if (ec && FolderRefuses(ec)) {
      UniqueFd tmp;
      if (!OpenFolder(ToUtf8(KnownFolderPath(KnownFolder::Temp)), tmp) && !inFolder(tmp.Get(), "kx-save")) return {};
    }
    return ec;
  }

  std::error_code Flush() {
    if (buffer.empty()) return {};
    std::error_code ec = save == Save::Memory ? memory.WriteAt(position, buffer) : WriteAll(out.Get(), buffer);
    position += buffer.size();
    buffer.clear();
    return ec;
  }

  // Writes the bytes [from, to) of the new content (`memory`, or the file `out`) into the
  // target at the same place.
  std::error_code CopyRange(off_t from, off_t to) {
    const int fd = target.Get();
    if (save == Save::Memory) return WriteAt(fd, std::string_view(memory.Bytes()).substr(size_t(from), size_t(to - from)), from);
    std::string chunk(size_t(1) << 18, '\0');
    for (off_t at = from; at < to;) {
      ssize_t n = pread(out.Get(), chunk.data(), size_t(std::min<off_t>(off_t(chunk.size()), to - at)), at);
      if (n < 0) {
        if (errno == EINTR) continue;
        return LastError();
      }
      if (n == 0) return std::make_error_code(std::errc::io_error);  // the content shrank under us
      if (auto ec = WriteAt(fd, std::string_view(chunk.data(), size_t(n)), at)) return ec;
      at += n;
    }
    return {};
  }

  // Replaces the target's content by the new one so that the old content stays whole until the
  // new one is certain to fit: its room is reserved first (a refusal leaves the file as it
  // was), then it is written over the old and cut to length last. A file system without
  // reservations gets the part past the old end first, taken back when it does not fit.
  std::error_code WriteOverTarget() {
    const int fd = target.Get();
    struct stat now, source;
    if (fstat(fd, &now) != 0) return LastError();
    off_t size = off_t(memory.Bytes().size());
    if (save == Save::Copy) {
      if (fstat(out.Get(), &source) != 0) return LastError();
      size = source.st_size;
    }
    off_t overwrite = size;
    if (size > 0 && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0) {
      if (errno != EOPNOTSUPP && errno != ENOSYS) return LastError();
      if (size > now.st_size) {
        if (auto ec = CopyRange(now.st_size, size)) {
          if (ftruncate(fd, now.st_size) != 0) {
            // The old content is whole still; only its length could not be restored.
          }
          return ec;
        }
        overwrite = now.st_size;
      }
    }
    if (auto ec = CopyRange(0, overwrite)) return ec;
    return ftruncate(fd, size) != 0 ? LastError() : std::error_code();
  }

  // Names an unnamed replacement, closes it (a late write error shows there) and renames it
  // over the target.
  std::error_code RenameOverTarget() {
    if (temp.empty()) {
      if (auto ec = posix::NameUnnamedTemp(out.Get(), folder.Get(), base, temp)) return ec;
      guard.Guard(folder.Get(), temp.c_str());
    }
    if (close(out.Release()) != 0) return LastError();
    if (renameat(folder.Get(), temp.c_str(), folder.Get(), base.c_str()) == 0) {
      temp.clear();
      guard.Release();
      return {};
    }
    if ((errno != EPERM && errno != EACCES) || target.Get() < 0) return LastError();
    // A sticky folder keeps another user's file from being replaced, though this user may
    // write it: the text is copied in.
    int fd = openat(folder.Get(), temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return LastError();
    out = UniqueFd(fd);
    save = Save::Copy;
    return {};
  }

  void Clear() {
    out.Reset();
    target.Reset();
    if (!temp.empty() && folder.Get() >= 0) unlinkat(folder.Get(), temp.c_str(), 0);
    guard.Release();  // after the file is gone: an interruption between removes it
    folder.Reset();
    temp.clear();
    base.clear();
    buffer.clear();
    memory.Clear();
    open = targetExists = false;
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
  // The kernel judges the links on the way (it refuses a protected one); the file written is
  // the one it reached.
  struct stat reached;
  bool found = false;
  std::error_code ec = Probe(file, reached, found);
  if (ec) return ec;
  if (found && S_ISDIR(reached.st_mode)) return std::make_error_code(std::errc::is_a_directory);
  if ((ec = ResolveLinks(file, m.targetExists, !found))) return ec;
  if (found != m.targetExists) return std::make_error_code(std::errc::no_such_file_or_directory);  // moved meanwhile
  if (m.targetExists) {
    // A file the process cannot open for writing is never replaced: the save fails as a plain
    // one would. O_NONBLOCK keeps a FIFO without a reader from blocking the open.
    posix::PathAt at;
    if ((ec = posix::Resolve(file, at))) return ec;
    int fd = openat(at.dirfd, at.name, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return errno == EISDIR ? std::make_error_code(std::errc::is_a_directory) : LastError();
    m.target = UniqueFd(fd);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (fstat(fd, &m.targetStat) != 0) return fail(LastError());
    if (m.targetStat.st_dev != reached.st_dev || m.targetStat.st_ino != reached.st_ino)
      return fail(std::make_error_code(std::errc::no_such_file_or_directory));  // replaced meanwhile
    // A device or FIFO is written into, never replaced nor truncated.
    if (!S_ISREG(m.targetStat.st_mode)) {
      if (use == Access::Random) return fail(std::make_error_code(std::errc::invalid_seek));
      m.save = Impl::Save::Direct;
      m.out = std::move(m.target);
      m.open = true;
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
    ec = m.CreateScratch();
  } else {
    ec = m.CreateReplacement();
    // A folder the user may not write in still lets a plain save write a file the user may
    // write: the text is copied in.
    if (ec && m.targetExists && FolderRefuses(ec)) {
      if (!m.temp.empty()) unlinkat(m.folder.Get(), m.temp.c_str(), 0);
      m.temp.clear();
      m.guard.Release();
      m.out.Reset();
      m.save = Impl::Save::Copy;
      ec = m.CreateScratch();
    }
  }
  // No temporary file anywhere: the new content is gathered in memory.
  if (ec && m.save == Impl::Save::Copy) {
    m.save = Impl::Save::Memory;
    ec.clear();
  }
  if (ec) return fail(ec);
  m.open = true;
  return {};
}

std::error_code OutputFile::Write(std::string_view data) {
  Impl& m = *impl_;
  if (!m.open) return std::make_error_code(std::errc::bad_file_descriptor);
  m.buffer.append(data);
  return m.buffer.size() < kFlushSize ? std::error_code() : m.Flush();
}

std::error_code OutputFile::Seek(uint64_t offset) {
  Impl& m = *impl_;
  if (!m.open) return std::make_error_code(std::errc::bad_file_descriptor);
  if (m.save == Impl::Save::Direct || offset > uint64_t(INT64_MAX)) return std::make_error_code(std::errc::invalid_seek);
  if (auto ec = m.Flush()) return ec;
  if (m.save != Impl::Save::Memory && lseek(m.out.Get(), off_t(offset), SEEK_SET) < 0) return LastError();
  m.position = offset;
  return {};
}

uint64_t OutputFile::Tell() const { return impl_->position + impl_->buffer.size(); }

std::error_code OutputFile::Commit() {
  Impl& m = *impl_;
  if (!m.open) return std::make_error_code(std::errc::bad_file_descriptor);
  std::error_code ec = m.Flush();
  if (!ec && m.save == Impl::Save::Rename) ec = m.RenameOverTarget();
  if (!ec && (m.save == Impl::Save::Copy || m.save == Impl::Save::Memory)) {
    ec = m.WriteOverTarget();
    if (close(m.target.Release()) != 0 && !ec) ec = LastError();
  }
  if (m.save == Impl::Save::Direct && close(m.out.Release()) != 0 && !ec) ec = LastError();
  m.Clear();  // removes the temporary file when it was not renamed
  return ec;
}

void OutputFile::Abandon() { impl_->Clear(); }

}  // namespace kx::platform
