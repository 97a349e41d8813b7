// Internal to the POSIX platform: find data from statx.
#pragma once

#include "platform/file_system.h"

namespace kx::platform::posix {

// Find data (all but the name) of `name` in `dirfd`, not following a link; false when the
// entry cannot be queried.
bool StatxEntry(int dirfd, const char* name, TFindData& d);

}  // namespace kx::platform::posix
