// Corner cases of start paths and mask lists.
#include <string>
#include <vector>

#include "lister_harness.h"

namespace {

using kxe2e::Kx;

// A placeholder without a folder on this system expands to the empty text; its full path
// is empty as well, so it names no directory (and must not fall back to the current one).
TEST(ListerPathsAndMasks, PlaceholderWithoutFolderIsNoDirectory) {
  kxtest::TempDir t;
  t.File("a.txt");
  for (const char* path : {"%FAVORITES%", "%favorites%;."}) {
    SCOPED_TRACE(path);
    kxtest::RunResult r = Kx({path, "/q"}, t.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Verzeichnis existiert nicht!\n");
    EXPECT_EQ(r.out, "");
  }
}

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
