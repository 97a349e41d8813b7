// Times as scripts see them: local wall-clock seconds counted from 1970-01-01 00:00 on the
// same clock, reached through the date-time value (days since 1899-12-30 with the time of
// day as the fraction) in the DOS date-time's two-second steps.
#pragma once

#include <cstdint>

#include "platform/date_time.h"

namespace kx {

// 1899-12-30, the date-time value 0, in days from 1970-01-01.
inline constexpr int64_t kDateTimeEpochDays = -25569;
// The seconds of a file time that cannot be read or that the DOS format cannot hold: the
// date-time value 0.
inline constexpr int64_t kNoFileTime = kDateTimeEpochDays * 86400;

// The date-time value of a local DOS date-time.
double DosDateTimeToValue(const platform::DosDateTime& Dos);
// Seconds between 1970-01-01 00:00 and a date-time, both taken to whole milliseconds; on the
// same clock, no zone applied.
int64_t LocalTimeToUnixSeconds(double Value);

// A UTC file time as the date-time value of its local DOS date-time; 0 when it has none.
double FileTimeToDateTime(uint64_t fileTime);
// A UTC file time as script seconds: LocalTimeToUnixSeconds(FileTimeToDateTime(fileTime)),
// counted in whole numbers (a DOS date-time is whole seconds). kNoFileTime when it has none.
int64_t ScriptFileTime(uint64_t fileTime);

}  // namespace kx
