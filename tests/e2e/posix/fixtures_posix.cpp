// Linux side of the end-to-end fixtures: hidden by the name, FIFOs, the zone from TZ.
#include <sys/stat.h>

#include <ctime>
#include <stdexcept>

#include "e2e/lister_harness.h"

namespace kxe2e {

void MarkHidden(const std::string& path) {
  size_t slash = path.rfind('/');
  if (path.compare(slash + 1, 1, ".") != 0) throw std::logic_error("a hidden name begins with '.': " + path);
}

void MakeSystemEntry(const std::string& path) {
  if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + path);
}

std::string ShortName(const std::string&) { return ""; }

bool UnderWine() { return false; }

// The test process runs under the pinned TZ, as the lister does.
long long LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return static_cast<long long>(std::mktime(&tm));
}

}  // namespace kxe2e
