// Linux only: dot names as hidden entries, symbolic links (made and walked), mode bits seen by
// another user, and a descriptor limit set in a child process.
#include <gtest/gtest.h>

#include <sys/resource.h>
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

namespace fs = std::filesystem;
using kxtest::BrixState;
using kxtest::ReadFile;
using kxtest::TempDir;

// "$" in the results stands for the scratch folder.
class FileFunctionsPosix : public kxtest::ScriptFolderTest {};

// A broken link is no entry on either side.
TEST_F(FileFunctionsPosix, RenameOfABrokenLink) {
  ASSERT_EQ(symlink("gone", (t_ / "broken").c_str()), 0);
  Expect({{"return os.path.rename(D .. '/broken', D .. '/x')", "nil, $/broken: No such file or directory"}});
  EXPECT_TRUE(fs::is_symlink(t_ / "broken"));
}

// Refusals of the file system, seen by a user without rights.
TEST_F(FileFunctionsPosix, RefusedByPermissions) {
  t_.File("ro/f.txt", "kept");
  t_.File("src.txt", "new");
  t_.Dir("locked");
  t_.Dir("ro/sub");
  chmod((t_ / "ro").c_str(), 0555);
  chmod((t_ / "locked").c_str(), 0);
  const std::string got = kxtest::RunUnprivileged([&] {
    BrixState child;
    Prepare(child);
    std::string out;
    for (const char* code : {
             "return os.path.remove(D .. '/ro/f.txt')",
             "return os.path.remove(D .. '/ro/sub')",
             "return os.path.rmdir(D .. '/ro/sub')",
             "return os.path.mkdir(D .. '/ro/new/deeper')",
             "return os.path.copy(D .. '/src.txt', D .. '/ro/f.txt')",
             "return os.path.copy(D .. '/src.txt', D .. '/ro/g.txt')",
             "return os.path.move(D .. '/ro/f.txt', D .. '/g.txt')",
             "return os.path.rename(D .. '/ro/sub', D .. '/ro/sub2')",
             "return os.path.chdir(D .. '/locked')",
         })
      out += child.Eval(code) + "\n";
    return out;
  });
  EXPECT_EQ(got, Expanded("nil, $/ro/f.txt: Cannot remove file\n"
                          "nil, $/ro/sub: Cannot remove directory\n"
                          "nil, $/ro/sub: Cannot remove directory\n"
                          "nil, $/ro/new/deeper: Cannot create directory\n"
                          "nil, $/src.txt: Cannot copy file\n"
                          "nil, $/src.txt: Cannot copy file\n"
                          "nil, $/ro/f.txt: Cannot move file\n"
                          "nil, $/ro/sub: Cannot rename file or directory\n"
                          "nil, $/locked: Cannot set directory\n"));
  EXPECT_EQ(ReadFile(t_ / "ro/f.txt"), "kept");
}

// A link to a folder is removed itself; its target and what it holds stay. Through a final
// "/" the path names the target folder, which is not empty.
TEST_F(FileFunctionsPosix, FolderLinksAreRemovedThemselves) {
  t_.File("full/keep.txt", "kept");
  t_.Dir("empty");
  t_.File("f.txt");
  for (const char* l : {"l1", "l2", "l3"}) fs::create_directory_symlink(t_ / "full", t_ / l);
  fs::create_directory_symlink(t_ / "empty", t_ / "le");
  fs::create_symlink(t_ / "f.txt", t_ / "lf");
  Expect({
      {"return os.path.rmdir(D .. '/l1')", "true"},
      {"return os.path.remove(D .. '/l2')", "true"},
      {"return os.path.rmdir(D .. '/le')", "true"},
      {"return os.path.rmdir(D .. '/l3/')", "nil, $/l3/: Cannot remove directory"},
      {"return os.path.rmdir(D .. '/lf')", "nil, $/lf: No such directory"},
  });
  for (const char* gone : {"l1", "l2", "le"}) EXPECT_FALSE(fs::exists(fs::symlink_status(t_ / gone))) << gone;
  EXPECT_TRUE(fs::is_symlink(t_ / "l3"));
  EXPECT_TRUE(fs::is_symlink(t_ / "lf"));
  EXPECT_EQ(ReadFile(t_ / "full/keep.txt"), "kept");
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(t_ / "empty")));
}

// Hidden dot names, a folder link and a link back up that would loop.
TEST_F(FileFunctionsPosix, ListingsWithHiddenEntriesAndLinks) {
  for (const char* f : {"a.txt", ".hid.txt", "sub/e.txt", ".hdir/g.txt"}) t_.File(f, "12345");
  fs::create_directory_symlink(t_ / "sub", t_ / "link");
  fs::create_directory_symlink(t_.path(), t_ / "sub/up");
  Expect({
      {"return table.concat(os.path.list(D .. '/*.txt', false, true), ' ')", "$/.hid.txt $/a.txt"},
      // Links are listed, never entered.
      {"return table.concat(os.path.list(D .. '/*.zzz', false, false, false, true), ' ')", "$/link $/sub"},
      {"return table.concat(os.path.list(D .. '/*.txt', true), ' ')", "$/a.txt $/sub/e.txt"},
      {"return table.concat(os.path.list(D .. '/*.txt', true, true), ' ')",
       "$/.hdir/g.txt $/.hid.txt $/a.txt $/sub/e.txt"},
      {"return table.concat(os.path.list(D .. '/*', true, false, false, true), ' ')", "$/link $/sub $/sub/up"},
      {"local e = os.path.listinfo(D .. '/sub/*', false, false, false, true) "
       "return #e, e[1].name, e[1].attributes & 1040, e[1].shortname",
       "1, up, 1040, "},
  });
}

// A listing holds only a few folders open whatever the depth: 300 levels under a limit
// of 64 descriptors still find the file at the bottom.
TEST(DirectoryListingPosix, DepthIsNotLimitedByOpenFolders) {
  TempDir t;
  std::string deep = t.path();
  for (int i = 0; i < 300; ++i) deep += "/d";
  fs::create_directories(deep);
  kxtest::WriteFile(deep + "/x.txt", "");
  const std::string got = kxtest::RunInChild([&] {
    struct rlimit lim{64, 64};
    setrlimit(RLIMIT_NOFILE, &lim);
    BrixState lua;
    return lua.Eval("local t = os.path.list('" + t.path() + "/*.txt', true) return #t, t[1]");
  });
  EXPECT_EQ(got, "1, " + deep + "/x.txt");
}

}  // namespace
}  // namespace kx
