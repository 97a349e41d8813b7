// math.constrain, math.map, os.shellexecute, os.sleep and os.ticks as scripts call them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "luaext_test_state.h"
#include "test_support.h"

namespace kx {
namespace {

using kxtest::BrixState;

struct Case {
  const char* code;
  const char* result;
};

void ExpectResults(const std::vector<Case>& cases) {
  BrixState lua;
  for (const Case& c : cases) EXPECT_EQ(lua.Eval(c.code), c.result) << c.code;
}

TEST(MathFunctions, Constrain) {
  ExpectResults({
      {"return math.constrain(5, 1, 10)", "5"},
      {"return math.constrain(0, 1, 10)", "1"},
      {"return math.constrain(11, 1, 10)", "10"},
      {"return math.constrain(5, 10, 1)", "10"},  // bounds not ordered: the lower test wins
      {"return math.constrain(math.mininteger, 0, math.maxinteger)", "0"},
      // Any argument that is no integer takes the call to floats.
      {"return math.constrain(5, 1.0, 10)", "5.0"},
      {"return math.constrain('5', 1, 10)", "5.0"},
      {"return math.constrain(0.5, 1, 10)", "1.0"},
      {"return math.constrain(10.5, '1', 10)", "10.0"},
      {"return math.constrain(1, 'x', 3)", "error: snippet:1: bad argument #2 to 'constrain' (number expected, got string)"},
      {"return math.constrain(1, 2)", "error: snippet:1: bad argument #3 to 'constrain' (number expected, got no value)"},
      {"return math.constrain({}, 1, 2)", "error: snippet:1: bad argument #1 to 'constrain' (number expected, got table)"},
  });
}

TEST(MathFunctions, Map) {
  ExpectResults({
      {"return math.map(5, 0, 10, 0, 100)", "50"},
      {"return math.map(15, 0, 10, 0, 100)", "150"},  // no clamping
      {"return math.map(5, 0, 10, 100, 0)", "50"},
      {"return math.map(7, 0, 10, 0, 3)", "2"},  // multiplied first, then truncated
      {"return math.map(-5, 0, 10, 0, 3)", "-1"},
      {"return math.map(5, 10, 0, 0, 3)", "1"},
      // Integer arithmetic wraps as Lua's does, the one overflowing quotient included.
      {"return math.map(math.maxinteger, 0, 1, 0, 2)", "-2"},
      {"return math.map(math.mininteger, 0, -1, 0, 1)", "-9223372036854775808"},
      {"return math.map(1, 3, 3, 0, 1)", "error: snippet:1: math.map: empty input range"},
      {"return math.map(2.5, 0, 10, 0, 100)", "25.0"},
      {"return math.map('5', 0, 10, 0, 100)", "50.0"},
      {"return math.map(5, 0, 10, 0, 100.0)", "50.0"},
      {"return math.map(4.0, 3, 3, 0, 1)", "inf"},
      {"return math.map(1, 0, 10, 0, 'x')", "error: snippet:1: bad argument #5 to 'map' (number expected, got string)"},
      {"return math.map(1, 0, 10, 0)", "error: snippet:1: bad argument #5 to 'map' (number expected, got no value)"},
  });
}

TEST(OsFunctions, SleepAndTicks) {
  ExpectResults({
      {"return select('#', os.sleep(1))", "0"},
      {"os.sleep(0) os.sleep(-5) os.sleep(math.mininteger) return 'back'", "back"},
      {"return select('#', os.sleep('2'))", "0"},
      {"os.sleep('x')", "error: snippet:1: bad argument #1 to 'sleep' (number expected, got string)"},
      {"os.sleep(1.5)", "error: snippet:1: bad argument #1 to 'sleep' (number has no integer representation)"},
      {"os.sleep()", "error: snippet:1: bad argument #1 to 'sleep' (number expected, got no value)"},
      {"local t = os.ticks() os.sleep(5) local u = os.ticks() return math.type(t), t > 0, u >= t",
       "integer, true, true"},
  });
}

// The started program runs on by itself; its effect is waited for.
bool AppearsSoon(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

TEST(OsFunctions, ShellExecuteStartsProgramsWithoutAShell) {
  kxtest::TempDir dir;
  BrixState lua;
  // Parameters split at blanks, double quotes group; "$HOME" or ";" reach the program as text.
  std::string params = "\"";
  params.append(dir / "a b").append("\" ").append(dir / "c;$HOME");
  EXPECT_EQ(lua.Eval("return os.shellexecute('open', '/usr/bin/touch', " + Quoted(params) + ")"), "true");
  EXPECT_TRUE(AppearsSoon(dir / "a b"));
  EXPECT_TRUE(AppearsSoon(dir / "c;$HOME"));
  // No verb, a name looked up in PATH, the folder the program runs in, a show code.
  EXPECT_EQ(lua.Eval("return os.shellexecute('', 'touch', 'x', " + Quoted(dir.path()) + ", os.SHOWMAXIMIZED)"),
            "true");
  EXPECT_TRUE(AppearsSoon(dir / "x"));
  EXPECT_EQ(lua.Eval("return os.shellexecute('OPEN', 'touch', " + Quoted(dir / "y") + ")"), "true");
  EXPECT_TRUE(AppearsSoon(dir / "y"));

  const std::vector<Case> refused = {
      {"return os.shellexecute('open', '/nonexistent/prog')", "false"},
      {"return os.shellexecute('open', 'kx-no-such-program-here')", "false"},
      {"return os.shellexecute('open', '')", "false"},
      {"return os.shellexecute('open', '/usr/bin/touch', 'z', '/nonexistent')", "false"},
      {"return os.shellexecute('print', '/usr/bin/touch', 'z')", "false"},  // no other verbs here
  };
  for (const Case& c : refused) EXPECT_EQ(lua.Eval(c.code), c.result) << c.code;
}

// Documents, folders and URLs go to xdg-open, here a stand-in that records its argument.
TEST(OsFunctions, ShellExecuteOpensDocumentsWithTheDefaultApplication) {
  kxtest::TempDir dir;
  const std::string opener = dir.File("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.tmp\" && /bin/mv \"$0.tmp\" \"$0.arg\"\n");
  ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
  const std::string doc = dir.File("notes.txt", "x");
  kxtest::EnvGuard env;
  env.Set("PATH", dir / "bin");
  BrixState lua;
  const std::vector<std::string> opened = {doc, dir.path(), "https://example.org/a?b=1", "mailto:x@example.org"};
  for (const std::string& target : opened) {
    std::remove((opener + ".arg").c_str());
    EXPECT_EQ(lua.Eval("return os.shellexecute('open', " + Quoted(target) + ", 'ignored')"), "true") << target;
    ASSERT_TRUE(AppearsSoon(opener + ".arg")) << target;
    EXPECT_EQ(kxtest::ReadFile(opener + ".arg"), target);
  }
  EXPECT_EQ(lua.Eval("return os.shellexecute('open', " + Quoted(dir / "missing.txt") + ")"), "false");
}

TEST(OsFunctions, ShellExecuteArgumentErrors) {
  ExpectResults({
      {"os.shellexecute('open')", "error: snippet:1: bad argument #2 to 'shellexecute' (string expected, got no value)"},
      {"os.shellexecute()", "error: snippet:1: bad argument #1 to 'shellexecute' (string expected, got no value)"},
      {"os.shellexecute('open', 'x', {})", "error: snippet:1: bad argument #3 to 'shellexecute' (string expected, got table)"},
      {"os.shellexecute('open', 'x', '', true)",
       "error: snippet:1: bad argument #4 to 'shellexecute' (string expected, got boolean)"},
      {"os.shellexecute('open', 'x', nil, nil, 'big')",
       "error: snippet:1: bad argument #5 to 'shellexecute' (number expected, got string)"},
      {"os.shellexecute('open', 'x', nil, nil, 1.5)",
       "error: snippet:1: bad argument #5 to 'shellexecute' (number has no integer representation)"},
  });
}

}  // namespace
}  // namespace kx
