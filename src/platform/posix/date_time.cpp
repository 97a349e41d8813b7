// Local time, the tick counter and sleeping on Linux.
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

#include "platform/date_time.h"

namespace kx::platform {

void PrepareLocalTime() {
  static std::once_flag once;
  std::call_once(once, [] { tzset(); });
}

namespace {

// The zone's offset from UTC, remembered per quarter of an hour: localtime_r costs a few
// thousand instructions, and a listing converts a date for every entry. A quarter whose
// start and end have the same offset has it throughout (zones change at most once in so
// short a span); one with a change in it is converted the long way.
struct OffsetCache {
  static constexpr int64_t kSpan = 900;
  struct Slot {
    int64_t quarter = INT64_MIN;
    long offset = 0;
    bool uniform = false;
  };
  Slot slots[64];

  bool Offset(int64_t secs, long& offset) {
    int64_t quarter = secs >= 0 ? secs / kSpan : (secs - kSpan + 1) / kSpan;
    Slot& s = slots[uint64_t(quarter) % 64];
    if (s.quarter != quarter) {
      time_t a = time_t(quarter * kSpan), b = time_t(quarter * kSpan + kSpan - 1);
      struct tm ta, tb;
      s.quarter = quarter;
      s.uniform = localtime_r(&a, &ta) && localtime_r(&b, &tb) && ta.tm_gmtoff == tb.tm_gmtoff;
      s.offset = ta.tm_gmtoff;
    }
    offset = s.offset;
    return s.uniform;
  }
};

}  // namespace

bool FileTimeToLocalDos(uint64_t fileTime, DosDateTime& out) {
  if (fileTime == 0) return false;
  PrepareLocalTime();
  static OffsetCache cache;
  int64_t secs = int64_t(fileTime / 10000000ull) - 11644473600ll;
  long offset;
  int year, month, day, hour, minute, second;
  if (cache.Offset(secs, offset)) {
    int64_t local = secs + offset;
    int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    int64_t rest = local - days * 86400;
    CivilFromDays(days, year, month, day);
    hour = int(rest / 3600);
    minute = int(rest / 60 % 60);
    second = int(rest % 60);
  } else {
    time_t t = time_t(secs);
    struct tm tm;
    if (!localtime_r(&t, &tm)) return false;
    year = tm.tm_year + 1900;
    month = tm.tm_mon + 1;
    day = tm.tm_mday;
    hour = tm.tm_hour;
    minute = tm.tm_min;
    second = tm.tm_sec;
  }
  if (year < 1980 || year > 2107) return false;
  out = {year, month, day, hour, minute, second & ~1};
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
