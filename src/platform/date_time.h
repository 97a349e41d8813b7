// File times in local DOS terms, a tick counter, sleeping.
#pragma once

#include <cstdint>

namespace kx::platform {

// File times count 100 ns from 1601-01-01 UTC; Unix seconds from 1970-01-01 UTC.
inline constexpr int64_t kUnixEpochInFileTimeSeconds = 11644473600;
inline constexpr uint64_t kFileTimeUnitsPerSecond = 10000000;
inline constexpr uint64_t kUnixEpochAsFileTime = uint64_t(kUnixEpochInFileTimeSeconds) * kFileTimeUnitsPerSecond;

struct DosDateTime {
  int Year, Month, Day, Hour, Minute, Second;  // Second is even
};
// Prepares the local time zone once for the run (call before converting many times).
void PrepareLocalTime();
// UTC file time → local time → DOS date-time (1980..2107, 2 s resolution). False when the
// time is 0 or the local time cannot be held by the DOS format.
bool FileTimeToLocalDos(uint64_t fileTime, DosDateTime& out);
// The same DOS date-time as local wall-clock seconds (counted from 1970-01-01 00:00 as if it
// were UTC, so always even), without taking it apart into fields.
bool FileTimeToLocalDosSeconds(uint64_t fileTime, int64_t& local);
// And back: a local date-time (as the DOS format holds it) to a UTC file time by the zone's
// rules for that date; 0 when the system cannot convert it.
uint64_t LocalDosToFileTime(const DosDateTime& local);
// Local wall-clock seconds (a local date-time counted as if it were UTC) to seconds since
// 1970 UTC by the zone's rules for that moment, with the zone offsets the conversion to local
// time remembers. A time that a change skips is read with the offset before the change; one
// that happens twice is one of the two. False when the system cannot say.
bool LocalSecondsToUtc(int64_t local, int64_t& utc);
// The proleptic Gregorian calendar: days since 1970-01-01 of a date, and back (no system
// calls; the same on every platform).
int64_t DaysFromCivil(int64_t year, int month, int day);
void CivilFromDays(int64_t days, int& year, int& month, int& day);
uint64_t TickCountMs();
void SleepMs(uint32_t ms);

}  // namespace kx::platform
