// Linux only: the zone comes from TZ (on Windows it is the system's setting).
#include "e2e/lister_harness.h"

namespace {

TEST(ListerZone, DatesFollowTheZoneOfTheRun) {
  kxtest::TempDir t;
  std::string f = t.File("f.txt", "x");
  kxtest::SetTimes(f, kxe2e::Mtime(), kxe2e::Atime());
  // The same instant reads an hour earlier in London than in the pinned Europe/Berlin.
  auto r = kxtest::RunKandorex({t.path(), "/q", "/ds"}, "", {"TZ=Europe/London"});
  EXPECT_EQ(r.out, f + "  05.03.2016 13:07:08\n");
}

}  // namespace
