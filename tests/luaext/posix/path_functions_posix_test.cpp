// Linux only: "\" and ":" as name characters, the "/" root, TMPDIR, symbolic links, FIFOs and
// mode bits seen by another user.
#include "luaext/path_functions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "luaext/luaext_test_state.h"
#include "luaext/script_cases.h"
#include "posix/test_support_posix.h"

namespace kx {
namespace {

using kxtest::BrixState;

using Case = kxtest::ScriptCase;
using kxtest::ExpectResults;
using kxtest::Names;

TEST(PathFunctionsPosix, BackslashAndColonAreNameCharacters) {
  ExpectResults({
      {"return os.path.basename('a\\\\b.txt')", "a\\b.txt"},
      {"return os.path.basename('C:b.txt')", "C:b.txt"},
      {"return os.path.dirname('C:\\\\a\\\\b.txt')", ""},
      {"return os.path.drive('C:\\\\a')", ""},
      {"return os.path.splitdrive('C:\\\\a')", ", C:\\a"},
      {"return os.path.isrelativepath('C:\\\\a')", "true"},
  });
}

TEST(PathFunctionsPosix, RootAndTmpDir) {
  ExpectResults({
      {"return os.path.fullpath('/a/./b/../c')", "/a/c"},
      {"return os.path.fullpath('/a/..//..')", "/"},
      {"return os.path.join('/', 'etc')", "/etc"},
  });
  kxtest::EnvGuard env;
  env.Set("TMPDIR", "/some/tmp/");
  ExpectResults({{"return os.path.tmpdir()", "/some/tmp"}});
}

class PathQueriesPosix : public kxtest::ScriptFolderTest {
 protected:
  void SetUp() override {
    t_.File("f.txt", "12345");
    t_.File(".hidden");
    t_.Dir("d");
    symlink((t_ / "f.txt").c_str(), (t_ / "lf").c_str());
    symlink((t_ / "d").c_str(), (t_ / "ld").c_str());
    symlink((t_ / "gone").c_str(), (t_ / "dangling").c_str());
    mkfifo((t_ / "fifo").c_str(), 0644);
  }
};

TEST_F(PathQueriesPosix, LinksAndFifos) {
  // Each line: exists, isfile, isdir, islink.
  const std::string q = "local p = D .. '/' .. ...; return os.path.exists(p), os.path.isfile(p), "
                        "os.path.isdir(p), os.path.islink(p)";
  ExpectResults(lua_, {
      {"Q = function(...) " + q + " end", ""},
      {"return Q('lf')", "true, true, false, true"},
      {"return Q('ld')", "false, false, true, true"},  // a folder link is no entry to exists
      {"return Q('dangling')", "false, false, false, true"},
      {"return Q('fifo')", "true, true, false, false"},
      {"return os.path.flags(D .. '/.hidden')", "34"},  // a dot name is hidden here
      {"return os.path.flags(D .. '/ld')", "1040"},     // link + directory
      {"return os.path.isreadonly(D .. '/fifo')", "true"},  // no reader: not writable now
  });
}

// Permissions are real only for an unprivileged user.
TEST_F(PathQueriesPosix, IsReadOnlyForAnotherUser) {
  t_.File("ro.txt");
  chmod((t_ / "ro.txt").c_str(), 0444);
  t_.Dir("empty");
  chmod(t_.path().c_str(), 0755);
  t_.Dir("rodir");
  chmod((t_ / "rodir").c_str(), 0555);
  const std::string got = kxtest::RunUnprivileged([&] {
    BrixState child;
    Prepare(child);
    return child.Eval("return os.path.isreadonly(D .. '/ro.txt'), os.path.isreadonly(D .. '/rodir'), "
                      "os.path.isreadonly(D .. '/empty'), os.path.isreadonly(D .. '/f.txt')");
  });
  // "empty" and f.txt belong to the test's user: not writable for the other one.
  EXPECT_EQ(got, kxtest::RunningAsRoot() ? "true, true, true, true" : "true, true, false, false");
  EXPECT_EQ(Names(t_ / "rodir"), std::vector<std::string>{});
  EXPECT_EQ(Names(t_ / "empty"), std::vector<std::string>{});
}

// The probe passes over whatever already carries its name, leaving it as it was.
TEST_F(PathQueriesPosix, IsReadOnlyPassesOverEntriesOfTheProbesName) {
  t_.Dir("w/ROtmp0.tmp");
  ASSERT_EQ(symlink("gone", (t_ / "w/ROtmp1.tmp").c_str()), 0);
  t_.Dir("v");
  ASSERT_EQ(symlink("gone", (t_ / "v/ROtmp0.tmp").c_str()), 0);
  ExpectResults(lua_, {
      {"return os.path.isreadonly(D .. '/w')", "false"},
      {"return os.path.isreadonly(D .. '/v')", "false"},
  });
  EXPECT_EQ(Names(t_ / "w"), (std::vector<std::string>{"ROtmp0.tmp", "ROtmp1.tmp"}));
  EXPECT_EQ(Names(t_ / "v"), std::vector<std::string>{"ROtmp0.tmp"});
  namespace fs = std::filesystem;
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(t_ / "w/ROtmp0.tmp")));
  EXPECT_FALSE(fs::exists(t_ / "w/gone"));  // the dangling links still dangle
  EXPECT_FALSE(fs::exists(t_ / "v/gone"));
}

}  // namespace
}  // namespace kx
