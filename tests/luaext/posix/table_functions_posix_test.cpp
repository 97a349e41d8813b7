// Linux only: FIFOs, /dev/full, a file size limit and an unprivileged user.
#include "luaext/table_functions.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "luaext/table_script.h"
#include "posix/test_support_posix.h"

namespace kx {
namespace {

using kxtest::BrixState;
using kxtest::Names;
using kxtest::ReadFile;
using kxtest::Script;
using kxtest::TempDir;

TEST(TableFunctions, LoadGivesNilForWhatIsNoReadableFile) {
  TempDir dir;
  dir.Dir("sub");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  Script lua(dir);
  EXPECT_EQ(lua.Eval("return select('#', table.loadstrings(D .. 'missing.txt')), table.loadstrings(D .. 'missing.txt')"),
            "1, nil");
  EXPECT_EQ(lua.Eval("return table.loadstrings(D .. 'sub'), table.loadstrings(D .. 'fifo'), table.loadstrings('')"),
            "nil, nil, nil");
  EXPECT_EQ(lua.Eval("return table.loadstrings()"),
            "error: snippet:1: bad argument #1 to 'loadstrings' (string expected, got no value)");
}

TEST(TableFunctions, FailedSaveKeepsTheOldFile) {
  TempDir dir;
  Script lua(dir);
  EXPECT_EQ(lua.Eval("return table.savestrings({'a'}, D .. 'no/such/folder/f.txt')"), "false");
  EXPECT_EQ(lua.Eval("return table.savestrings({'a'}, D)"), "false");
  EXPECT_EQ(lua.Eval("return table.savestrings({'a'}, '/dev/full')"), "false");
  EXPECT_TRUE(Names(dir.path()).empty());

  // A write that fails half-way (the file size limit) leaves the old content and no
  // temporary file beside it.
  const std::string sub = dir.Dir("w");
  const std::string file = dir.File("w/list.txt", "old\r\n");
  chmod(sub.c_str(), 0777);
  chmod(file.c_str(), 0666);
  const std::string got = kxtest::RunUnprivileged([&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    BrixState child;
    return child.Eval("F = '" + file + "' local t = {} for i = 1, 100 do t[i] = 'line ' .. i end "
                      "local failed = table.savestrings(t, F) "
                      "return failed, table.concat(table.loadstrings(F), '|'), table.savestrings({'short'}, F)");
  });
  EXPECT_EQ(got, "false, old, true");
  EXPECT_EQ(ReadFile(file), "short\r\n");
  EXPECT_EQ(Names(sub), std::vector<std::string>{"list.txt"});
}

// A file the user may not write is never replaced, also where the folder would let a new file
// take its place; root writes it as cp would.
TEST(TableFunctions, FailedSaveOfAFileTheUserCannotReplace) {
  for (mode_t folderMode : {0555, 0777}) {
    SCOPED_TRACE(folderMode);
    TempDir dir;
    const std::string sub = dir.Dir("ro");
    const std::string file = dir.File("ro/list.txt", "old\r\n");
    chmod(file.c_str(), 0444);
    chmod(sub.c_str(), folderMode);
    const std::string got = kxtest::RunUnprivileged([&] {
      BrixState child;
      return child.Eval("return table.savestrings({'new'}, '" + file + "'), #table.loadstrings('" + file + "')");
    });
    EXPECT_EQ(got, "false, 1");
    EXPECT_EQ(ReadFile(file), "old\r\n");
    EXPECT_EQ(Names(sub), std::vector<std::string>{"list.txt"});
    chmod(sub.c_str(), 0755);
    if (kxtest::RunningAsRoot()) {
      BrixState root;
      EXPECT_EQ(root.Eval("return table.savestrings({'root'}, '" + file + "')"), "true");
      EXPECT_EQ(ReadFile(file), "root\r\n");
    }
  }
}

// Where no temporary file can be made anywhere (a folder the user may not write, an unusable
// temporary folder), a file the user may write is still saved as a plain save would: an
// empty list empties it.
TEST(TableFunctions, SaveWithoutAnyTemporaryFile) {
  for (const char* lines : {"", "'new'"}) {
    SCOPED_TRACE(lines);
    TempDir dir;
    const std::string sub = dir.Dir("ro");
    const std::string file = dir.File("ro/f", "old\r\n");
    chmod(file.c_str(), 0666);
    chmod(sub.c_str(), 0555);
    const std::string got = kxtest::RunUnprivileged([&] {
      kxtest::SetEnv("TMPDIR", dir / "missing");
      BrixState child;
      return child.Eval("return table.savestrings({" + std::string(lines) + "}, '" + file + "')");
    });
    EXPECT_EQ(got, "true");
    EXPECT_EQ(ReadFile(file), *lines ? "new\r\n" : "");
    EXPECT_EQ(Names(sub), std::vector<std::string>{"f"});
  }
}

// Saved and replaced in a folder whose path is longer than one system call takes.
TEST(TableFunctions, SavesBeyondThePathLimit) {
  TempDir dir;
  const kxtest::DeepFolder deep(dir.path());
  const std::string file = deep.path() + "/list.txt";
  BrixState lua;
  EXPECT_EQ(lua.Eval("F = '" + file + "' return table.savestrings({'a', 'b'}, F), table.savestrings({'c'}, F), "
                     "table.concat(table.loadstrings(F), '|')"),
            "true, true, c");
}

}  // namespace
}  // namespace kx
