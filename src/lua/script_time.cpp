#include "lua/script_time.h"

#include <cmath>

namespace kx {
namespace {

int64_t SecondsOfDay(const platform::DosDateTime& d) { return d.Hour * 3600 + d.Minute * 60 + d.Second; }

}  // namespace

double DosDateTimeToValue(const platform::DosDateTime& Dos) {
  const double days = double(platform::DaysFromCivil(Dos.Year, Dos.Month, Dos.Day) - kDateTimeEpochDays);
  return days + double(SecondsOfDay(Dos)) / 86400.0;
}

int64_t LocalTimeToUnixSeconds(double Value) {
  constexpr double kMsPerDay = 86400000.0;
  constexpr int64_t kUnixEpochMs = -kDateTimeEpochDays * 86400000;  // 1970-01-01 as a date-time
  // Far beyond any calendar date; keeps the millisecond count inside 64 bits.
  constexpr double kLimitMs = 9.0e18;
  if (!std::isfinite(Value)) return 0;
  double ms = std::nearbyint(Value * kMsPerDay);
  ms = std::fmax(-kLimitMs, std::fmin(kLimitMs, ms));
  int64_t diff = int64_t(ms) - kUnixEpochMs;
  return diff / 1000;  // truncates toward zero: the whole seconds of the distance, signed
}

double FileTimeToDateTime(uint64_t fileTime) {
  platform::DosDateTime d;
  return platform::FileTimeToLocalDos(fileTime, d) ? DosDateTimeToValue(d) : 0;
}

int64_t ScriptFileTime(uint64_t fileTime) {
  int64_t local;
  return platform::FileTimeToLocalDosSeconds(fileTime, local) ? local : kNoFileTime;
}

}  // namespace kx
