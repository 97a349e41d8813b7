// Windows only: options start with "/" alone; "-" is a character of names.
#include "e2e/lister_harness.h"

namespace {

using kxe2e::Kx;
using kxe2e::P;

TEST(ListerDashOptions, DashStartsAPathOrMask) {
  kxtest::TempDir t;
  const std::string T = t.path();
  t.File("-q/a.txt", "1");
  t.File("-g", "22");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"-q", "/q"}, P(T, "-q/a.txt") + "\n"},  // a folder named "-q"
      {{".", "-g", "/q", "/g"}, P(T, "-g") + "  2\n"},  // the mask "-g"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto r = Kx(c.args, T);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  auto r = Kx({"-dx"}, T);
  EXPECT_EQ(r.err, "Verzeichnis existiert nicht!\n");
  EXPECT_EQ(r.status, 1);
}

}  // namespace
