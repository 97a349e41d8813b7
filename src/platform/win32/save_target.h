// Internal to the Windows platform: what a save asks of its target path before it writes.
// Wine cannot make a dangling link (its symbolic links are made as nothing, and it reports a
// host's dangling link as missing), so a test can make a path answer here as Windows answers
// for one (tests/platform/win32/dangling_link.h).
#pragma once

#include "platform/win32/windows_api.h"

namespace kx::platform::win32 {

// The attributes of `path` (INVALID_FILE_ATTRIBUTES when it has none) and, when it is a link
// to something other than a folder, a handle without access rights to what the link names
// in `named` (invalid when that cannot be opened). A failure leaves the system's last error.
DWORD ProbeSaveTarget(const std::wstring& path, UniqueHandle& named);

}  // namespace kx::platform::win32
