// Linux only: saving where the system sets the rules — the kernel's link protection, a full
// disk, a run ended by a signal. Every saver is checked: output files, table.savestrings and
// zip:close (through a script's main chunk).
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "e2e/lister_harness.h"
#include "posix/test_support_posix.h"

namespace {

using kxe2e::Kx;
using kxe2e::LuaQuoted;
using kxtest::Names;
namespace fs = std::filesystem;

struct Savers {
  kxtest::TempDir tree, aside;
  Savers() { tree.File("a.txt", "12345"); }
  // The lister's /e list of the tree into `file`.
  kxtest::RunResult List(const std::string& file) const { return Kx({tree.path(), "a.txt", "/q", "/e" + file}); }
  // A script's main chunk, its print on standard error.
  kxtest::RunResult Script(const std::string& lua) const {
    return Kx({tree.path(), "a.txt", "/q", "/s" + aside.File("s.lua", lua)});
  }
  kxtest::RunResult SaveStrings(const std::string& file, const std::string& text = "x") const {
    return Script("print(table.savestrings({" + LuaQuoted(text) + "}, " + LuaQuoted(file) + "))");
  }
  // An archive at `file` (new, or opened) gets the file `add`, stored.
  kxtest::RunResult ZipClose(const std::string& file, const std::string& add) const {
    return Script("local z = zip() assert(z:open(" + LuaQuoted(file) + ")) assert(z:add(" + LuaQuoted(add) +
                  ", 'added', true)) print(z:close())");
  }
};

// ------------------------------------------------------------------ the kernel's link rules

// A sticky folder everyone may write (as /tmp), owned by root, holding links of another user:
// l → t.txt (a file everyone may write), d and d2 → missing files.
struct StickyLinks {
  kxtest::TempDir t;
  std::string S;
  StickyLinks() : S(t.Dir("sticky")) {
    chmod(S.c_str(), 01777);
    kxtest::WriteFile(S + "/t.txt", "old");
    chmod((S + "/t.txt").c_str(), 0666);
    const struct passwd* pw = getpwnam("nobody");
    if (!pw) throw std::runtime_error("no user nobody");
    for (const auto& [link, to] : {std::pair{"l", "t.txt"}, {"d", "new.txt"}, {"d2", "new2.txt"}}) {
      fs::create_symlink(to, S + "/" + link);
      if (lchown((S + "/" + link).c_str(), pw->pw_uid, pw->pw_gid) != 0) throw std::runtime_error("lchown");
    }
  }
};

// With the setting as the system has it, a save through another user's link succeeds exactly
// when a plain open by the same user does.
TEST(ListerSaving, ThroughAnotherUsersLinkAsThePlainOpen) {
  if (!kxtest::RunningAsRoot()) GTEST_SKIP() << "needs root to give links to another user";
  StickyLinks k;
  Savers s;
  const int fd = open((k.S + "/l").c_str(), O_WRONLY);
  const bool fileOpens = fd >= 0;
  if (fd >= 0) close(fd);
  const int fd2 = open((k.S + "/d2").c_str(), O_WRONLY | O_CREAT, 0666);
  const bool danglingOpens = fd2 >= 0;
  if (fd2 >= 0) close(fd2);

  auto r = s.List(k.S + "/l");
  EXPECT_EQ(r.status == 0, fileOpens) << r.err;
  EXPECT_EQ(kxtest::ReadFile(k.S + "/t.txt") != "old", fileOpens);
  r = s.List(k.S + "/d");
  EXPECT_EQ(r.status == 0, danglingOpens) << r.err;
  EXPECT_EQ(fs::exists(k.S + "/new.txt"), danglingOpens);
  EXPECT_TRUE(fs::is_symlink(k.S + "/l"));
  EXPECT_TRUE(fs::is_symlink(k.S + "/d"));
}

// Turns fs.protected_symlinks on for the test (a setting of the whole system: this test runs
// alone) and back to what it was.
class ProtectedSymlinks {
 public:
  ProtectedSymlinks() {
    std::ifstream("/proc/sys/fs/protected_symlinks") >> old_;
    Set("1");
  }
  ~ProtectedSymlinks() { Set(old_); }

