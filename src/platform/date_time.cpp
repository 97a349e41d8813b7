// Calendar arithmetic and local-time conversion shared by every platform's time code; each
// system supplies only the zone offset of a moment (zone_offset.h).
#include "platform/date_time.h"

#include <algorithm>
#include <cstddef>

#include "platform/zone_offset.h"

namespace kx::platform {

namespace {

// The zone's offset from UTC, remembered per day: asking the system costs microseconds, and a
// listing converts a date for every entry, often spread over years. A day whose first and last
// second differ in offset has one change inside (zones change at most once a day); its second
// is found once by bisection, so every slot answers exactly. The table covers 45 years before
// two days share a slot; it lives in zeroed memory (an empty slot is day 0 there, days are
// stored plus one), so only the pages of days met are touched.
struct OffsetCache {
  static constexpr int64_t kSpan = 86400;
  static constexpr size_t kSlots = 16384;
  struct Slot {
    int64_t dayPlusOne;  // 0: empty
    int64_t change;      // the first second with offset `after`
    int32_t before, after;
  };
  Slot slots[kSlots];

  bool Offset(int64_t secs, int64_t& offset) {
    const int64_t day = secs >= 0 ? secs / kSpan : (secs - kSpan + 1) / kSpan;
    Slot& s = slots[uint64_t(day) % kSlots];
    if (s.dayPlusOne != day + 1) {
      int64_t lo = day * kSpan, hi = lo + kSpan - 1;
      int64_t before, after;
      if (!ZoneOffsetAt(lo, before) || !ZoneOffsetAt(hi, after)) return false;
      int64_t change = INT64_MAX;
      if (before != after) {
        while (hi - lo > 1) {  // offset(lo) == before, offset(hi) == after
          const int64_t mid = lo + (hi - lo) / 2;
          int64_t o;
          if (!ZoneOffsetAt(mid, o)) return false;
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

namespace {

bool OffsetAt(int64_t secs, int64_t& offset) {
  return offsetCache.Offset(secs, offset) || ZoneOffsetAt(secs, offset);
}

}  // namespace

bool FileTimeToLocalDosSeconds(uint64_t fileTime, int64_t& local) {
  // The DOS format's range in local seconds: 1980-01-01 00:00 up to the end of 2107.
  constexpr int64_t kFirst = 3652 * int64_t(86400), kEnd = 50403 * int64_t(86400);
  if (fileTime == 0) return false;
  PrepareLocalTime();
  const int64_t secs = int64_t(fileTime / kFileTimeUnitsPerSecond) - kUnixEpochInFileTimeSeconds;
  int64_t offset;
  if (!OffsetAt(secs, offset)) return false;
  local = secs + offset;
  if (local < kFirst || local >= kEnd) return false;
  local &= ~int64_t(1);  // two-second steps (a day, an hour and a minute are even)
  return true;
}

bool FileTimeToLocalDos(uint64_t fileTime, DosDateTime& out) {
  int64_t local;
  if (!FileTimeToLocalDosSeconds(fileTime, local)) return false;
  const int64_t days = local / 86400, rest = local % 86400;  // local is positive here
  int year, month, day;
  CivilFromDays(days, year, month, day);
  out = {year, month, day, int(rest / 3600), int(rest / 60 % 60), int(rest % 60)};
  return true;
}

bool LocalSecondsToUtc(int64_t local, int64_t& utc) {
  PrepareLocalTime();
  // The offset near the moment, then the offset at the moment it points to; where the two
  // disagree about that moment, the local time lies in a gap, and the earlier (smaller)
  // offset, the one before the change, reads it.
  int64_t near, at;
  if (!OffsetAt(local, near) || !OffsetAt(local - near, at)) return false;
  int64_t check;
  if (!OffsetAt(local - at, check)) return false;
  utc = local - (check == at ? at : std::min(near, at));
  return true;
}

int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;  // 719468: 0000-03-01 to 1970-01-01
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(yoe + era * 400 + (m <= 2));
}

}  // namespace kx::platform
