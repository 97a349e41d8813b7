// Linux: folders and file contents read ahead on worker threads change nothing a user sees:
// the same commands run on one processor (where the walk reads alone) and on all give the
// same list, messages, status lines, output files and exit status, on a tree of everything a
// walk can meet. And where a script could tell (a hook that changes the tree, a file's access
// time), nothing is read ahead of it.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/lister_harness.h"
#include "posix/test_support_posix.h"

namespace {

using kxe2e::Kx;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t k = text.find(what); k != std::string::npos; k = text.find(what, k + 1)) ++n;
  return n;
}

void MakeFile(const std::string& path, const std::string& content) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
  close(fd);
}

void MakeDir(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path; }

// The option that runs `text` as the script (appended: gcc 12 misreads a prefix
// concatenation under -Wrestrict).
std::string ScriptOption(const kxtest::TempDir& aside, const std::string& text) {
  std::string option = "/s";
  option += aside.File("s.lua", text);
  return option;
}

// A folder larger than a worker reads at once.
// Folders of every depth and width, files with content and descriptions, a chain deeper than
// the walk keeps open, hidden, unreadable and unsearchable folders, a FIFO, links to folders
// (one a loop) and nowhere, names that are no UTF-8.
void MakeBigFolder(const std::string& big) {
  MakeDir(big);
  for (int i = 0; i < 30000; ++i) MakeFile(big + "/entry_with_a_long_name_" + std::to_string(i) + ".txt", "");
  MakeDir(big + "/inner");
  MakeFile(big + "/inner/last.txt", "last");
}

