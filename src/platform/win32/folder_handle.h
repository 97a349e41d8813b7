// Internal to the Windows platform: folders opened as handles, which tell their identity.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "platform/win32/windows_api.h"

namespace kx::platform::win32 {

struct OpenedFolder {
  UniqueHandle handle;
  DWORD attributes = 0;
  // Volume serial and file index, when asked for (see OpenFolderHandle); else zero.
  uint64_t volume = 0, index = 0;
  bool identified = false;
};

// Opens the folder `sysPath` (a system path) for queries only, sharing everything: nobody is
// kept from renaming or removing it. With `noLink` a link (IsLink) at the end of the path is
// refused with errc::too_many_symbolic_link_levels, as a POSIX lookup without links does; a
// file is errc::not_a_directory. The folder's identity is asked (out.identified) with
// `identify`, and for every reparse point: only through one can a walk meet a folder twice.
// (Asking it is the costly part: Wine takes the volume serial from its mount manager.)
std::error_code OpenFolderHandle(const std::wstring& sysPath, bool noLink, bool identify, OpenedFolder& out);

}  // namespace kx::platform::win32
