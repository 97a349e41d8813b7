// The one thing each system's time code supplies to the shared local-time conversion.
#pragma once

#include <cstdint>

namespace kx::platform {

// The local zone's offset from UTC in seconds at `secs` (seconds since 1970, UTC), by the
// zone's rules for that moment; false when the system cannot say.
bool ZoneOffsetAt(int64_t secs, int64_t& offset);

}  // namespace kx::platform
