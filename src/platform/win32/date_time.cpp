// Local time, the tick counter and sleeping on Windows. Local time follows the zone's rules
// for the date converted (daylight saving time of that date and year), as the system's own
// file lists show it, not the offset in force today.
#include "platform/date_time.h"

#include <cstdint>
#include <mutex>

#include "platform/win32/windows_api.h"

namespace kx::platform {

namespace {


DYNAMIC_TIME_ZONE_INFORMATION gZone;
bool gZoneKnown = false;

int64_t Seconds(const SYSTEMTIME& t) {
  return DaysFromCivil(t.wYear, t.wMonth, t.wDay) * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
}

// The zone's rules of one year (a zone's offsets and daylight saving dates change over the
// years), remembered for a few years at a time. (SystemTimeToTzSpecificLocalTimeEx would do
// this itself, but Wine does not implement it.)
const TIME_ZONE_INFORMATION* RulesOfYear(WORD year) {
  struct Slot {
    WORD year = 0;
    bool valid = false;
    TIME_ZONE_INFORMATION rules;
  };
  static Slot slots[16];
  Slot& s = slots[year % 16];
  if (s.year != year) {
    s.year = year;
    s.valid = gZoneKnown && GetTimeZoneInformationForYear(year, &gZone, &s.rules);
  }
  return s.valid ? &s.rules : nullptr;  // null: the rules in force today
}

// The zone's offset from UTC at `secs` (seconds since 1970, UTC).
bool ZoneOffset(int64_t secs, int64_t& offset) {
  FILETIME ft;
  uint64_t v = uint64_t(secs + kUnixEpochInFileTimeSeconds) * kFileTimeUnitsPerSecond;
  ft.dwLowDateTime = DWORD(v);
  ft.dwHighDateTime = DWORD(v >> 32);
  SYSTEMTIME utc, local;
  if (!FileTimeToSystemTime(&ft, &utc) || !SystemTimeToTzSpecificLocalTime(RulesOfYear(utc.wYear), &utc, &local))
    return false;
  offset = Seconds(local) - secs;
  return true;
}

// The offset remembered per quarter of an hour: the zone's rules cost a few microseconds, and
// a listing converts a date for every entry. A quarter whose start and end have the same
// offset has it throughout (zones change at most once in so short a span); one with a change
// in it is converted the long way.
struct OffsetCache {
  static constexpr int64_t kSpan = 900;
  struct Slot {
    int64_t quarter = INT64_MIN;
    int64_t offset = 0;
    bool uniform = false;
  };
  Slot slots[64];

  bool Offset(int64_t secs, int64_t& offset) {
    int64_t quarter = secs >= 0 ? secs / kSpan : (secs - kSpan + 1) / kSpan;
    Slot& s = slots[uint64_t(quarter) % 64];
    if (s.quarter != quarter) {
      int64_t end;
      s.quarter = quarter;
      s.uniform = ZoneOffset(quarter * kSpan, s.offset) && ZoneOffset(quarter * kSpan + kSpan - 1, end) &&
                  end == s.offset;
    }
    offset = s.offset;
    return s.uniform;
  }
};

}  // namespace

void PrepareLocalTime() {
  static std::once_flag once;
  std::call_once(once, [] { gZoneKnown = GetDynamicTimeZoneInformation(&gZone) != TIME_ZONE_ID_INVALID; });
}

bool FileTimeToLocalDos(uint64_t fileTime, DosDateTime& out) {
  if (fileTime == 0) return false;
  PrepareLocalTime();
  static OffsetCache cache;
  int64_t secs = int64_t(fileTime / kFileTimeUnitsPerSecond) - kUnixEpochInFileTimeSeconds;
  int64_t offset;
  if (!cache.Offset(secs, offset) && !ZoneOffset(secs, offset)) return false;
  int64_t local = secs + offset;
  int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  int64_t rest = local - days * 86400;
  int year, month, day;
  CivilFromDays(days, year, month, day);
  if (year < 1980 || year > 2107) return false;
  out = {year, month, day, int(rest / 3600), int(rest / 60 % 60), int(rest % 60) & ~1};
  return true;
}

uint64_t LocalDosToFileTime(const DosDateTime& local) {
  PrepareLocalTime();
  SYSTEMTIME l{}, utc{};
  l.wYear = WORD(local.Year);
  l.wMonth = WORD(local.Month);
  l.wDay = WORD(local.Day);
  l.wHour = WORD(local.Hour);
  l.wMinute = WORD(local.Minute);
  l.wSecond = WORD(local.Second);
  FILETIME ft;
  if (!TzSpecificLocalTimeToSystemTime(RulesOfYear(l.wYear), &l, &utc) || !SystemTimeToFileTime(&utc, &ft)) return 0;
  return win32::FromFileTime(ft);
}

// Every system the program is built for (Windows 7 and later) has GetTickCount64, so no
// fallback to the performance counter is needed for systems without it.
uint64_t TickCountMs() { return GetTickCount64(); }

void SleepMs(uint32_t ms) { Sleep(ms); }

}  // namespace kx::platform
