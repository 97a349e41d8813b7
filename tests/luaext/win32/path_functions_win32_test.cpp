// Windows paths: drive letters, UNC shares, "\" roots, the read-only attribute and the
// temporary folder from TMP.
#include "luaext/path_functions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "luaext/luaext_test_state.h"
#include "luaext/script_cases.h"
#include "luaext/win32/file_attributes.h"
#include "test_support.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using kxtest::Fs;
using kxtest::BrixState;
using kxtest::LuaString;
using kxtest::TempDir;

using Case = kxtest::ScriptCase;
using kxtest::ExpectResults;

// Lua literals below are raw strings: "\\" in them is one backslash for Lua.
TEST(PathFunctionsWin32, DrivesAndRoots) {
  // Each case pairs a script with its expected results joined by ", ". A trailing separator leaves
  // an empty basename ('C:\a\' gives ""), any letter with a colon is a drive ('x:y' gives "x:"),
  // drive comparison in relativepath ignores case ('c:\A\f.txt' under 'C:\a' is "f.txt"), and
  // joining past the root stops at 'C:\'.
  ExpectResults({
      {R"(return os.path.DIR_SEP)", R"(\)"},
      {R"(return os.path.basename('C:\\a\\b.txt'), os.path.basename('C:b.txt'), os.path.basename('C:\\a\\'))",
       "b.txt, b.txt, "},
      {R"(return os.path.extension('C:\\a\\b.txt'), os.path.extension('C:x.y\\b'))", ".txt, "},
      {R"(return os.path.dirname('C:\\a\\b.txt'))", R"(C:\a)"},
      {R"(return os.path.dirname('C:\\b.txt'))", R"(C:\)"},
      {R"(return os.path.dirname('C:b.txt'))", "C:"},
      {R"(return os.path.dirname('\\b.txt'))", R"(\)"},
      {R"(return os.path.drive('C:\\a'), os.path.drive('c:'), os.path.drive('x:y'))", "C:, c:, x:"},
      {R"(return os.path.drive('\\\\server\\share\\dir\\file'))", R"(\\server\share)"},
      {R"(return os.path.drive('\\\\server\\'))", R"(\\server)"},
      {R"(return os.path.drive('\\a'), os.path.drive('a\\b'))", ", "},
      {R"(return os.path.splitdrive('C:\\a'))", R"(C:, \a)"},
      {R"(return os.path.splitdrive('\\\\server\\share\\dir\\f'))", R"(\\server\share, \dir\f)"},
      {R"(return os.path.splitdrive('a\\b'))", R"(, a\b)"},
      {R"(return os.path.split('C:\\b.txt'))", R"(C:\, b.txt)"},
      {R"(return os.path.changedir('C:\\a\\b.txt', 'D:\\x'))", R"(D:\x\b.txt)"},
      {R"(return os.path.changedir('C:\\a\\b.txt', ''))", R"(\b.txt)"},
      {R"(return os.path.relativepath('C:\\a\\b', 'C:\\a\\c\\f.txt'))", R"(..\c\f.txt)"},
      {R"(return os.path.relativepath('C:\\a', 'c:\\A\\f.txt'))", "f.txt"},
      {R"(return os.path.relativepath('C:\\a', 'D:\\x\\y.txt'))", R"(D:\x\y.txt)"},
      {R"(return os.path.isrelativepath('C:\\a'), os.path.isrelativepath('\\a'), os.path.isrelativepath('a\\b'))",
       "false, false, true"},
      {R"(return os.path.join('C:\\a', 'b'), os.path.join('C:\\a\\b', '..\\c'))", R"(C:\a\b, C:\a\c)"},
      {R"(return os.path.join('C:\\a', 'D:\\x'), os.path.join('C:\\a\\b', '..\\..\\..'))", R"(D:\x, C:\)"},
      {R"(return os.path.fullpath('C:\\a\\.\\b\\..\\c'), os.path.fullpath('C:\\a\\..\\..'))", R"(C:\a\c, C:\)"},
  });
}

// The forward slash is an ordinary character of os.path's path syntax.
TEST(PathFunctionsWin32, ForwardSlashIsNoSeparator) {
  // Since '/' does not split, basename returns the whole text and dirname is empty.
  ExpectResults({
      {"return os.path.basename('a/b/c.txt'), os.path.dirname('a/b/c.txt')", "a/b/c.txt, "},
  });
}

TEST(PathFunctionsWin32, TmpDirFromTmp) {
  kxtest::EnvGuard env;
  // The trailing backslash in TMP is dropped from the result, so 'C:\some\tmp\' comes back as
  // 'C:\some\tmp'.
  env.Set("TMP", R"(C:\some\tmp\)");
  ExpectResults({{"return os.path.tmpdir()", R"(C:\some\tmp)"}});
}

// The read-only attribute makes a file read-only; on a folder it does not stop the probe.
TEST(PathFunctionsWin32, ReadOnlyAttribute) {
  TempDir t;
  t.File("ro.txt", "kept");
  t.Dir("rodir");
  // The file and the folder both get the attribute, so the test can show it acts on files but not
  // on folders.
  for (const char* p : {"ro.txt", "rodir"}) kxtest::AddAttributes(t / p, FILE_ATTRIBUTE_READONLY);
  // One state serves every call below, so the global D set in the first case stays visible to the
  // later scripts.
  BrixState lua;
  ExpectResults(lua, {
      {"D = " + LuaString(t.path()), ""},
      {R"(return os.path.flags(D .. '\\ro.txt') & 1)", "1"},
      {R"(return os.path.isreadonly(D .. '\\rodir'))", "false"},
  });
  // Under Wine run as root the attribute does not block writing, so the checks that need a refused
  // write are skipped there.
  if (!kxtest::ReadOnlyAttributeHolds(t / "ro.txt")) GTEST_SKIP() << "read-only files are writable here";
  ExpectResults(lua, {{R"(return os.path.isreadonly(D .. '\\ro.txt'))", "true"}});
  // The probes leave nothing behind in the folder, and the read-only file keeps its content.
  EXPECT_TRUE(fs::is_empty(Fs(t / "rodir")));
  EXPECT_EQ(kxtest::ReadFile(t / "ro.txt"), "kept");
}

}  // namespace
}  // namespace kx
