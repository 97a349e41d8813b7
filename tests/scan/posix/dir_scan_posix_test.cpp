// Walks over what only POSIX systems make here: FIFOs, dot-names as hidden, symbolic links,
// names that are not UTF-8, permissions and bind mounts.
#include "scan/dir_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/utf8.h"
#include "posix/test_support_posix.h"
#include "scan/scan_recorder.h"

namespace {

using kx::platform::ToUtf8;
using kx::platform::FromUtf8;
using kxtest::Recorder;
using kxtest::Sorted;

TEST(DirScanWalk, HiddenAndSystemFilters) {
  kxtest::TempDir t;
  t.File(".hidden.txt");
  t.File(".hdir/in.txt");
  t.File("plain.txt");
  ASSERT_EQ(mkfifo((t / "pipe.txt").c_str(), 0644), 0);
  auto run = [&](kx::TDirAttsSet da, kx::TFileAttsSet fa) {
    kx::TBrixDirScan s;
    Recorder r;
    r.Attach(s);
    s.DirectoryAttributes = da;
    s.FileAttributes = fa;
    s.SetDirectory(FromUtf8(t.path()));
    EXPECT_TRUE(s.Execute());
    std::vector<std::string> all = r.files;
    for (size_t i = 1; i < r.dirs.size(); ++i) all.push_back(r.dirs[i] + "/");
    for (auto& p : all) p = p.substr(t.path().size() + 1);
    return Sorted(all);
  };
  EXPECT_EQ(run(0, 0), (std::vector<std::string>{"plain.txt"}));
  EXPECT_EQ(run(kx::daIncludeHidden, kx::faIncludeHidden),
            (std::vector<std::string>{".hdir/", ".hdir/in.txt", ".hidden.txt", "plain.txt"}));
  // A FIFO is a system entry: listed with the system filter, and listing it never blocks.
  EXPECT_EQ(run(0, kx::faIncludeSystem), (std::vector<std::string>{"pipe.txt", "plain.txt"}));
  EXPECT_EQ(run(0, kx::faOnlyArchive | kx::faIncludeSystem), (std::vector<std::string>{"plain.txt"}));
}

TEST(DirScanWalk, DirectoryLinksAreReportedButNeverEntered) {
  kxtest::TempDir t;
  t.File("d/a.txt");
  ASSERT_EQ(symlink(".", (t / "d/loop").c_str()), 0);
  ASSERT_EQ(symlink((t / "d").c_str(), (t / "up").c_str()), 0);
  kx::TBrixDirScan s;
  Recorder r;
  r.Attach(s);
  s.SetDirectory(FromUtf8(t.path()));
  ASSERT_TRUE(s.Execute());
  EXPECT_EQ(Sorted(r.files), (std::vector<std::string>{t / "d/a.txt"}));
  auto it = std::find(r.dirs.begin(), r.dirs.end(), t / "d/loop");
  ASSERT_NE(it, r.dirs.end());
  uint32_t a = r.dirAttrs[size_t(it - r.dirs.begin())];
  EXPECT_TRUE(a & kx::platform::kAttrDirectory);
  EXPECT_TRUE(a & kx::platform::kAttrReparsePoint);
  EXPECT_EQ(std::count(r.dirs.begin(), r.dirs.end(), t / "up"), 1);
}

TEST(DirScanWalk, NamesWithInvalidUtf8RoundTrip) {
  kxtest::TempDir t;
  std::string bad = t / "bad\xff\xfe.txt";
  kxtest::WriteFile(bad, "x");
  kx::TBrixDirScan s;
  Recorder r;
  r.Attach(s);
  s.SetDirectory(FromUtf8(t.path()));
  s.SetFileName(u"*.txt");
  ASSERT_TRUE(s.Execute());
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0], bad);  // the reported name converts back to the very bytes
  EXPECT_TRUE(kx::platform::FileExists(FromUtf8(r.files[0])));
}

// Unreadable folders are skipped silently. Run as an unprivileged user, since root reads anything.
TEST(DirScanWalk, UnreadableFolderIsSkipped) {
  kxtest::TempDir t;
  t.File("open/a.txt");
  t.File("closed/b.txt");
  chmod((t / "closed").c_str(), 0);
  chmod(t.path().c_str(), 0755);
  std::string got = kxtest::RunUnprivileged([&] {
    kx::TBrixDirScan s;
    std::string out;
    s.SetDirectory(FromUtf8(t.path()));
    s.OnProcessFile = [&](const std::u16string& p, kx::TEntryData&) { out += ToUtf8(p) + "\n"; };
    out += s.Execute() ? "ok\n" : "failed\n";
    return out;
  });
  EXPECT_EQ(got, t / "open/a.txt" + "\nok\n");
}

// A bind mount of a folder inside itself makes a cycle without any link; the walk must
// still read every folder once. Needs the right to mount (CI runs as root).
TEST(DirScanWalk, BindMountCycleIsReadOnce) {
  kxtest::TempDir t;
  t.File("a/f.txt");
  t.Dir("a/b/c");
  std::string a = t / "a", c = t / "a/b/c";
  if (kxtest::Run({"mount", "--bind", a, c}).status != 0) GTEST_SKIP() << "mounting needs privileges";
  kx::TBrixDirScan s;
  Recorder r;
  r.Attach(s);
  s.SetDirectory(FromUtf8(a));
  bool ok = s.Execute();
  kxtest::Run({"umount", c});
  EXPECT_TRUE(ok);
  EXPECT_EQ(r.files, (std::vector<std::string>{a + "/f.txt"}));
}


}  // namespace
