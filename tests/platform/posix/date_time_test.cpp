// Linux only: each zone is chosen through TZ in a forked child (TZ moves no Win32 zone).
// Local DOS dates agree with the C library's localtime in zones with odd offsets and
// transitions, also right before and after a change of offset, and so do the moments local
// dates are read back as.
#include "platform/date_time.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>

#include "test_support.h"

namespace {

// Runs in a child: the zone is chosen before the first conversion, as in the program.
int CompareInZone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
  std::mt19937_64 rng(42);
  auto check = [](int64_t secs) {
    time_t t = time_t(secs);
    struct tm tm;
    localtime_r(&t, &tm);
    kx::platform::DosDateTime d{};
    bool ok = kx::platform::FileTimeToLocalDos(kxtest::FileTime(secs), d);
    int year = tm.tm_year + 1900;
    if (year < 1980 || year > 2107) return !ok;
    return ok && d.Year == year && d.Month == tm.tm_mon + 1 && d.Day == tm.tm_mday && d.Hour == tm.tm_hour &&
           d.Minute == tm.tm_min && d.Second == (tm.tm_sec & ~1);
  };
  // And back: the local time a moment shows is read as a moment showing it again (where it
  // happens twice, either of the two).
  auto back = [](int64_t secs) {
    time_t t = time_t(secs);
    struct tm tm, again;
    localtime_r(&t, &tm);
    const kx::platform::DosDateTime d{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    const uint64_t ft = kx::platform::LocalDosToFileTime(d);
    if (ft == 0) return false;
    t = time_t(int64_t(ft / 10000000ull) - 11644473600ll);
    localtime_r(&t, &again);
    return again.tm_year == tm.tm_year && again.tm_mon == tm.tm_mon && again.tm_mday == tm.tm_mday &&
           again.tm_hour == tm.tm_hour && again.tm_min == tm.tm_min && again.tm_sec == tm.tm_sec;
  };
  for (int i = 0; i < 200000; ++i) {
    int64_t secs = int64_t(rng() % 4400000000ull) - 100000000;  // 1966 .. 2136
    if (!check(secs)) return 1;
    if (secs >= 315532800 && !back(secs)) return 3;  // 1980 on, what the DOS format holds
  }
  // Every second around each change of offset in 1980..2040.
  for (int64_t s = 315532800; s < 2208988800; s += 900) {
    time_t a = time_t(s), b = time_t(s + 900);
    struct tm ta, tb;
    localtime_r(&a, &ta);
    localtime_r(&b, &tb);
    if (ta.tm_gmtoff == tb.tm_gmtoff) continue;
    int64_t change = s;
    for (int64_t k = s - 5; k <= s + 905; ++k) {
      if (!check(k) || !back(k)) return 2;
      time_t tk = time_t(k);
      struct tm tmk;
      localtime_r(&tk, &tmk);
      if (tmk.tm_gmtoff != ta.tm_gmtoff && change == s) change = k;
    }
    // Local times the change skips are read with the offset before it.
    for (int64_t wall = change + ta.tm_gmtoff; wall < change + tb.tm_gmtoff; wall += 7) {
      time_t w = time_t(wall);
      struct tm g;
      gmtime_r(&w, &g);
      const kx::platform::DosDateTime d{g.tm_year + 1900, g.tm_mon + 1, g.tm_mday, g.tm_hour, g.tm_min, g.tm_sec};
      if (kx::platform::LocalDosToFileTime(d) != uint64_t(wall - ta.tm_gmtoff + 11644473600ll) * 10000000ull)
        return 4;
    }
  }
  return 0;
}

TEST(DateTime, LocalDosDatesAgreeWithLocaltime) {
  // The last zone changes its offset at odd seconds, inside the quarters the conversion caches.
  for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kathmandu", "UTC",
                           "XST-1:00:07XDT-2:00:07,M3.5.0/2:07:13,M10.5.0/3:07:29"}) {
    SCOPED_TRACE(zone);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(CompareInZone(zone));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
