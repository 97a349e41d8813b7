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

uint64_t LocalDosToFileTime(const DosDateTime& local) {
  PrepareLocalTime();
  struct tm tm{};
  tm.tm_year = local.Year - 1900;
  tm.tm_mon = local.Month - 1;
  tm.tm_mday = local.Day;
  tm.tm_hour = local.Hour;
  tm.tm_min = local.Minute;
  tm.tm_sec = local.Second;
  tm.tm_isdst = -1;  // the zone's rules decide
  const time_t t = mktime(&tm);
  if (t == time_t(-1) && !(tm.tm_year == 69 && tm.tm_mon == 11 && tm.tm_mday == 31)) return 0;
  return uint64_t(int64_t(t) + kUnixEpochInFileTimeSeconds) * kFileTimeUnitsPerSecond;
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
