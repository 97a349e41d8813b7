// Linux only: links, owners and permission bits, devices (/dev/full), unprivileged users and
// the file size limit.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "e2e/lister_harness.h"
#include "platform/input_file.h"
#include "platform/utf8.h"
#include "posix/test_support_posix.h"

namespace {

using kxe2e::Kx;
namespace fs = std::filesystem;

struct Tree {
  kxtest::TempDir t;
  kxtest::TempDir outDir;  // outside the scanned tree
  std::string A;           // a.txt (5 bytes)
  Tree() { A = t.File("a.txt", "12345"); }
  std::string Out(const std::string& name) const { return outDir / name; }
};

// A device is written directly, never replaced; the files before the failing one are saved.
TEST(ListerOutputFiles, FullDeviceNamesTheFileAndStaysADevice) {
  Tree tr;
  const struct {
    std::vector<std::string> opts;
  } cases[] = {{{"/e/dev/full"}}, {{"/e" + tr.Out("l.txt"), "/csv/dev/full"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.opts));
    std::vector<std::string> args{tr.t.path(), "a.txt", "/q"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    auto r = Kx(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Fehler beim Speichern der Datei \"/dev/full\": ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/full was replaced";
  }
  EXPECT_EQ(kxtest::ReadFile(tr.Out("l.txt")), tr.A + "\r\n");
}

// Names in a folder that start with ".": the temporary files of a save are ".NAME.XXXXXX".
std::vector<std::string> DotFiles(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string()[0] == '.') found.push_back(e.path().filename().string());
  return found;
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Saving through a link writes the file the link names, and the link stays.
TEST(ListerOutputFiles, LinksSeeTheTargetsList) {
  Tree tr;
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // link → its text ("/…" counts from the case folder)
    std::string cwd, named;                                  // folder of the run (in the case folder), the name given
    std::string written;                                     // the file that gets the list
  };
  const Case cases[] = {
      {"link to a file beside", {{"links/l", "../data/t.txt"}}, "", "links/l", "data/t.txt"},
      {"chain of links", {{"links/l2", "l1"}, {"links/l1", "/data/t.txt"}}, "links", "l2", "data/t.txt"},
      {"a link's text counts from its folder", {{"links/l", "../data/l"}, {"data/l", "t.txt"}}, "", "links/l",
       "data/t.txt"},
      {"dangling link", {{"links/l", "../data/new.txt"}}, "links", "l", "data/new.txt"},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "case" + std::to_string(k++);
    const std::string base = tr.outDir.Dir(name), links = tr.outDir.Dir(name + "/links"),
                      data = tr.outDir.Dir(name + "/data");
    kxtest::WriteFile(data + "/t.txt", "old");
    chmod((data + "/t.txt").c_str(), 0640);
    for (const auto& [link, text] : c.links) fs::create_symlink(text[0] == '/' ? base + text : text, base + "/" + link);

    auto r = Kx({tr.t.path(), "a.txt", "/q", "/e" + c.named}, base + "/" + c.cwd);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(kxtest::ReadFile(base + "/" + c.written), tr.A + "\r\n");
    if (c.written != "data/t.txt") {
      EXPECT_EQ(kxtest::ReadFile(data + "/t.txt"), "old");
    } else {
      EXPECT_EQ(ModeOf(data + "/t.txt"), 0640u);
    }
    for (const auto& [link, text] : c.links) {
      EXPECT_TRUE(fs::is_symlink(base + "/" + link)) << link;
      if (fs::is_symlink(base + "/" + link)) {
        EXPECT_EQ(fs::read_symlink(base + "/" + link).string(), text[0] == '/' ? base + text : text);
      }
    }
    EXPECT_EQ(DotFiles(links), std::vector<std::string>{});
    EXPECT_EQ(DotFiles(data), std::vector<std::string>{});
  }
}

// A run as root replaces another user's files without taking them over.
TEST(ListerOutputFiles, ReplacedFilesKeepOwnerGroupAndMode) {
  if (!kxtest::RunningAsRoot()) GTEST_SKIP() << "needs root to hand files to another user";
  Tree tr;
  struct passwd* pw = getpwnam("nobody");
  ASSERT_NE(pw, nullptr);
  const uid_t uid = pw->pw_uid;
  const gid_t gid = pw->pw_gid;
  for (const char* f : {"l.txt", "l.csv"}) {
    kxtest::WriteFile(tr.Out(f), "old");
    ASSERT_EQ(chown(tr.Out(f).c_str(), uid, gid), 0);
    ASSERT_EQ(chmod(tr.Out(f).c_str(), 0604), 0);
  }
  auto r = Kx({tr.t.path(), "a.txt", "/q", "/e" + tr.Out("l.txt"), "/csv" + tr.Out("l.csv")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(kxtest::ReadFile(tr.Out("l.txt")), tr.A + "\r\n");
  EXPECT_EQ(kxtest::ReadFile(tr.Out("l.csv")), "\"" + tr.A + "\"\r\n");
  for (const char* f : {"l.txt", "l.csv"}) {
    struct stat st;
    ASSERT_EQ(stat(tr.Out(f).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, uid) << f;
    EXPECT_EQ(st.st_gid, gid) << f;
    EXPECT_EQ(st.st_mode & 07777, 0604u) << f;
  }
  EXPECT_EQ(DotFiles(tr.outDir.path()), std::vector<std::string>{});
}

// A user who may write a file but not its folder saves as a plain save would; a file the
// user may not write stays refused and untouched.
TEST(ListerOutputFiles, WritableFileInAFolderThatIsNot) {
  Tree tr;
  const std::string folder = tr.outDir.Dir("locked");
  const std::string mine = folder + "/mine.txt", theirs = folder + "/theirs.txt";
  kxtest::WriteFile(mine, "old");
  kxtest::WriteFile(theirs, "old");
  if (kxtest::RunningAsRoot()) {
    struct passwd* pw = getpwnam("nobody");
    ASSERT_NE(pw, nullptr);
    ASSERT_EQ(chown(mine.c_str(), pw->pw_uid, pw->pw_gid), 0);
  }
  ASSERT_EQ(chmod(mine.c_str(), 0644), 0);
  ASSERT_EQ(chmod(theirs.c_str(), 0444), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  auto run = [&](const std::string& file) {
    return kxtest::RunUnprivileged([&] {
      auto r = Kx({tr.t.path(), "a.txt", "/q", "/e" + file});
      return std::to_string(r.status) + " " + r.err;
    });
  };
  EXPECT_EQ(run(mine), "0 ");
  EXPECT_EQ(kxtest::ReadFile(mine), tr.A + "\r\n");
  EXPECT_EQ(run(theirs), "1 Fehler beim Speichern der Datei \"" + theirs + "\": Zugriff verweigert\n");
  EXPECT_EQ(kxtest::ReadFile(theirs), "old");
  EXPECT_EQ(DotFiles(folder), std::vector<std::string>{});
}

// A file the user may not write is refused and untouched even where the folder would take a
// new file in its place (no sticky bit); root replaces it, as cp would.
TEST(ListerOutputFiles, FileTheUserMayNotWriteInAWritableFolder) {
  Tree tr;
  const std::string folder = tr.outDir.Dir("open");
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  for (const char* option : {"/e", "/csv", "/xml"}) {
    SCOPED_TRACE(option);
    const std::string file = folder + "/theirs" + std::string(option + 1) + ".txt";
    kxtest::WriteFile(file, "old");
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    const std::string got = kxtest::RunUnprivileged([&] {
      auto r = Kx({tr.t.path(), "a.txt", "/q", option + file});
      return std::to_string(r.status) + " " + r.err;
    });
    EXPECT_EQ(got, "1 Fehler beim Speichern der Datei \"" + file + "\": Zugriff verweigert\n");
    EXPECT_EQ(kxtest::ReadFile(file), "old");
    EXPECT_EQ(ModeOf(file), 0444u);
    if (kxtest::RunningAsRoot()) {
      auto r = Kx({tr.t.path(), "a.txt", "/q", option + file});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(kxtest::ReadFile(file), "old");
      EXPECT_EQ(ModeOf(file), 0444u);
    }
  }
  EXPECT_EQ(DotFiles(folder), std::vector<std::string>{});
}

// Output files in a folder whose path is longer than one system call takes, new and replaced.
TEST(ListerOutputFiles, PathsBeyondTheSystemLimit) {
  Tree tr;
  const kxtest::DeepFolder deep(tr.outDir.path());
  const std::string d = deep.path();
  for (int round = 0; round < 2; ++round) {
    auto r = Kx({tr.t.path(), "a.txt", "/q", "/e" + d + "/l.txt", "/csv" + d + "/l.csv", "/xml" + d + "/l.xml"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  for (const char* name : {"/l.txt", "/l.csv", "/l.xml"}) {
    std::string text;
    ASSERT_FALSE(kx::platform::ReadWholeFile(kx::platform::FromUtf8(d + name), text)) << name;
    EXPECT_NE(text.find("a.txt"), std::string::npos) << name;
  }
  // find walks relative to open folders: no temporary file is left.
  EXPECT_EQ(kxtest::Run({"find", tr.outDir.path(), "-name", ".*"}).out, "");
}

// A save that fails while writing (here: the file size limit) leaves no temporary file; a
// replaced file keeps its old content.
TEST(ListerOutputFiles, FailedWritesLeaveNoTemporaryFile) {
  Tree tr;
  for (int i = 0; i < 40; ++i) tr.t.File("file-with-a-name-long-enough-to-fill-the-list-" + std::to_string(i));
  const std::string replaced = tr.Out("replaced.txt"), linked = tr.Out("linked.txt");
  kxtest::WriteFile(replaced, "old");
  kxtest::WriteFile(linked, "old");
  fs::create_hard_link(linked, tr.Out("second-name.txt"));
  for (const std::string& file : {replaced, linked}) {
    SCOPED_TRACE(file);
    // An ignored SIGXFSZ makes a write beyond the limit fail (EFBIG) instead of ending the run.
    auto r = kxtest::Run({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", KANDOREX_BIN,
                          tr.t.path(), "/q", "/e" + file},
                         "", "", kxe2e::Env());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Fehler beim Speichern der Datei \"" + file + "\": ", 0), 0u) << r.err;
  }
  EXPECT_EQ(kxtest::ReadFile(replaced), "old");
  EXPECT_EQ(DotFiles(tr.outDir.path()), std::vector<std::string>{});
}

}  // namespace
