// Copying, moving and removing files and folders; the current folder. Paths of any length.
// (windows.h defines macros of several of these names: the Windows implementation undefines
// them after including it.)
#pragma once

#include <string>
#include <system_error>

#include "platform/error.h"

namespace kx::platform {

// Copies the content of the regular file `from` (links followed) to `to`, with the source's
// last-write time and permission bits. An existing `to` is overwritten in place (keeping its
// other names and owner; a copy failing halfway leaves it cut short), unless `failIfExists`
// (then errc::file_exists); it is touched only once the source is open for reading. A
// folder as source: errc::is_a_directory; a device or FIFO: errc::invalid_argument; `to`
// naming the source itself: errc::invalid_argument. A target the copy created is removed
// again when the copy fails.
std::error_code CopyFile(const std::u16string& from, const std::u16string& to, bool failIfExists);

// Renames `from` to `to`, never replacing an existing `to` (errc::file_exists; so also when
// both name the same entry, except where names are equal ignoring case and `to` is the
// source's own name in its folder: the plain rename then changes the case). Across file
// systems a regular file is copied (times and permission bits kept) and the source then
// removed; if any step fails the source stays and the copy goes. Anything else across file
// systems (a folder, link, device) is not moved: errc::cross_device_link.
std::error_code MoveFile(const std::u16string& from, const std::u16string& to);

// Removes a file (a link itself, not its target); a folder: errc::is_a_directory.
std::error_code RemoveFile(const std::u16string& path);
// Creates one folder; its parent must exist. Already there: errc::file_exists.
std::error_code CreateDirectory(const std::u16string& path);
// Removes an empty folder: errc::directory_not_empty otherwise.
std::error_code RemoveDirectory(const std::u16string& path);
// Changes the process's current folder.
std::error_code SetCurrentDirectory(const std::u16string& path);

}  // namespace kx::platform