void MakeHostileTree(const std::string& top) {
  std::vector<std::string> level{top + "/t"};
  MakeDir(level[0]);
  for (int depth = 0; depth < 4; ++depth) {
    std::vector<std::string> next;
    for (size_t i = 0; i < level.size(); ++i) {
      const std::string& d = level[i];
      for (int f = 0; f < 4; ++f)
        MakeFile(d + "/file" + std::to_string(f) + (f % 2 ? ".txt" : ".dat"), "content " + d + std::to_string(f));
      if (i % 3 == 0) MakeFile(d + "/DESCRIPT.ION", "file1.txt Eine Beschreibung\r\n");
      for (int s = 0; s < 1 + int(i % 4); ++s) {
        next.push_back(d + "/sub" + std::to_string(s));
        MakeDir(next.back());
      }
    }
    level = std::move(next);
  }
  std::string chain = top + "/chain";
  for (int i = 0; i < 80; ++i) {
    MakeDir(chain);
    MakeFile(chain + "/c.txt", std::to_string(i));
    chain += "/c" + std::to_string(i);
  }
  MakeDir(top + "/.hidden");
  MakeFile(top + "/.hidden/h.txt", "h");
  MakeDir(top + "/locked");
  MakeFile(top + "/locked/l.txt", "l");
  ASSERT_EQ(chmod((top + "/locked").c_str(), 0), 0);
  MakeDir(top + "/listonly");
  MakeFile(top + "/listonly/o.txt", "o");
  ASSERT_EQ(chmod((top + "/listonly").c_str(), 0444), 0);
  ASSERT_EQ(mkfifo((top + "/t/fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("t", (top + "/to_t").c_str()), 0);
  ASSERT_EQ(symlink(".", (top + "/t/loop").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (top + "/dangling.txt").c_str()), 0);
  MakeDir(top + "/bad\xfe");
  MakeFile(top + "/bad\xfe/x\xff.txt", "bad");
}

// Runs the lister as the unprivileged user (so that the locked folders are locked), on one
// processor or on all, and gathers everything it wrote.
std::string RunAll(const std::string& out, bool oneProcessor, std::vector<std::string> args) {
  return kxtest::RunUnprivileged([&] {
    std::vector<std::string> argv{KANDOREX_BIN};
    for (const std::string& a : args) argv.push_back(a);
    const std::vector<std::string> files{out + "/list.txt", out + "/list.csv", out + "/list.xml"};
    for (const std::string& f : files) unlink(f.c_str());
    kxtest::RunResult r = oneProcessor ? kxtest::RunOnOneProcessor(argv, "", "", kxe2e::Env())
                                       : kxtest::Run(argv, "", "", kxe2e::Env());
    std::string text = "status " + std::to_string(r.status) + "\nout:\n" + r.out + "\nerr:\n" + r.err;
    for (const std::string& f : files) {
      struct stat st;
      if (stat(f.c_str(), &st) == 0) text += "\n" + f + ":\n" + kxtest::ReadFile(f);
    }
    return text;
  });
}

unsigned Processors() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? unsigned(CPU_COUNT(&set)) : 1;
}

TEST(ListerReadAhead, OneProcessorAndAllGiveTheSameRun) {
  ASSERT_GE(Processors(), 2u) << "the comparison needs a second processor for the workers";
  kxtest::TempDir t;
  MakeHostileTree(t.path());
  kxtest::TempDir aside;
  MakeBigFolder(aside / "big");
  kxtest::TempDir out;
  ASSERT_EQ(chmod(out.path().c_str(), 0777), 0);
  const std::string top = t.path(), tree = t / "t";
  const std::string files[] = {"/e" + out.path() + "/list.txt", "/csv" + out.path() + "/list.csv",
                               "/xml" + out.path() + "/list.xml"};
  const std::vector<std::vector<std::string>> commands = {
      {top, "*", "/r"},  // status lines
      {top, "*", "/r", "/h", "/v", "/q", "/g", "/d", "/ae", "/b", "/x"},
      {tree, "*.txt", "/r", "/h", "/q", "/c", "/l8", "/lx4", files[0], files[1], files[2]},
      {tree, "*", "/r", "/h", "/vv", "/dcs", "/g"},
      {tree + ";" + top + "/chain;" + aside.path() + "/big", "{^file[0-3]\\.(txt|dat)$};last.txt", "/r", "/q", "/b"},
  };
  for (const auto& args : commands) {
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    const std::string alone = RunAll(out.path(), true, args);
    EXPECT_NE(alone.find("status 0\n"), std::string::npos) << alone.substr(0, 2000);
    EXPECT_EQ(RunAll(out.path(), false, args), alone);
  }
}

// With OnDirectory or OnFile the walk reads alone: what the hook changes in a folder not yet
// read is what the list shows.
TEST(ListerReadAhead, HooksThatChangeTheTreeSeeTheirChanges) {
  kxtest::TempDir t;
  for (int i = 0; i < 200; ++i) {
    std::string d = t / "d";
    d += std::to_string(i);
    MakeDir(d);
    MakeDir(d + "/inner");
    MakeFile(d + "/inner/f.txt", "old");
  }
  kxtest::TempDir aside;
  // A new file in each folder the hook is asked about is listed.
  {
    auto r = Kx({t.path(), "*.txt", "/r", "/q",
                 ScriptOption(aside, "function OnDirectory(p)\n"
                                     "  local f = io.open(p .. '/new.txt', 'w') f:close() return true\n"
                                     "end\n")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(r.out, "/new.txt"), 401u);  // the start folder is asked about too
  }
  // A file rewritten by OnFile is checksummed as rewritten.
  {
    auto r = Kx({t.path(), "f.txt", "/r", "/q", "/c",
                 ScriptOption(aside, "function OnFile(p)\n"
                                     "  local f = io.open(p, 'w') f:write('123456789') f:close() return true\n"
                                     "end\n")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Count(r.out, "  CBF43926"), 200u) << r.out.substr(0, 1000);
  }
}

// Contents read ahead are read after the find data: the access time shown is the one before
// the run read the file. (As the unprivileged user, the run cannot keep the access time of
// another user's file from moving.)
TEST(ListerReadAhead, ContentIsReadAfterTheAccessTimeIsTaken) {
  kxtest::TempDir t;
  for (int d = 0; d < 20; ++d) {
    std::string dir = t / "d";
    dir += std::to_string(d);
    MakeDir(dir);
    for (int f = 0; f < 10; ++f) {
      const std::string file = dir + "/f" + std::to_string(f) + ".txt";
      MakeFile(file, "AB");
      kxtest::SetTimes(file, kxe2e::Mtime(), kxe2e::Atime());
    }
  }
  const std::string out = kxtest::RunUnprivileged([&] {
    return kxtest::Run({KANDOREX_BIN, t.path(), "*.txt", "/r", "/q", "/c", "/l2", "/da"}, "", "", kxe2e::Env()).out;
  });
  EXPECT_EQ(Count(out, "  30694C07  AB  20.11.2017 08:15\n"), 200u) << out.substr(0, 2000);
}

// What OnScanStart makes is there to read.
TEST(ListerReadAhead, ReadingStartsAfterOnScanStart) {
  kxtest::TempDir t;
  kxtest::TempDir aside;
  auto r = Kx({t.path(), "*.txt", "/r", "/q",
               ScriptOption(aside, "function OnScanStart()\n"
                                   "  for i = 1, 50 do\n"
                                   "    local d = " + kxe2e::LuaQuoted(t.path()) + " .. '/s' .. i\n"
                                   "    os.path.mkdir(d)\n"
                                   "    local f = io.open(d .. '/x.txt', 'w') f:close()\n"
                                   "  end\n"
                                   "end\n")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Count(r.out, "/x.txt"), 50u) << r.out;
}

}  // namespace
