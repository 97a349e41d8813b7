// Folders opened as handles.
#include "platform/win32/folder_handle.h"

#include "platform/error.h"
#include "platform/win32/find_data.h"
#include "platform/win32/information_query.h"

namespace kx::platform::win32 {

std::error_code OpenFolderHandle(const std::wstring& sysPath, unsigned how, OpenedFolder& out) {
  const bool noLink = how & kNoLink;
  // With kNoLink, FILE_FLAG_OPEN_REPARSE_POINT opens the link itself so its tag can be read;
  // otherwise the open reaches the target.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (noLink ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  // Listing needs synchronous reads: the handle is opened without FILE_FLAG_OVERLAPPED.
  DWORD access = FILE_READ_ATTRIBUTES | ((how & kList) ? FILE_LIST_DIRECTORY | SYNCHRONIZE : 0);
  out.handle = UniqueHandle(CreateFileW(sysPath.c_str(), access,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, flags, nullptr));
  // The identity fields are reset first, so a failed or partial open leaves them zero and
  // unidentified.
  out.volume = out.index = 0;
  out.identified = false;
  // Every file system answers the basic class (FAT32 and exFAT refuse the tag class): the
  // tag is asked of a reparse point only.
  FILE_BASIC_INFO basic{};
  // Both a failed open and a refused query leave the reason in the last error, and the handle is
  // dropped so `out` holds nothing.
  if (!out.handle.Valid() || !QueryInformation(out.handle.Get(), FileBasicInfo, &basic, sizeof basic)) {
    std::error_code ec = LastError();
    out.handle.Reset();
    return ec;
  }
  out.attributes = basic.FileAttributes;
  const bool reparse = out.attributes & FILE_ATTRIBUTE_REPARSE_POINT;
  std::error_code ec;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  // When the tag query fails, the reparse point falls through to the directory check and so is
  // taken as a folder.
  if (noLink && reparse && QueryInformation(out.handle.Get(), FileAttributeTagInfo, &tag, sizeof tag) &&
      IsLink(out.attributes, tag.ReparseTag))
    ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  else if (!(out.attributes & FILE_ATTRIBUTE_DIRECTORY))
    ec = std::make_error_code(std::errc::not_a_directory);
  if (!ec && ((how & (kIdentify | kReparseEntry)) || reparse)) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(out.handle.Get(), &info)) {
      ec = LastError();
    } else {
      out.volume = info.dwVolumeSerialNumber;
      out.index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
      out.identified = true;
    }
  }
  // On any error the handle is closed, so `out` only holds an open handle when the call succeeds.
  if (ec) out.handle.Reset();
  return ec;
}

}  // namespace kx::platform::win32