 private:
  static void Set(const std::string& v) {
    std::ofstream f("/proc/sys/fs/protected_symlinks");
    f << v << "\n";
    if (!f.flush()) throw std::runtime_error("cannot set fs.protected_symlinks");
  }
  std::string old_ = "0";
};

// With the kernel's link protection on, another user's link in a sticky folder is followed by
// no save (root's neither): each fails as a refused save does (an archive already at open,
// where it is read through the link), and nothing is made or changed.
TEST(ListerSaving, KernelLinkProtectionChangesSystemWideSetting) {
  if (!kxtest::RunningAsRoot()) GTEST_SKIP() << "needs root to change fs.protected_symlinks";
  StickyLinks k;
  Savers s;
  ProtectedSymlinks on;
  for (const char* link : {"/l", "/d"}) {
    SCOPED_TRACE(link);
    const std::string file = k.S + link;
    auto r = s.List(file);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Fehler beim Speichern der Datei \"" + file + "\": Zugriff verweigert\n");
    r = s.SaveStrings(file);
    EXPECT_EQ(r.err, "false\n");
    // An archive is read through the link when it is opened: the kernel refuses that already.
    r = s.Script("print(zip():open(" + LuaQuoted(file) + "))");
    EXPECT_EQ(r.err, "nil\tcannot create or open zip file \"" + file + "\"\n");
  }
  EXPECT_EQ(kxtest::ReadFile(k.S + "/t.txt"), "old");
  EXPECT_EQ(Names(k.S), (std::vector<std::string>{"d", "d2", "l", "t.txt"}));
}

// ------------------------------------------------------------------ a full disk

// A hard-linked file is written in place. Where the new content does not fit beside the old,
// the save fails and the old content stays whole (it was cut and half written before).
TEST(ListerSaving, FullDiskKeepsTheOldContent) {
  if (!kxtest::RunningAsRoot()) GTEST_SKIP() << "needs root to mount a tmpfs";
  Savers s;
  // A list of about 110 KB: 400 long names.
  for (int i = 0; i < 400; ++i) s.tree.File(std::string(240, 'n') + std::to_string(i) + ".txt");
  const std::string big = s.aside.File("big.bin", std::string(110000, 'b'));
  const std::string oldArchive = s.aside / "old.zip";
  ASSERT_EQ(kxtest::Run({"zip", "-q", "-j", oldArchive, s.tree / "a.txt"}).status, 0);
  struct Case {
    const char* what;
    std::string old;
    std::function<kxtest::RunResult(const std::string&)> save;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"/e", "old list\r\n", [&](const std::string& f) { return Kx({s.tree.path(), "*", "/q", "/e" + f}); }, 1,
       "Fehler beim Speichern der Datei \"\": Kein Speicherplatz auf dem Datentraeger\n"},
      {"savestrings", "old strings\r\n",
       [&](const std::string& f) { return s.SaveStrings(f, std::string(110000, 's')); }, 0, "false\n"},
      {"zip:close", kxtest::ReadFile(oldArchive), [&](const std::string& f) { return s.ZipClose(f, big); }, 0,
       "nil\tcannot write zip file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kxtest::SmallTmpfs disk(s.aside.path(), 1 << 20);
    const std::string file = disk.path() + "/f", second = disk.path() + "/second";
    kxtest::WriteFile(file, c.old);
    fs::create_hard_link(file, second);
    // Room for the new content once (where it is built), not twice.
    disk.LeaveFree(160 * 1024);
    auto r = c.save(file);
    EXPECT_EQ(r.status, c.status);
    std::string err = c.err;
    if (size_t q = err.find("\"\""); q != std::string::npos) err.insert(q + 1, file);
    EXPECT_EQ(r.err, err);
    EXPECT_TRUE(kxtest::ReadFile(file) == c.old) << "the old content is lost";
    EXPECT_EQ(kxtest::HardLinkCount(file), 2u);
    EXPECT_EQ(Names(disk.path()), (std::vector<std::string>{"f", "filler", "second"}));
  }
}

// ------------------------------------------------------------------ a run ended by a signal

