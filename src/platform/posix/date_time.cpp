// Local time, the tick counter and sleeping on Linux.
#include <time.h>

#include <cerrno>
#include <mutex>

#include "platform/date_time.h"

namespace kx::platform {

void PrepareLocalTime() {
  static std::once_flag once;
  std::call_once(once, [] { tzset(); });
}

bool FileTimeToLocalDos(uint64_t fileTime, DosDateTime& out) {
  if (fileTime == 0) return false;
  PrepareLocalTime();
  // localtime_r reads the zone data once (after tzset), unlike localtime.
  int64_t secs = int64_t(fileTime / 10000000ull) - 11644473600ll;
  time_t t = time_t(secs);
  struct tm tm;
  if (!localtime_r(&t, &tm)) return false;
  int year = tm.tm_year + 1900;
  if (year < 1980 || year > 2107) return false;
  out = {year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec & ~1};
  return true;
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
