// Linux only: os.shellexecute is xdg-open and a direct start here; the cases start touch and a
// stand-in xdg-open.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "luaext/luaext_test_state.h"
#include "luaext/script_cases.h"
#include "test_support.h"

namespace kx {
namespace {

using kxtest::BrixState;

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

  kxtest::ExpectResults(lua, {
      {"return os.shellexecute('open', '/nonexistent/prog')", "false"},
      {"return os.shellexecute('open', 'kx-no-such-program-here')", "false"},
      {"return os.shellexecute('open', '')", "false"},
      {"return os.shellexecute('open', '/usr/bin/touch', 'z', '/nonexistent')", "false"},
      {"return os.shellexecute('print', '/usr/bin/touch', 'z')", "false"},  // no other verbs here
  });
  // A text holding a zero byte would reach the system cut short: nothing is started.
  for (const std::string& code : {
           "return os.shellexecute('open', '/usr/bin/touch\\0x', " + Quoted(dir / "n1") + ")",
           "return os.shellexecute('open', '/usr/bin/touch', " + Quoted(dir / "n2\\0x") + ")",
           "return os.shellexecute('open', '/usr/bin/touch', 'n3', " + Quoted(dir.path() + "\\0x") + ")",
       })
    EXPECT_EQ(lua.Eval(code), "false") << code;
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

}  // namespace
}  // namespace kx
