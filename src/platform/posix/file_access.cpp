// Trying access to a file on Linux.
#include <fcntl.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/file_access.h"
#include "platform/posix/path_at.h"
#include "platform/utf8.h"

namespace kx::platform {
namespace {

// Opens the path once through the directory descriptor and name that Resolve yields, and reports
// only whether that open worked; the descriptor lives in UniqueFd for this scope, and an empty
// path fails as no such file.
std::error_code OpenAndClose(const std::u16string& path, int flags, mode_t mode) {
  const std::string p = ToUtf8(path);
  if (p.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  posix::PathAt at;
  if (auto ec = posix::Resolve(p, at)) return ec;
  posix::UniqueFd fd(openat(at.dirfd, at.name, flags | O_CLOEXEC | O_NOCTTY, mode));
  // LastError reads errno right after openat, before anything else can change it.
  return fd.Get() < 0 ? LastError() : std::error_code();
}

}  // namespace

std::error_code TryOpenForWriting(const std::u16string& path) {
  // O_NONBLOCK: a FIFO with no reader fails at once with ENXIO instead of making the open wait.
  return OpenAndClose(path, O_WRONLY | O_NONBLOCK, 0);
}

std::error_code CreateEmptyFile(const std::u16string& path) {
  // O_EXCL makes an existing file (or a link in its place) an error rather than reusing it.
  return OpenAndClose(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
}

}  // namespace kx::platform
