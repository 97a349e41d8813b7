// The file system on Linux: find data, open folders, entry queries and paths.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/date_time.h"
#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/utf8.h"
#include "platform/posix/find_data.h"
#include "platform/posix/path_at.h"

namespace kx::platform {
namespace {


// Times before the FILETIME epoch clamp to 0; nanoseconds drop to 100-nanosecond steps, so 250 ns
// adds 2 units and 99 ns adds none.
uint64_t ToFileTime(int64_t sec, uint32_t nsec) {
  if (sec < -kUnixEpochInFileTimeSeconds) return 0;
  return uint64_t(sec + kUnixEpochInFileTimeSeconds) * kFileTimeUnitsPerSecond + nsec / 100;
}

std::string NarrowPath(const std::u16string& p) { return ToUtf8(p); }

// Fills everything but the name from a statx result (of the entry itself, not following
// links) and, for links, whether the target is a directory.
void FillFromStatx(const struct statx& st, bool hidden, bool targetIsDir, TFindData& d) {
  uint32_t a = 0;
  mode_t m = st.stx_mode;
  bool directory = false;
  // A link's directory flag comes from its target (via targetIsDir), never from the link's own
  // mode.
  if (S_ISLNK(m)) {
    a |= kAttrReparsePoint;
    if (targetIsDir) a |= kAttrDirectory;
  } else if (S_ISDIR(m)) {
    a |= kAttrDirectory;
    directory = true;
  } else if (S_ISREG(m)) {
    // Regular files carry the archive bit unless the file system marks them nodump.
    if (!(st.stx_attributes & STATX_ATTR_NODUMP)) a |= kAttrArchive;
  } else {
    // Devices, FIFOs and sockets all count as system entries.
    a |= kAttrSystem;
  }
  if (hidden) a |= kAttrHidden;
  // Read-only is judged only by the owner's write bit, not by the process's actual access.
  if (!(m & S_IWUSR)) a |= kAttrReadOnly;
  // The attribute counts only where the mask says the file system reports compression at all.
  if ((st.stx_attributes_mask & STATX_ATTR_COMPRESSED) && (st.stx_attributes & STATX_ATTR_COMPRESSED))
    a |= kAttrCompressed;
  d.Attributes = a;
  d.LastWriteTime = ToFileTime(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
  d.LastAccessTime = ToFileTime(st.stx_atime.tv_sec, st.stx_atime.tv_nsec);
  // File systems that report no birth time give a creation time of 0.
  d.CreationTime = (st.stx_mask & STATX_BTIME) ? ToFileTime(st.stx_btime.tv_sec, st.stx_btime.tv_nsec) : 0;
  // A folder's size is 0, as find data gives it: the file system's block count of a
  // folder is not a size anybody asked for.
  uint64_t size = directory ? 0 : st.stx_size;
  // A 5 GiB file (0x140000000) splits into SizeHigh 1 and SizeLow 0x40000000.
  d.SizeHigh = uint32_t(size >> 32);
  d.SizeLow = uint32_t(size & 0xFFFFFFFFu);
  d.ShortName.clear();
}

bool TargetIsDirectory(int dirfd, const char* name) {
  struct stat st;
  // Flags 0 follow the link, so a broken or unreadable target counts as not a directory.
  return fstatat(dirfd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// The last component of a path (for the hidden rule).
const char* BaseName(const std::string& p) {
  size_t k = p.find_last_of('/');
  // With a trailing slash the name is empty, so its first character is the terminator and the
  // entry is not hidden.
  return k == std::string::npos ? p.c_str() : p.c_str() + k + 1;
}

// stat of a path of any length, following links.
bool StatPath(const std::u16string& path, struct stat& st) {
  std::string p = NarrowPath(path);
  posix::PathAt at;
  // An empty path or any Resolve failure gives false without querying.
  return !p.empty() && !posix::Resolve(p, at) && fstatat(at.dirfd, at.name, &st, 0) == 0;
}

}  // namespace

bool posix::StatxEntry(int dirfd, const char* name, TFindData& d) {
  struct statx st;
  // AT_NO_AUTOMOUNT keeps the query from mounting an automount point; the second query through the
  // link runs only for links.
  if (statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
    return false;
  bool hidden = name[0] == '.';
  bool targetDir = S_ISLNK(st.stx_mode) && TargetIsDirectory(dirfd, name);
  FillFromStatx(st, hidden, targetDir, d);
  return true;
}

// ---------------------------------------------------------------- entry queries

std::error_code FindEntry(const std::u16string& path, TFindData& out) {
  std::string p = NarrowPath(path);
  if (p.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  posix::PathAt at;
  if (auto ec = posix::Resolve(p, at)) return ec;
  struct statx st;
  if (statx(at.dirfd, at.name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
    return LastError();
  bool targetDir = S_ISLNK(st.stx_mode) && TargetIsDirectory(at.dirfd, at.name);
  FillFromStatx(st, BaseName(p)[0] == '.', targetDir, out);
  size_t k = path.find_last_of(u'/');
  // Name is the last component of the caller's UTF-16 path; "/" stays "/", and "a/b/" yields an
  // empty name.
  out.Name = (k == std::u16string::npos || path.size() == 1) ? path : path.substr(k + 1);
  return {};
}

uint32_t GetAttributes(const std::u16string& path) {
  TFindData d;
  // Any failure, missing entry included, gives kInvalidAttributes rather than an error code.
  return FindEntry(path, d) ? kInvalidAttributes : d.Attributes;
}

bool DirectoryExists(const std::u16string& path) {
  struct stat st;
  return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool FileExists(const std::u16string& path) {
  struct stat st;
  // Links are followed: a broken link is neither, and devices or FIFOs count as files.
  return StatPath(path, st) && !S_ISDIR(st.st_mode);
}

const PathStyle& NativePathStyle() { return kPosixPathStyle; }

std::u16string CurrentDirectory() {
  std::string buf(4096, '\0');
  // getcwd fails with ERANGE only when the buffer is short, so it doubles; any other failure (a
  // removed current folder) falls back to "/".
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return u"/";
    buf.resize(buf.size() * 2);
  }
  // Cuts the buffer back to the terminator getcwd wrote.
  buf.resize(strlen(buf.c_str()));
  return FromUtf8(buf);
}

std::u16string FullPath(const std::u16string& path) {
  if (path.empty()) return {};  // nothing names no folder (not the current one)
  // Relative paths are taken below the current folder before the components are folded.
  std::u16string p = (!path.empty() && path[0] == u'/') ? path : CurrentDirectory() + u"/" + path;
  // Resolve ".", ".." and repeated separators textually.
  std::vector<std::u16string_view> parts;
  std::u16string_view v(p);
  size_t i = 0;
  while (i < v.size()) {
    size_t j = v.find(u'/', i);
    if (j == std::u16string_view::npos) j = v.size();
    std::u16string_view c = v.substr(i, j - i);
    if (c.empty() || c == u".") {
    } else if (c == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(c);
    }
    i = j + 1;
  }
  std::u16string out;
  for (auto c : parts) {
    out += u'/';
    out += c;
  }
  // A path whose components all cancel or vanish yields "/".
  return out.empty() ? u"/" : out;
}

// ---------------------------------------------------------------- Folder

void Folder::Close() {
  // handle_ of -1 marks a closed folder, so closing twice does nothing.
  if (handle_ >= 0) close(int(handle_));
  handle_ = -1;
}

std::error_code Folder::Duplicate(Folder& out) const {
  out.Close();
  // The duplicate keeps the original's device and serial, unlike Open, which draws a new serial.
  int fd = fcntl(int(handle_), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return LastError();
  out.handle_ = fd;
  out.device_ = device_;
  out.serial_ = serial_;
  return {};
}

std::error_code Folder::Open(const std::u16string& path) {
  Close();
  std::string p = ToUtf8(path);
  if (p.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  posix::PathAt at;
  if (auto ec = posix::Resolve(p, at)) return ec;
  // O_PATH gives a descriptor for *at calls and queries without needing read permission on the
  // folder.
  int fd = openat(at.dirfd, at.name, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastError();
  uint64_t ino;
  if (auto ec = posix::IdentityOfOpened(fd, device_, ino)) return ec;
  handle_ = fd;
  serial_ = NextSerial();
  return {};
}

std::error_code Folder::OpenChild(std::u16string_view name, Folder& out) const {
  out.Close();
  std::string n = ToUtf8(name);
  // `name` may hold several components; none of them may be a link.
  struct open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  // The open fails if any component of the possibly multi-part name is a link.
  how.resolve = RESOLVE_NO_SYMLINKS;
  int fd = int(syscall(SYS_openat2, int(handle_), n.c_str(), &how, sizeof how));
  if (fd < 0 && errno == ENOSYS) {  // older kernels: component by component
    posix::UniqueFd at;
    int dirfd = int(handle_);
    size_t pos = 0;
    for (;;) {
      size_t end = n.find('/', pos);
      // An empty component, as in "a//b", makes openat fail rather than being skipped.
      std::string part = n.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      fd = openat(dirfd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0 || end == std::string::npos) break;
      // Holds the intermediate descriptor so dirfd stays open for the next component; the last
      // descriptor is not held here and becomes the result.
      at = posix::UniqueFd(fd);
      dirfd = fd;
      pos = end + 1;
    }
  }
  if (fd < 0) return LastError();
  uint64_t ino;
  if (auto ec = posix::IdentityOfOpened(fd, out.device_, ino)) return ec;
  out.handle_ = fd;
  out.serial_ = NextSerial();
  return {};
}

// ---------------------------------------------------------------- stamps

std::error_code QueryStamp(const EntryLocation& at, FileStamp& out) {
  // With a folder the name is taken relative to its descriptor; otherwise the whole path is
  // resolved.
  std::string name = ToUtf8(at.folder ? at.name : at.path);
  posix::PathAt where;
  if (at.folder) {
    where.dirfd = int(at.folder->handle_);
    where.name = name.c_str();
  } else if (auto ec = posix::Resolve(name, where)) {
    return ec;
  }
  struct statx st;
  // Without AT_SYMLINK_NOFOLLOW the stamp describes a link's target, not the link.
  if (statx(where.dirfd, where.name, AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME, &st) != 0)
    return LastError();
  if (S_ISDIR(st.stx_mode)) return std::make_error_code(std::errc::is_a_directory);
  if (!S_ISREG(st.stx_mode)) return std::make_error_code(std::errc::invalid_argument);
  // Major number in the high 32 bits, minor in the low.
  out.device = (uint64_t(st.stx_dev_major) << 32) | st.stx_dev_minor;
  out.inode = st.stx_ino;
  out.size = st.stx_size;
  // Modification time as nanoseconds since the Unix epoch.
  out.modifiedNs = int64_t(st.stx_mtime.tv_sec) * 1000000000 + st.stx_mtime.tv_nsec;
  return {};
}

// False tells callers CombinePaths and CanonicalizePath offer nothing here; both always return
// nullopt.
bool HasPathCombining() { return false; }

std::optional<std::u16string> CombinePaths(const std::u16string&, const std::u16string&) { return std::nullopt; }

std::optional<std::u16string> CanonicalizePath(const std::u16string&) { return std::nullopt; }

}  // namespace kx::platform
