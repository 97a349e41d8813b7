// Writing the lister's output files on Linux. A file is replaced through a temporary file in
// its folder, so that a failed save leaves the old one as it was; where replacing would change
// what the user sees (links, owners) or is not possible, the file is written in place.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/error.h"
#include "platform/output_file.h"
#include "platform/utf8.h"

namespace kx::platform {
namespace {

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
// is missing, as for a dangling link; `st` describes it otherwise.
std::error_code ResolveLinks(std::string& path, struct stat& st, bool& exists) {
  std::string text;
  for (int followed = 0;; ++followed) {
    if (lstat(path.c_str(), &st) != 0) {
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
      ssize_t n = readlink(path.c_str(), text.data(), cap);
      if (n < 0) return LastError();
      if (size_t(n) < cap) {
        text.resize(size_t(n));
        break;
      }
    }
    path = !text.empty() && text[0] == '/' ? text : FolderPrefix(path) + text;
  }
}

}  // namespace

struct OutputFile::Impl {
  int fd = -1;
  bool truncatePending = false;  // written in place: the old content goes with the first write
  std::string target, temp, buffer;

  // Opens an existing file for writing into it. Opening changes nothing yet: a file written in
  // place is truncated only once there is text to write (see Flush), so a run that fails
  // before keeps it whole. O_NONBLOCK keeps a FIFO without a reader from blocking the open.
  std::error_code OpenInPlace(bool truncate) {
    fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return LastError();
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    truncatePending = truncate;
    return {};
  }

  // Gives the temporary file the old file's owner, group and permission bits (a new file gets
  // the default ones). Owner and group go first: changing them clears set-id bits. What the
  // process may not set (EPERM; EINVAL for an id outside its user namespace) stays its own.
  std::error_code TakeOver(bool exists, const struct stat& st) {
    mode_t mode;
    if (exists) {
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

  std::error_code Flush() {
    if (truncatePending) {
      truncatePending = false;
      if (ftruncate(fd, 0) != 0) return LastError();
    }
    std::error_code ec = WriteAll(fd, buffer);
    buffer.clear();
    return ec;
  }

  void Clear() {
    if (fd >= 0) close(fd);
    fd = -1;
    if (!temp.empty()) unlink(temp.c_str());
    temp.clear();
    target.clear();
    buffer.clear();
    truncatePending = false;
  }
};

OutputFile::OutputFile() : impl_(std::make_unique<Impl>()) {}
OutputFile::~OutputFile() { Abandon(); }

std::error_code OutputFile::Open(const std::u16string& path) {
  Abandon();
  Impl& m = *impl_;
  m.target = Narrow(path);
  struct stat st;
  bool exists = false;
  std::error_code ec = ResolveLinks(m.target, st, exists);
  if (ec) return ec;
  if (exists && S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::is_a_directory);
  // A device or FIFO is written into, never replaced nor truncated.
  if (exists && !S_ISREG(st.st_mode)) return m.OpenInPlace(false);
  // Replacing a file of several names would split them: its other names must see the text.
  if (exists && st.st_nlink > 1) return m.OpenInPlace(true);

  std::string folder = FolderPrefix(m.target);
  std::string base = m.target.substr(folder.size());
  if (base.empty()) return std::make_error_code(std::errc::is_a_directory);  // "name/"
  // The name is shortened so that a long one still leaves room for the temporary name.
  m.temp = folder + "." + base.substr(0, kMaxTempBase) + ".XXXXXX";
  m.fd = mkostemp(m.temp.data(), O_CLOEXEC);
  if (m.fd < 0) {
    int why = errno;
    ec = LastError();
    m.temp.clear();
    // A folder the user may not write in still lets a plain save write a file the user may
    // write: do so.
    if (exists && (why == EACCES || why == EPERM || why == EROFS)) ec = m.OpenInPlace(true);
    if (ec) m.Clear();
    return ec;
  }
  if ((ec = m.TakeOver(exists, st))) m.Clear();
  return ec;
}

std::error_code OutputFile::Write(std::string_view data) {
  Impl& m = *impl_;
  m.buffer.append(data);
  return m.buffer.size() < kFlushSize ? std::error_code() : m.Flush();
}

std::error_code OutputFile::Commit() {
  Impl& m = *impl_;
  if (m.fd < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  std::error_code ec = m.Flush();
  if (close(m.fd) != 0 && !ec) ec = LastError();
  m.fd = -1;
  if (!ec && !m.temp.empty()) {
    if (rename(m.temp.c_str(), m.target.c_str()) != 0)
      ec = LastError();
    else
      m.temp.clear();
  }
  m.Clear();  // removes the temporary file when it was not renamed
  return ec;
}

void OutputFile::Abandon() { impl_->Clear(); }

}  // namespace kx::platform
