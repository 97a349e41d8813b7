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

// How OpenFolderHandle opens a folder (flags).
enum FolderOpen : unsigned {
  kFollowLink = 0,
  kNoLink = 1,    // a link at the end of the path is refused
  kIdentify = 2,  // the folder's identity is asked whatever it is
  kList = 4,      // the handle reads the folder's entries too (GetFileInformationByHandleEx)
  kReparseEntry = 8,  // its entry in the parent showed a reparse point: its identity is asked
};

// Opens the folder `sysPath` (a system path) for queries only, or with kList for reading
// its entries too, sharing everything: nobody is kept from renaming or removing it. With
// kNoLink a link (IsLink) at the end of the path is refused with
// errc::too_many_symbolic_link_levels, as a POSIX lookup without links does; a reparse point
// whose tag cannot be read is a folder. A file is errc::not_a_directory. The folder's
// identity is asked (out.identified) with kIdentify or kReparseEntry, and whenever the handle
// shows a reparse point, whatever its tag: only through one can a walk meet a folder twice.
// (Asking it is the costly part: Wine takes the volume serial from its mount manager.)
std::error_code OpenFolderHandle(const std::wstring& sysPath, unsigned how, OpenedFolder& out);

}  // namespace kx::platform::win32
