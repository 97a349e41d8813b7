// GetLastError as std::error_code: the system's reasons mapped onto the standard's names.
#include "platform/error.h"

#include <string>

#include "platform/win32/windows_api.h"

namespace kx::platform {

namespace {

// Newer than the compiler's headers.
constexpr DWORD kErrorDirectoryNotSupported = 336;
constexpr DWORD kErrorStoppedOnSymlink = 681;
constexpr DWORD kErrorDiskQuotaExceeded = 1295;

std::errc Map(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:  // no entry can have such a name
      return std::errc::no_such_file_or_directory;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_DELETE_PENDING:  // removed, but still held open by someone
      return std::errc::permission_denied;
    case ERROR_PRIVILEGE_NOT_HELD:
      return std::errc::operation_not_permitted;
    case ERROR_LOCK_VIOLATION:
      return std::errc::no_lock_available;
    case ERROR_WRITE_PROTECT:
      return std::errc::read_only_file_system;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return std::errc::file_exists;
    case ERROR_DIR_NOT_EMPTY:
      return std::errc::directory_not_empty;
    case ERROR_DIRECTORY:
      return std::errc::not_a_directory;
    case kErrorDirectoryNotSupported:
      return std::errc::is_a_directory;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return std::errc::no_space_on_device;
    case ERROR_NOT_SAME_DEVICE:
      return std::errc::cross_device_link;
    case ERROR_FILENAME_EXCED_RANGE:
      return std::errc::filename_too_long;
    case ERROR_CANT_RESOLVE_FILENAME:  // links in a loop, or too many of them
    case kErrorStoppedOnSymlink:
      return std::errc::too_many_symbolic_link_levels;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:  // the reading end of a pipe is closed
      return std::errc::broken_pipe;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return std::errc::not_enough_memory;
    case ERROR_TOO_MANY_OPEN_FILES:
      return std::errc::too_many_files_open;
    case ERROR_INVALID_HANDLE:
      return std::errc::bad_file_descriptor;
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK:
    case ERROR_INVALID_FLAGS:
      return std::errc::invalid_argument;
    case ERROR_FILE_TOO_LARGE:
      return std::errc::file_too_large;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
    case ERROR_BAD_FORMAT:
      return std::errc::executable_format_error;
    case ERROR_BUSY:
    case ERROR_BUSY_DRIVE:
    case ERROR_PIPE_BUSY:
      return std::errc::device_or_resource_busy;
    case ERROR_NOT_READY:  // a drive without its medium
    case ERROR_DEV_NOT_EXIST:
      return std::errc::no_such_device;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_NO_ASSOCIATION:  // no application is set to open such a file
      return std::errc::not_supported;
    case ERROR_OPERATION_ABORTED:
      return std::errc::operation_canceled;
    default:
      return std::errc::io_error;  // a reason the standard has no name for
  }
}

}  // namespace

std::error_code LastError() {
  DWORD e = GetLastError();
  if (e == kErrorDiskQuotaExceeded) return Error::QuotaExceeded;
  return std::make_error_code(Map(e));
}

}  // namespace kx::platform
