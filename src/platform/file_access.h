// Trying access to a file without keeping it open.
#pragma once

#include <string>
#include <system_error>

namespace kx::platform {

// Opens the existing entry `path` for writing and closes it again at once: nothing is
// created, truncated or written. Never blocks (a FIFO without reader is an error).
std::error_code TryOpenForWriting(const std::u16string& path);
// Creates `path` as a new empty file (errc::file_exists when something is there) and closes it.
std::error_code CreateEmptyFile(const std::u16string& path);

}  // namespace kx::platform
