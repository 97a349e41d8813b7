// The column text file (/e), the CSV file (/csv) and the /xml file, and failures to write them.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "lister_harness.h"

namespace {

using kxe2e::Kx;
namespace fs = std::filesystem;

// A fixture whose names hold the characters that CSV and the field separation must survive.
struct Tree {
  kxtest::TempDir t;
  kxtest::TempDir outDir;  // outside the scanned tree
  std::string A, Q, P;     // a.txt (5 bytes), q"x.txt (3 bytes), p|q.txt (12 bytes)
  Tree() {
    A = t.File("a.txt", "12345");
    Q = t.File("q\"x.txt", "abc");
    P = t.File("p|q.txt", "123456789012");
  }
  std::string Out(const std::string& name) const { return outDir / name; }
};

TEST(ListerOutputFiles, ContentOfEachFile) {
  Tree tr;
  const std::string T = tr.t.path();
  // A "|" in a name stays inside its field: every size stays in the size column.
  const std::string listing = T + "/a.txt  " + "  " + " 5\r\n" +  //
                              T + "/p|q.txt" + "  " + "12\r\n" +  //
                              T + "/q\"x.txt" + "  " + " 3\r\n";
  const std::string title = "Datei" + std::string(T.size() + 3, ' ') + "  Gr.\r\n" + std::string(T.size() + 13, '-') + "\r\n";
  const std::string csv = "\"" + T + "/a.txt\";\"5\"\r\n" +   //
                          "\"" + T + "/p|q.txt\";\"12\"\r\n" +  //
                          "\"" + T + "/q\"\"x.txt\";\"3\"\r\n";
  const std::string xml = T + "/a.txt|5\r\n" + T + "/p|q.txt|12\r\n" + T + "/q\"x.txt|3\r\n";
  struct Case {
    std::vector<std::string> opts;
    std::string list, csv, xml;  // expected file contents; empty = the file is not named
  };
  const Case cases[] = {
      {{"/e" + tr.Out("l.txt")}, listing, "", ""},
      {{"/ft", "/e" + tr.Out("l.txt")}, title + listing, "", ""},
      {{"/csv" + tr.Out("l.csv")}, "", csv, ""},
      {{"/ft", "/csv" + tr.Out("l.csv")}, "", "\"Datei\";\"Gr.\"\r\n" + csv, ""},
      {{"/ft", "/xml" + tr.Out("l.xml")}, "", "", xml},  // raw entry lines, never a title
      {{"/ft", "/e" + tr.Out("l.txt"), "/csv" + tr.Out("l.csv"), "/xml" + tr.Out("l.xml")}, title + listing,
       "\"Datei\";\"Gr.\"\r\n" + csv, xml},
      // Quotation marks around the name go; the later of two names counts.
      {{"/e\"" + tr.Out("x.txt") + "\"", "/e" + tr.Out("l.txt")}, listing, "", ""},
      {{"/E\"" + tr.Out("l.txt") + "\""}, listing, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.opts));
    for (const char* f : {"l.txt", "l.csv", "l.xml", "x.txt"}) fs::remove(tr.Out(f));
    std::vector<std::string> args{T, "/q", "/g", "/fs"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    auto r = Kx(args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fs::exists(tr.Out("l.txt")), !c.list.empty());
    EXPECT_EQ(fs::exists(tr.Out("l.csv")), !c.csv.empty());
    EXPECT_EQ(fs::exists(tr.Out("l.xml")), !c.xml.empty());
    EXPECT_FALSE(fs::exists(tr.Out("x.txt")));
    if (!c.list.empty()) EXPECT_EQ(kxtest::ReadFile(tr.Out("l.txt")), c.list);
    if (!c.csv.empty()) EXPECT_EQ(kxtest::ReadFile(tr.Out("l.csv")), c.csv);
    if (!c.xml.empty()) EXPECT_EQ(kxtest::ReadFile(tr.Out("l.xml")), c.xml);
  }
  // No temporary file is left behind.
  for (const auto& e : fs::directory_iterator(tr.outDir.path()))
    EXPECT_TRUE(e.path().filename() == "l.txt") << e.path();
}

TEST(ListerOutputFiles, RelativeNamesAndBareCsv) {
  Tree tr;
  // A relative name is taken against the current folder; an existing file is replaced.
  kxtest::WriteFile(tr.Out("l.txt"), "old content that is longer than the new list\r\n");
  auto r = Kx({tr.t.path(), "a.txt", "/q", "/el.txt", "-csv../" + fs::path(tr.outDir.path()).filename().string() + "/l.csv"},
              tr.outDir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(kxtest::ReadFile(tr.Out("l.txt")), tr.A + "\r\n");
  EXPECT_EQ(kxtest::ReadFile(tr.Out("l.csv")), "\"" + tr.A + "\"\r\n");
  // A bare /csv, and names that are empty once their quotation marks are gone, name no
  // file: the list goes to standard output.
  for (const char* opt : {"/csv", "/e\"\"", "/xml\"", "/csv\"\""}) {
    SCOPED_TRACE(opt);
    r = Kx({tr.t.path(), "a.txt", "/q", opt}, tr.outDir.path());
    EXPECT_EQ(r.out, tr.A + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(ListerOutputFiles, FailedWritesNameTheFileAndEndWithStatus1) {
  Tree tr;
  const std::string missing = tr.Out("nodir/l.txt");
  const std::string folder = tr.outDir.Dir("folder");
  struct Case {
    std::vector<std::string> opts;
    std::string failing;  // the file named in the message
  };
  const Case cases[] = {
      {{"/e" + missing}, missing},
      {{"/csv" + missing}, missing},
      {{"/xml" + missing}, missing},
      {{"/e/dev/full"}, "/dev/full"},
      {{"/e" + folder}, folder},
      // The files before the failing one are saved; the failure still ends the run.
      {{"/e" + tr.Out("l.txt"), "/csv/dev/full"}, "/dev/full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.opts));
    std::vector<std::string> args{tr.t.path(), "a.txt"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    for (bool quiet : {true, false}) {
      if (quiet) args.push_back("/q");
      auto r = Kx(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      // One German line naming the file, then the system's reason.
      const std::string head = "Fehler beim Speichern der Datei \"" + c.failing + "\"";
      std::string progress = quiet ? ""
                                   : kxe2e::Banner() + kxe2e::Status("") + kxe2e::kClearStatus +
                                         "Gefundene Dateien: 1\nFormatiere Liste ...\nSpeichere Liste ...\n";
      ASSERT_EQ(r.err.substr(0, progress.size() + head.size()), progress + head);
      EXPECT_EQ(r.err.find('\n', progress.size()), r.err.size() - 1) << r.err;
      if (quiet) args.pop_back();
    }
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/full was replaced";
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(fs::exists(tr.Out("nodir")));
  }
  EXPECT_EQ(kxtest::ReadFile(tr.Out("l.txt")), tr.A + "\r\n");
}

TEST(ListerOutputFiles, ExistingFilesUntouchedWhenNothingIsFound) {
  Tree tr;
  for (const char* f : {"l.txt", "l.csv", "l.xml"}) kxtest::WriteFile(tr.Out(f), std::string("old ") + f);
  auto r = Kx({tr.t.path(), "*.none", "/e" + tr.Out("l.txt"), "/csv" + tr.Out("l.csv"), "/xml" + tr.Out("l.xml")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kxe2e::Banner() + kxe2e::Status("") + kxe2e::kClearStatus + "Keine Dateien gefunden!\n");
  for (const char* f : {"l.txt", "l.csv", "l.xml"}) EXPECT_EQ(kxtest::ReadFile(tr.Out(f)), std::string("old ") + f);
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

// Saving through a link writes the file the link names, and the link stays; a file of
// several names is written in place so that every name shows the list.
TEST(ListerOutputFiles, LinksAndFurtherNamesSeeTheList) {
  Tree tr;
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // link → its text ("/…" counts from the case folder)
    std::string hardLink;                                    // a second name of data/t.txt
    std::string cwd, named;                                  // folder of the run (in the case folder), the name given
    std::string written;                                     // the file that gets the list
  };
  const std::string longName = "data/" + std::string(250, 'n');
  const Case cases[] = {
      {"link to a file beside", {{"links/l", "../data/t.txt"}}, "", "", "links/l", "data/t.txt"},
      {"chain of links", {{"links/l2", "l1"}, {"links/l1", "/data/t.txt"}}, "", "links", "l2", "data/t.txt"},
      {"a link's text counts from its folder", {{"links/l", "../data/l"}, {"data/l", "t.txt"}}, "", "", "links/l",
       "data/t.txt"},
      {"dangling link", {{"links/l", "../data/new.txt"}}, "", "links", "l", "data/new.txt"},
      {"hard link", {}, "links/h", "", "links/h", "data/t.txt"},
      {"name that leaves no room for a longer one", {}, "", "", longName, longName},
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
    if (!c.hardLink.empty()) fs::create_hard_link(data + "/t.txt", base + "/" + c.hardLink);

    auto r = Kx({tr.t.path(), "a.txt", "/q", "/e" + c.named}, base + "/" + c.cwd);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(kxtest::ReadFile(base + "/" + c.written), tr.A + "\r\n");
    if (c.written != "data/t.txt") EXPECT_EQ(kxtest::ReadFile(data + "/t.txt"), "old");
    if (c.written == "data/t.txt") EXPECT_EQ(ModeOf(data + "/t.txt"), 0640u);
    for (const auto& [link, text] : c.links) {
      EXPECT_TRUE(fs::is_symlink(base + "/" + link)) << link;
      if (fs::is_symlink(base + "/" + link))
        EXPECT_EQ(fs::read_symlink(base + "/" + link).string(), text[0] == '/' ? base + text : text);
    }
    if (!c.hardLink.empty()) {
      EXPECT_TRUE(fs::equivalent(base + "/" + c.hardLink, data + "/t.txt"));
      EXPECT_EQ(fs::hard_link_count(data + "/t.txt"), 2u);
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
