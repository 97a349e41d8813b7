// Internal to the Windows platform: folders opened as handles, which tell their identity.
#pragma once

#include <string>
#include <system_error>

#include "platform/win32/windows_api.h"

namespace kx::platform::win32 {

struct OpenedFolder {
  UniqueHandle handle;
  BY_HANDLE_FILE_INFORMATION info{};
  uint64_t Volume() const { return info.dwVolumeSerialNumber; }
  uint64_t Index() const { return (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow; }
};

// Opens the folder `sysPath` (a system path) for queries only, sharing everything: nobody is
// kept from renaming or removing it. With `noLink` a link (IsLink) at the end of the path is
// refused with errc::too_many_symbolic_link_levels, as a POSIX lookup without links does; a
// file is errc::not_a_directory.
std::error_code OpenFolderHandle(const std::wstring& sysPath, bool noLink, OpenedFolder& out);

}  // namespace kx::platform::win32
