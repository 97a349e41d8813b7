// Folders opened as handles.
#include "platform/win32/folder_handle.h"

#include "platform/error.h"
#include "platform/win32/find_data.h"

namespace kx::platform::win32 {

std::error_code OpenFolderHandle(const std::wstring& sysPath, bool noLink, OpenedFolder& out) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (noLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  out.handle = UniqueHandle(CreateFileW(sysPath.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, flags, nullptr));
  if (!out.handle.Valid() || !GetFileInformationByHandle(out.handle.Get(), &out.info)) {
    std::error_code ec = LastError();
    out.handle.Reset();
    return ec;
  }
  std::error_code ec;
  if (noLink && (out.info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(out.handle.Get(), FileAttributeTagInfo, &tag, sizeof tag))
      ec = LastError();
    else if (IsLink(tag.FileAttributes, tag.ReparseTag))
      ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  }
  if (!ec && !(out.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) out.handle.Reset();
  return ec;
}

}  // namespace kx::platform::win32
