// What the status line shows of names whose characters take two UTF-16 units.
// (Write failures, closed pipes and terminals: e2e/posix, e2e/win32.)
#include "lister_harness.h"

namespace {

using kxe2e::Banner;
using kxe2e::kClearStatus;
using kxe2e::Kx;
using kxe2e::Status;

TEST(ListerConsole, StatusLineNeverCutsASurrogatePair) {
  const std::string smiley = "\xf0\x9f\x98\x80";  // U+1F600: two UTF-16 units
  auto times = [](const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
  };
  // The folder read last is the start folder plus "/" plus the name; its last 70 units are shown.
  const struct {
    std::string name, shown;
  } cases[] = {
      {times(smiley, 40) + "z", times(smiley, 34) + "z "},       // the cut would split a pair
      {times(smiley, 40), times(smiley, 35)},                    // the cut falls between pairs
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.name));
    kxtest::TempDir t;
    t.Dir(c.name + "/s");
    auto r = Kx({t.path(), "/r"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, kxe2e::ThroughNarrow(Banner() + Status("") + Status(t.path()) + "Scanne: " + c.shown + "\r" +
                                          kClearStatus + "Keine Dateien gefunden!\n"));
  }
}

}  // namespace
