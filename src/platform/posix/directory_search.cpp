// Directory listing on Linux with lazily filled find data.
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/error.h"
#include "platform/directory_search.h"
#include "platform/file_system.h"
#include "platform/utf8.h"
#include "platform/posix/find_data.h"
#include "platform/posix/path_at.h"

namespace kx::platform {

// Raw getdents64 records (glibc's dirent64 has the kernel's layout): fdopendir/readdir
// would add an fstat and two fcntl calls per directory, a fifth of the system calls of a walk.
using LinuxDirent64 = struct dirent64;

struct FolderCapture::Impl {
  Folder dir;
  uint64_t ino = 0;
  std::vector<std::string> blocks;  // getdents64 records as read
  size_t bytes = 0;
  std::vector<std::pair<uint32_t, TFindData>> data;  // by ordinal, ascending
  bool ended = false;     // the folder's end or a read error was reached
  std::error_code error;  // that error
};

FolderCapture::FolderCapture() = default;
FolderCapture::~FolderCapture() = default;
FolderCapture::FolderCapture(FolderCapture&&) noexcept = default;
FolderCapture& FolderCapture::operator=(FolderCapture&&) noexcept = default;
bool FolderCapture::Opened() const { return impl_ && impl_->dir.IsOpen(); }
const Folder& FolderCapture::Dir() const { return impl_->dir; }
size_t FolderCapture::Bytes() const { return impl_ ? impl_->bytes : 0; }

struct DirectorySearch::Impl {
  Folder dir;  // the listing's descriptor; openable relative to it
  LinuxDirent64* ent = nullptr;
  static constexpr size_t kBufSize = 64 * 1024;
  std::unique_ptr<char[]> buf = std::make_unique<char[]>(kBufSize);
  const char* block = nullptr;  // the records walked: buf, or a block of the adopted capture
  size_t bufLen = 0, bufPos = 0;
  uint32_t entries = 0;  // returned from this folder
  std::unique_ptr<FolderCapture::Impl> capture;  // being kept
  size_t captureLimit = 0;
  std::unique_ptr<FolderCapture::Impl> replay;  // adopted
  size_t replayBlock = 0, replayData = 0;
  std::u16string name;
  bool nameMade = false;  // `name` is the entry's (made when asked: a worker reading ahead
                          // asks only the names of folders)
  TFindData data;
  bool dataLoaded = false;
  int kind = -1;  // 1 directory, 0 not, -1 unknown yet
  uint64_t ino = 0;
  std::error_code error;  // of the last read

  int fd() const { return int(dir.handle_); }

  const std::u16string& Name() {
    if (!nameMade && ent) {
      FromUtf8Into(ent->d_name, name);
      nameMade = true;
    }
    return name;
  }

  void LoadData() {
    if (dataLoaded) return;
    dataLoaded = true;
    if (replay) {
      const uint32_t at = entries - 1;
      auto& kept = replay->data;
      while (replayData < kept.size() && kept[replayData].first < at) ++replayData;
      if (replayData < kept.size() && kept[replayData].first == at) {
        data = std::move(kept[replayData].second);
        return;
      }
    }
    StatData();
    if (capture) capture->data.emplace_back(entries - 1, data);
  }

  void StatData() {
    if (!posix::StatxEntry(fd(), ent->d_name, data)) {
      // Vanished between listing and query: keep what the listing told.
      data = TFindData{};
      if (ent->d_type == DT_DIR) data.Attributes |= kAttrDirectory;
      if (ent->d_name[0] == '.') data.Attributes |= kAttrHidden;
    }
    data.Name = Name();
  }

  void Start(int newFd, uint64_t dev, uint64_t inode) {
    dir.handle_ = newFd;
    dir.device_ = dev;
    dir.serial_ = Folder::NextSerial();
    ino = inode;
    bufLen = bufPos = 0;
    entries = 0;
    error.clear();
  }

  // The next block of records; false at the end, on a read error, or where a capture stops.
  bool Refill() {
    if (replay) {
      if (replayBlock < replay->blocks.size()) {
        const std::string& b = replay->blocks[replayBlock++];
        block = b.data();
        bufLen = b.size();
        bufPos = 0;
        return true;
      }
      if (replay->ended) {
        error = replay->error;
        return false;
      }
    }
    if (capture && capture->bytes >= captureLimit) return false;
    long got = syscall(SYS_getdents64, fd(), buf.get(), kBufSize);
    if (got <= 0) {
      if (got < 0) error = LastError();
      if (capture) {
        capture->ended = true;
        capture->error = error;
      }
      return false;
    }
    block = buf.get();
    bufLen = size_t(got);
    bufPos = 0;
    if (capture) {
      capture->blocks.emplace_back(block, bufLen);
      capture->bytes += bufLen;
    }
    return true;
  }

