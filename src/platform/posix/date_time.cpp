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

// The zone's offset from UTC, remembered per day: localtime_r costs a few thousand
// instructions, and a listing converts a date for every entry, often spread over years. A day
// whose first and last second differ in offset has one change inside (zones change at most
// once a day); its second is found once by bisection, so every slot answers exactly. The
// table covers 45 years before two days share a slot; it lives in zeroed memory (an empty
// slot is day 0 there, days are stored plus one), so only the pages of days met are touched.
struct OffsetCache {
  static constexpr int64_t kSpan = 86400;
  static constexpr size_t kSlots = 16384;
  struct Slot {
    int64_t dayPlusOne;  // 0: empty
    int64_t change;      // the first second with offset `after`
    int32_t before, after;
  };
  Slot slots[kSlots];

  static bool OffsetAt(int64_t secs, long& offset) {
    time_t t = time_t(secs);
    struct tm tm;
    if (!localtime_r(&t, &tm)) return false;
    offset = tm.tm_gmtoff;
    return true;
  }

  bool Offset(int64_t secs, long& offset) {
    const int64_t day = secs >= 0 ? secs / kSpan : (secs - kSpan + 1) / kSpan;
    Slot& s = slots[uint64_t(day) % kSlots];
    if (s.dayPlusOne != day + 1) {
      int64_t lo = day * kSpan, hi = lo + kSpan - 1;
      long before, after;
      if (!OffsetAt(lo, before) || !OffsetAt(hi, after)) return false;
      int64_t change = INT64_MAX;
      if (before != after) {
        while (hi - lo > 1) {  // offset(lo) == before, offset(hi) == after
          const int64_t mid = lo + (hi - lo) / 2;
          long o;
          if (!OffsetAt(mid, o)) return false;
          (o == before ? lo : hi) = mid;
        }
        change = hi;
      }
      s = {day + 1, change, int32_t(before), int32_t(after)};
    }
    offset = secs < s.change ? s.before : s.after;
    return true;
  }
};

// Zero-initialised static storage (no constructor runs, no page is written until used).
OffsetCache offsetCache;

}  // namespace

bool FileTimeToLocalDos(uint64_t fileTime, DosDateTime& out) {
  if (fileTime == 0) return false;
  PrepareLocalTime();
  int64_t secs = int64_t(fileTime / kFileTimeUnitsPerSecond) - kUnixEpochInFileTimeSeconds;
  long offset;
  int year, month, day, hour, minute, second;
  if (offsetCache.Offset(secs, offset)) {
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
