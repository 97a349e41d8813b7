// Hostile input: a regular expression that backtracks without end.
// (Deep trees, resource limits and /proc: e2e/posix and e2e/win32.)
#include <string>

#include "lister_harness.h"

namespace {

using kxe2e::Kx;

// A regular expression that backtracks without end hits the library's match limit on the
// long name, which counts as no match; the walk goes on.
TEST(ListerLimits, RunawayRegularExpressionIsNoMatch) {
  kxtest::TempDir t;
  t.File(std::string(40, 'a'));
  t.File("aa1");
  kxtest::RunResult r = Kx({".", "{^(\\w|\\w\\w)+\\d}", "/q"}, t.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, t / "aa1" + "\n");
}

}  // namespace
