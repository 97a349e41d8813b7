// Linux only: "-" starts options as "/" does (the Linux profile of the command line; a "/"
// parameter naming an existing entry is a path, which every start folder here shows).
#include "e2e/lister_harness.h"

namespace {

using kxe2e::Kx;
using kxe2e::P;

TEST(ListerDashOptions, DashIsASynonymOfSlash) {
  kxtest::TempDir t;
  const std::string T = t.path();
  t.File("a.txt", "1");
  t.File("b.doc", "22");
  const std::string a = P(T, "a.txt"), b = P(T, "b.doc");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{T, "-q", "-G", "-fs"}, a + "  1\n" + b + "  2\n"},
      {{"-lx1", T, "-q", "*.doc"}, b + "  32\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto r = Kx(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  for (const char* typed : {"-dx", "-e"}) {
    auto r = Kx({typed}, T);
    EXPECT_EQ(r.err, kxe2e::WrongParameter(typed));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
  }
  auto r = Kx({"-?"}, T);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("/?              = Diese Hilfe anzeigen\n"), std::string::npos) << r.err;
}

}  // namespace
