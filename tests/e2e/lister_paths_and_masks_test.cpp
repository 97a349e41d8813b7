// Corner cases of start paths and mask lists.
#include <string>
#include <vector>

#include "lister_harness.h"

namespace {

using kxe2e::Kx;

// A first item whose kept text is "*" decides alone, whatever kind of item it is: the
// distance item "(*:1)" keeps its name part "*".
TEST(ListerPathsAndMasks, FirstItemStarMatchesEveryName) {
  kxtest::TempDir t;
  const std::vector<std::string> names{"a", "bb", "ccc.txt"};
  for (const std::string& n : names) t.File(n);
  kxtest::RunResult r = Kx({".", "(*:1);nothing", "/q"}, t.path());
  ASSERT_EQ(r.status, 0);
  for (const std::string& n : names) EXPECT_NE(r.out.find(t / n), std::string::npos) << n;
}

}  // namespace
