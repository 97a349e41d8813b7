// File system access on Linux: directory listing with lazily filled find data, entry
// queries, paths, file reading and replacing writes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace kx::platform {
namespace {

constexpr uint64_t kEpochDiff = 11644473600ull;  // seconds from 1601 to 1970

uint64_t ToFileTime(int64_t sec, uint32_t nsec) {
  if (sec < -int64_t(kEpochDiff)) return 0;
  return uint64_t(sec + int64_t(kEpochDiff)) * 10000000ull + nsec / 100;
}

std::string NarrowPath(const std::u16string& p) { return Narrow(p); }

// Fills everything but the name from a statx result (of the entry itself, not following
// links) and, for links, whether the target is a directory.
void FillFromStatx(const struct statx& st, bool hidden, bool targetIsDir, TFindData& d) {
  uint32_t a = 0;
  mode_t m = st.stx_mode;
  if (S_ISLNK(m)) {
    a |= kAttrReparsePoint;
    if (targetIsDir) a |= kAttrDirectory;
  } else if (S_ISDIR(m)) {
    a |= kAttrDirectory;
  } else if (S_ISREG(m)) {
    if (!(st.stx_attributes & STATX_ATTR_NODUMP)) a |= kAttrArchive;
  } else {
    a |= kAttrSystem;
  }
  if (hidden) a |= kAttrHidden;
  if (!(m & S_IWUSR)) a |= kAttrReadOnly;
  if ((st.stx_attributes_mask & STATX_ATTR_COMPRESSED) && (st.stx_attributes & STATX_ATTR_COMPRESSED))
    a |= kAttrCompressed;
  d.Attributes = a;
  d.LastWriteTime = ToFileTime(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
  d.LastAccessTime = ToFileTime(st.stx_atime.tv_sec, st.stx_atime.tv_nsec);
  d.CreationTime = (st.stx_mask & STATX_BTIME) ? ToFileTime(st.stx_btime.tv_sec, st.stx_btime.tv_nsec) : 0;
  d.SizeHigh = uint32_t(st.stx_size >> 32);
  d.SizeLow = uint32_t(st.stx_size & 0xFFFFFFFFu);
  d.ShortName.clear();
}

bool TargetIsDirectory(int dirfd, const char* name) {
  struct stat st;
  return fstatat(dirfd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

bool StatxEntry(int dirfd, const char* name, TFindData& d) {
  struct statx st;
  if (statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
    return false;
  bool hidden = name[0] == '.';
  bool targetDir = S_ISLNK(st.stx_mode) && TargetIsDirectory(dirfd, name);
  FillFromStatx(st, hidden, targetDir, d);
  return true;
}

// The last component of a path (for the hidden rule).
const char* BaseName(const std::string& p) {
  size_t k = p.find_last_of('/');
  return k == std::string::npos ? p.c_str() : p.c_str() + k + 1;
}

}  // namespace

// ---------------------------------------------------------------- DirectorySearch

// Raw getdents64 records: fdopendir/readdir would add an fstat and two fcntl calls per
// directory, a fifth of the system calls of a walk.
struct LinuxDirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

struct DirectorySearch::Impl {
  int fd = -1;
  LinuxDirent64* ent = nullptr;
  std::unique_ptr<char[]> buf = std::make_unique<char[]>(kBufSize);
  size_t bufLen = 0, bufPos = 0;
  static constexpr size_t kBufSize = 64 * 1024;
  std::u16string name;
  TFindData data;
  bool dataLoaded = false;
  int kind = -1;  // 1 directory, 0 not, -1 unknown yet
  uint64_t dev = 0, ino = 0;
  // The walk's root, kept open so that folders below it are opened relative to it.
  int rootFd = -1;
  uint64_t rootDev = 0;
  std::string rootPath;

  void LoadData() {
    if (dataLoaded) return;
    dataLoaded = true;
    if (!StatxEntry(fd, ent->d_name, data)) {
      // Vanished between listing and query: keep what the listing told.
      data = TFindData{};
      if (ent->d_type == DT_DIR) data.Attributes |= kAttrDirectory;
      if (ent->d_name[0] == '.') data.Attributes |= kAttrHidden;
    }
    data.Name = name;
  }
};

DirectorySearch::DirectorySearch() : impl_(std::make_unique<Impl>()) {}
DirectorySearch::~DirectorySearch() {
  Close();
  ClearRoot();
}

void DirectorySearch::SetRoot(const std::u16string& root) {
  ClearRoot();
  std::string p = NarrowPath(root);
  int fd = open(p.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (fd < 0) return;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return;
  }
  impl_->rootFd = fd;
  impl_->rootDev = uint64_t(st.st_dev);
  impl_->rootPath = p == "/" ? std::string() : p;
}

void DirectorySearch::ClearRoot() {
  if (impl_->rootFd >= 0) close(impl_->rootFd);
  impl_->rootFd = -1;
  impl_->rootPath.clear();
}

uint64_t DirectorySearch::EntryInode() const { return impl_->ent ? impl_->ent->d_ino : 0; }

namespace {

// Opens a folder below the root without leaving the root's file system and without
// following links. -1 with errno EXDEV when a mount lies on the way.
int OpenBeneath(int rootFd, const char* rel) {
#ifdef SYS_openat2
  struct {
    uint64_t flags, mode, resolve;
  } how{uint64_t(O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK), 0, 0x01 /*NO_XDEV*/ | 0x04 /*NO_SYMLINKS*/};
  return int(syscall(SYS_openat2, rootFd, rel, &how, sizeof how));
#else
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

bool DirectorySearch::Open(const std::u16string& dir, uint64_t inode) {
  Close();
  Impl& m = *impl_;
  std::string p = NarrowPath(dir);
  if (p.empty()) p.push_back('/');
  int fd = -1;
  // Below the root and on its file system, the inode the parent listed identifies the
  // folder; only elsewhere (other mounts, no openat2) an fstat is needed.
  if (m.rootFd >= 0 && inode != 0 && p.size() > m.rootPath.size() + 1 &&
      p.compare(0, m.rootPath.size(), m.rootPath) == 0 && p[m.rootPath.size()] == '/') {
    fd = OpenBeneath(m.rootFd, p.c_str() + m.rootPath.size() + 1);
    if (fd >= 0) {
      m.dev = m.rootDev;
      m.ino = inode;
    } else if (errno != EXDEV && errno != ENOSYS && errno != EPERM && errno != EINVAL) {
      return false;  // gone, unreadable, or replaced by a link since it was listed
    }
  }
  if (fd < 0) {
    fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) == 0) {
      m.dev = uint64_t(st.st_dev);
      m.ino = uint64_t(st.st_ino);
    }
  }
  m.fd = fd;
  m.bufLen = m.bufPos = 0;
  return true;
}

bool DirectorySearch::Next() {
  Impl& m = *impl_;
  if (m.fd < 0) return false;
  for (;;) {
    if (m.bufPos >= m.bufLen) {
      long got = syscall(SYS_getdents64, m.fd, m.buf.get(), Impl::kBufSize);
      if (got <= 0) {
        m.ent = nullptr;
        return false;
      }
      m.bufLen = size_t(got);
      m.bufPos = 0;
    }
    m.ent = reinterpret_cast<LinuxDirent64*>(m.buf.get() + m.bufPos);
    m.bufPos += m.ent->d_reclen;
    const char* n = m.ent->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    WidenInto(n, m.name);
    m.dataLoaded = false;
    m.kind = m.ent->d_type == DT_DIR ? 1 : (m.ent->d_type == DT_LNK || m.ent->d_type == DT_UNKNOWN) ? -1 : 0;
    return true;
  }
}

void DirectorySearch::Close() {
  if (impl_->fd >= 0) close(impl_->fd);
  impl_->fd = -1;
  impl_->ent = nullptr;
}

std::pair<uint64_t, uint64_t> DirectorySearch::Identity() const { return {impl_->dev, impl_->ino}; }
const std::u16string& DirectorySearch::Name() const { return impl_->name; }

bool DirectorySearch::IsDirectory() {
  Impl& m = *impl_;
  if (m.kind < 0) {
    m.LoadData();
    m.kind = (m.data.Attributes & kAttrDirectory) ? 1 : 0;
  }
  return m.kind == 1;
}

bool DirectorySearch::IsLink() const { return impl_->ent && impl_->ent->d_type == DT_LNK; }
bool DirectorySearch::IsHidden() const { return impl_->ent && impl_->ent->d_name[0] == '.'; }

bool DirectorySearch::IsSystem() {
  Impl& m = *impl_;
  switch (m.ent->d_type) {
    case DT_REG:
    case DT_DIR:
    case DT_LNK:
      return false;
    case DT_UNKNOWN:
      m.LoadData();
      return (m.data.Attributes & kAttrSystem) != 0;
    default:
      return true;
  }
}

const TFindData& DirectorySearch::Data() {
  impl_->LoadData();
  return impl_->data;
}

// ---------------------------------------------------------------- entry queries

bool FindEntry(const std::u16string& path, TFindData& out) {
  std::string p = NarrowPath(path);
  if (p.empty()) return false;
  struct statx st;
  if (statx(AT_FDCWD, p.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
    return false;
  bool targetDir = S_ISLNK(st.stx_mode) && TargetIsDirectory(AT_FDCWD, p.c_str());
  FillFromStatx(st, BaseName(p)[0] == '.', targetDir, out);
  size_t k = path.find_last_of(u'/');
  out.Name = (k == std::u16string::npos || path.size() == 1) ? path : path.substr(k + 1);
  return true;
}

uint32_t GetAttributes(const std::u16string& path) {
  TFindData d;
  return FindEntry(path, d) ? d.Attributes : kInvalidAttributes;
}

bool DirectoryExists(const std::u16string& path) {
  struct stat st;
  std::string p = NarrowPath(path);
  return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::u16string& path) {
  struct stat st;
  std::string p = NarrowPath(path);
  return !p.empty() && stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsPathDelimiter(char16_t c) { return c == u'/'; }

std::u16string CurrentDirectory() {
  std::string buf(4096, '\0');
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return u"/";
    buf.resize(buf.size() * 2);
  }
  buf.resize(strlen(buf.c_str()));
  return Widen(buf);
}

std::u16string FullPath(const std::u16string& path) {
  if (path.empty()) return {};  // nothing names no folder (not the current one)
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
  return out.empty() ? u"/" : out;
}

std::u16string TempDirectory() {
  auto t = GetEnv("TMPDIR");
  std::u16string d = (t && !t->empty()) ? *t : u"/tmp";
  while (d.size() > 1 && d.back() == u'/') d.pop_back();
  return d;
}

// ---------------------------------------------------------------- reading

InputFile::InputFile() = default;
InputFile::~InputFile() { Close(); }

bool InputFile::Open(const std::u16string& path) {
  Close();
  std::string p = NarrowPath(path);
  // O_NONBLOCK so that opening a FIFO never waits; anything but a regular file is refused.
  int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

long InputFile::Read(void* buffer, size_t size) {
  if (fd_ < 0) return -1;
  size_t got = 0;
  while (got < size) {
    ssize_t r = read(fd_, static_cast<char*>(buffer) + got, size - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return got ? long(got) : -1;
    }
    if (r == 0) break;
    got += size_t(r);
  }
  return long(got);
}

void InputFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool ReadWholeFile(const std::u16string& path, std::string& out) {
  InputFile f;
  if (!f.Open(path)) return false;
  out.clear();
  char buf[65536];
  for (;;) {
    long r = f.Read(buf, sizeof buf);
    if (r < 0) return false;
    if (r == 0) return true;
    out.append(buf, size_t(r));
  }
}

// ---------------------------------------------------------------- writing

namespace {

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

}  // namespace

// ---------------------------------------------------------------- OutputFile

OutputFile::OutputFile() = default;
OutputFile::~OutputFile() { Abandon(); }

std::error_code OutputFile::Open(const std::u16string& path) {
  Abandon();
  target_ = NarrowPath(path);
  struct stat st;
  bool exists = stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::is_a_directory);
  if (exists && !S_ISREG(st.st_mode)) {  // a device or FIFO: write into it, never replace it
    fd_ = open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return LastError();
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    temp_.clear();
    return {};
  }
  size_t slash = target_.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target_.substr(0, slash));
  std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  temp_ = dir == "/" ? std::string() : dir;
  temp_.append("/.").append(base).append(".XXXXXX");
  fd_ = mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    std::error_code ec = LastError();
    temp_.clear();
    return ec;
  }
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    mode_t um = umask(0);
    umask(um);
    mode = 0666 & ~um;
  }
  fchmod(fd_, mode);
  return {};
}

std::error_code OutputFile::Write(std::string_view data) {
  buffer_.append(data);
  if (buffer_.size() < (1u << 18)) return {};
  std::error_code ec = WriteAll(fd_, buffer_);
  buffer_.clear();
  return ec;
}

std::error_code OutputFile::Commit() {
  std::error_code ec = WriteAll(fd_, buffer_);
  buffer_.clear();
  if (close(fd_) != 0 && !ec) ec = LastError();
  fd_ = -1;
  if (!ec && !temp_.empty() && rename(temp_.c_str(), target_.c_str()) != 0) ec = LastError();
  if (ec && !temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
  return ec;
}

void OutputFile::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
  buffer_.clear();
}

}  // namespace kx::platform
