// Internal to the POSIX platform: the temporary files of a save. Where the file system has
// them, an unnamed one (O_TMPFILE) gets a name only once it is complete, so that even a killed
// run leaves nothing behind; elsewhere a hidden ".NAME.XXXXXX" is used.
#pragma once

#include <string>
#include <system_error>

#include "platform/posix/path_at.h"

namespace kx::platform::posix {

// A new file "<.base>.XXXXXX" in `folder`, readable and writable by its owner alone.
std::error_code CreateNamedTemp(int folder, const std::string& base, std::string& name, UniqueFd& out);
// A new file without a name in `folder`; errc::operation_not_supported where the file system
// has none, or (`toBeNamed`) where it could not be named later.
std::error_code CreateUnnamedTemp(int folder, UniqueFd& out, bool toBeNamed);
// Gives the unnamed file `fd` a fresh name "<.base>.XXXXXX" in `folder`.
std::error_code NameUnnamedTemp(int fd, int folder, const std::string& base, std::string& name);
// Whether unnamed files are tried at all (on by default). Tests turn them off to take the path
// of a file system without them.
void UseUnnamedTempFiles(bool use);

}  // namespace kx::platform::posix