  void EndReading() {
    ent = nullptr;
    capture.reset();
    replay.reset();
    replayBlock = replayData = 0;
  }
};

DirectorySearch::DirectorySearch() : impl_(std::make_unique<Impl>()) {}
DirectorySearch::~DirectorySearch() { Close(); }

// No short names here: nothing to leave out.
void DirectorySearch::SetShortNames(bool) {}

uint64_t DirectorySearch::EntryInode() const { return impl_->ent ? impl_->ent->d_ino : 0; }
uint32_t DirectorySearch::Ordinal() const { return impl_->entries - 1; }

std::error_code DirectorySearch::Open(const std::u16string& dir) {
  Close();
  std::string p = ToUtf8(dir);
  if (p.empty()) p.push_back('/');
  posix::PathAt at;
  if (auto ec = posix::Resolve(p, at)) return ec;
  int fd = openat(at.dirfd, at.name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return LastError();
  uint64_t dev, ino;
  if (auto ec = posix::IdentityOfOpened(fd, dev, ino)) return ec;
  impl_->Start(fd, dev, ino);
  return {};
}

std::error_code DirectorySearch::OpenChild(const Folder& parent, std::u16string_view name, uint64_t inode) {
  Close();
  std::string n = ToUtf8(name);
  int pfd = int(parent.handle_);
  // One component, never through a link, not across a mount: then the folder lies on the
  // parent's file system and the inode its parent listed is its identity, no query needed.
  // Across a mount (or without openat2) the folder is opened plainly and asked.
  struct open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;
  how.resolve = RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS;
  int fd = inode != 0 ? int(syscall(SYS_openat2, pfd, n.c_str(), &how, sizeof how)) : -1;
  if (fd >= 0) {
    impl_->Start(fd, parent.device_, inode);
    return {};
  }
  if (inode != 0 && errno != EXDEV && errno != ENOSYS && errno != EPERM && errno != EINVAL)
    return LastError();  // gone, unreadable, or replaced by a link since it was listed
  fd = openat(pfd, n.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return LastError();
  uint64_t dev, ino;
  if (auto ec = posix::IdentityOfOpened(fd, dev, ino)) return ec;
  impl_->Start(fd, dev, ino);
  return {};
}

bool DirectorySearch::Next() {
  Impl& m = *impl_;
  if (m.fd() < 0) return false;
  for (;;) {
    if (m.bufPos >= m.bufLen && !m.Refill()) {
      m.ent = nullptr;
      return false;
    }
    m.ent = reinterpret_cast<LinuxDirent64*>(const_cast<char*>(m.block) + m.bufPos);
    m.bufPos += m.ent->d_reclen;
    const char* n = m.ent->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    m.nameMade = false;
    ++m.entries;
    m.dataLoaded = false;
    m.kind = m.ent->d_type == DT_DIR ? 1 : (m.ent->d_type == DT_LNK || m.ent->d_type == DT_UNKNOWN) ? -1 : 0;
    return true;
  }
}

std::error_code DirectorySearch::Error() const { return impl_->error; }

void DirectorySearch::Close() {
  impl_->dir.Close();
  impl_->error.clear();
  impl_->EndReading();
}

const Folder& DirectorySearch::Dir() const { return impl_->dir; }

Folder DirectorySearch::TakeDir() {
  impl_->EndReading();
  return std::move(impl_->dir);
}

void DirectorySearch::Capture(size_t maxBytes) {
  impl_->capture = std::make_unique<FolderCapture::Impl>();
  impl_->captureLimit = maxBytes;
}

FolderCapture DirectorySearch::TakeCapture() {
  Impl& m = *impl_;
  FolderCapture out;
  out.impl_ = std::move(m.capture);
  if (!out.impl_) out.impl_ = std::make_unique<FolderCapture::Impl>();
  out.impl_->dir = std::move(m.dir);
  out.impl_->ino = m.ino;
  Close();
  return out;
}

void DirectorySearch::Adopt(FolderCapture&& capture) {
  Close();
  Impl& m = *impl_;
  m.replay = std::move(capture.impl_);
  m.dir = std::move(m.replay->dir);
  m.ino = m.replay->ino;
  m.bufLen = m.bufPos = 0;
  m.entries = 0;
}

DirectoryId DirectorySearch::Identity() const { return {impl_->dir.device_, impl_->ino}; }
const std::u16string& DirectorySearch::Name() const { return impl_->Name(); }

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
bool DirectorySearch::IsRegular() const { return impl_->ent && impl_->ent->d_type == DT_REG; }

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

}  // namespace kx::platform
