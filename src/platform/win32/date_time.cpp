// Local time, the tick counter and sleeping on Windows. Local time follows the zone's rules
// for the date converted (daylight saving time of that date and year), as the system's own
// file lists show it, not the offset in force today.
#include "platform/date_time.h"
#include "platform/zone_offset.h"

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

}  // namespace

bool ZoneOffsetAt(int64_t secs, int64_t& offset) {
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

void PrepareLocalTime() {
  static std::once_flag once;
  std::call_once(once, [] { gZoneKnown = GetDynamicTimeZoneInformation(&gZone) != TIME_ZONE_ID_INVALID; });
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
