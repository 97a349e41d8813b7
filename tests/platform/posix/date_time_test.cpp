// Linux only: each zone is chosen through TZ in a forked child (TZ moves no Win32 zone).
// Local DOS dates agree with the C library's localtime in zones with odd offsets and
// transitions, also right before and after a change of offset.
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
  for (int i = 0; i < 200000; ++i) {
    int64_t secs = int64_t(rng() % 4400000000ull) - 100000000;  // 1966 .. 2136
    if (!check(secs)) return 1;
  }
  // Every second around each change of offset in 1980..2040.
  for (int64_t s = 315532800; s < 2208988800; s += 900) {
    time_t a = time_t(s), b = time_t(s + 900);
    struct tm ta, tb;
    localtime_r(&a, &ta);
    localtime_r(&b, &tb);
    if (ta.tm_gmtoff == tb.tm_gmtoff) continue;
    for (int64_t k = s - 5; k <= s + 905; ++k)
      if (!check(k)) return 2;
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
