// Internal to the Windows platform: find data as the system's directory search gives it.
#pragma once

#include "platform/file_system.h"
#include "platform/win32/windows_api.h"

namespace kx::platform::win32 {

// Everything of `fd`, the attribute bits as the system reports them.
void FromFindData(const WIN32_FIND_DATAW& fd, TFindData& out);

// A reparse point that names another entry (a symbolic link, a junction, and a tag of 0: as
// Wine shows a Linux symbolic link): never entered nor passed through. Other reparse points
// (cloud placeholders, deduplicated files) are the entries themselves. `tag` is the reparse
// tag (dwReserved0 of find data).
inline bool IsLink(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && (tag == 0 || IsReparseTagNameSurrogate(tag));
}

// "." and "..", which a directory search returns first.
inline bool IsDotEntry(const wchar_t* n) { return n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0)); }

}  // namespace kx::platform::win32
