// Local time, the tick counter and sleeping on Linux.
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

#include "platform/date_time.h"
#include "platform/zone_offset.h"

namespace kx::platform {

void PrepareLocalTime() {
  static std::once_flag once;
  std::call_once(once, [] { tzset(); });
}

bool ZoneOffsetAt(int64_t secs, int64_t& offset) {
  const time_t t = time_t(secs);
  struct tm tm;
  if (!localtime_r(&t, &tm)) return false;
  offset = tm.tm_gmtoff;
  return true;
}

// Not mktime: with TZ unset glibc looks at /etc/localtime again on every call (a stat each),
// and archives convert a time per entry.
uint64_t LocalDosToFileTime(const DosDateTime& local) {
  const int64_t wall = DaysFromCivil(local.Year, local.Month, local.Day) * 86400 + local.Hour * 3600 +
                       local.Minute * 60 + local.Second;
  int64_t utc;
  if (!LocalSecondsToUtc(wall, utc) || utc + kUnixEpochInFileTimeSeconds <= 0) return 0;
  return uint64_t(utc + kUnixEpochInFileTimeSeconds) * kFileTimeUnitsPerSecond;
}

uint64_t TickCountMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

void SleepMs(uint32_t ms) {
  struct timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace kx::platform