// What a process holds open in `folder` (its unnamed temporary files among them): the sizes.
std::vector<off_t> OpenFilesIn(pid_t pid, const std::string& folder) {
  std::vector<off_t> sizes;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = opendir(fds.c_str());
  if (!d) return sizes;
  while (const dirent* e = readdir(d)) {
    char target[4096];
    const std::string link = fds + "/" + e->d_name;
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    struct stat st;
    if (n <= 0 || std::string(target, size_t(n)).rfind(folder + "/", 0) != 0 || stat(link.c_str(), &st) != 0)
      continue;
    sizes.push_back(st.st_size);
  }
  closedir(d);
  return sizes;
}

// An archive being written is ended at a point where its new content is half written: the
// reading of its second entry waits. Whatever the signal (SIGKILL too), no temporary file is
// left and the archive is the old one, whole.
TEST(ListerSaving, SignalDuringASaveLeavesNoTemporaryFile) {
  if (!kxtest::RunningAsRoot()) GTEST_SKIP() << "needs root to hold a read (fanotify)";
  Savers s;
  const std::string folder = s.aside.Dir("out"), archive = folder + "/a.zip";
  ASSERT_EQ(kxtest::Run({"zip", "-q", "-j", archive, s.tree / "a.txt"}).status, 0);
  const std::string old = kxtest::ReadFile(archive);
  const std::string first = s.aside.File("first.bin", std::string(3 << 20, 'f'));
  const std::string second = s.aside.File("second.bin", "second");
  const std::string script = s.aside.File(
      "z.lua", "local z = zip() z:open(" + LuaQuoted(archive) + ") z:add(" + LuaQuoted(first) + ", 'first', true) z:add(" +
                   LuaQuoted(second) + ", 'second', true) print(z:close())");
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    kxtest::ReadGate gate(second);
    kxtest::RunningProgram run({KANDOREX_BIN, s.tree.path(), "a.txt", "/q", "/s" + script}, "", kxe2e::Env());
    ASSERT_TRUE(gate.WaitForReader());
    off_t written = 0;
    for (off_t size : OpenFilesIn(run.pid(), folder)) written = std::max(written, size);
    EXPECT_GE(written, 1 << 20);
    kill(run.pid(), sig);
    gate.Release();
    EXPECT_EQ(run.Finish().status, 128 + sig);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"a.zip"});
    EXPECT_TRUE(kxtest::ReadFile(archive) == old) << "the archive changed";
  }
}

// The file size limit ends the run by its signal (SIGXFSZ at its default): the save leaves no
// temporary file and the old list stays.
TEST(ListerSaving, FileSizeLimitLeavesNoTemporaryFile) {
  Savers s;
  for (int i = 0; i < 40; ++i) s.tree.File("file-with-a-name-long-enough-to-fill-the-list-" + std::to_string(i));
  const std::string folder = s.aside.Dir("out"), file = folder + "/l.txt";
  kxtest::WriteFile(file, "old");
  auto r = kxtest::Run({"/bin/sh", "-c", "ulimit -f 1; exec \"$0\" \"$@\"", KANDOREX_BIN, s.tree.path(), "/q",
                        "/e" + file},
                       "", "", kxe2e::Env());
  EXPECT_EQ(r.status, 128 + SIGXFSZ);
  EXPECT_EQ(kxtest::ReadFile(file), "old");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"l.txt"});
}

// Ctrl-C during the walk: the status line is cleared, as at a normal end, before the run ends
// by the signal.
TEST(ListerSaving, InterruptClearsTheStatusLine) {
  Savers s;
  const std::string script = s.aside.File("wait.lua", "function OnFile(p) io.read() return true end");
  kxtest::RunningProgram run({KANDOREX_BIN, s.tree.path(), "a.txt", "/s" + script}, "", kxe2e::Env());
  const std::string status = kxe2e::Status("");
  EXPECT_TRUE(run.WaitUntil([&](const std::string& err) { return err.find(status) != std::string::npos; }));
  kill(run.pid(), SIGINT);
  const kxtest::RunResult r = run.Finish();
  EXPECT_EQ(r.status, 128 + SIGINT);
  EXPECT_EQ(r.err, kxe2e::Banner() + status + kxe2e::kClearStatus);
}

}  // namespace
