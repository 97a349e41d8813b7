// Trying access to a file on Windows.
#include "platform/file_access.h"

#include "platform/error.h"
#include "platform/win32/long_path.h"
#include "platform/win32/windows_api.h"

namespace kx::platform {
namespace {

std::error_code OpenAndClose(const std::u16string& path, DWORD disposition) {
  if (path.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  win32::UniqueHandle h(CreateFileW(win32::SysPath(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  return h.Valid() ? std::error_code() : LastError();
}

}  // namespace

// A pipe without a free instance fails at once (ERROR_PIPE_BUSY); nothing here waits.
std::error_code TryOpenForWriting(const std::u16string& path) { return OpenAndClose(path, OPEN_EXISTING); }

std::error_code CreateEmptyFile(const std::u16string& path) { return OpenAndClose(path, CREATE_NEW); }

}  // namespace kx::platform
