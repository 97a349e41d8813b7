// The column text file (/e), the CSV file (/csv) and the /xml file, and failures to write them.
// (Links, owners, permissions, devices and size limits: e2e/posix.)
#include <filesystem>
#include <set>

#include "lister_harness.h"

namespace {

using kxe2e::Kx;
using kxe2e::P;
namespace fs = std::filesystem;

// A fixture whose descriptions hold the characters that CSV and the field separation must
// survive (names cannot hold them on every system).
struct Tree {
  kxtest::TempDir t;
  kxtest::TempDir outDir;  // outside the scanned tree
  std::string A, Q, P;     // a.txt (5 bytes), q.txt (3 bytes, described "x"), p.txt (12 bytes, described a|b)
  Tree() {
    A = t.File("a.txt", "12345");
    Q = t.File("q.txt", "abc");
    P = t.File("p.txt", "123456789012");
    t.File("DESCRIPT.ION", "q.txt \"x\"\r\np.txt a|b\r\n");
  }
  std::string Out(const std::string& name) const { return outDir / name; }
};

TEST(ListerOutputFiles, ContentOfEachFile) {
  Tree tr;
  const std::string T = tr.t.path();
  // A "|" in a description stays inside its field: every size stays in the size column.
  const std::string listing = tr.A + "  " + " 5" + "  " + "   \r\n" +  //
                              tr.P + "  " + "12" + "  " + "a|b\r\n" +  //
                              tr.Q + "  " + " 3" + "  " + "\"x\"\r\n";
  const std::string title = "Datei" + std::string(T.size() + 1, ' ') + "  Gr.  Beschr.\r\n" +
                            std::string(T.size() + 20, '-') + "\r\n";
  const std::string csv = "\"" + tr.A + "\";\"5\";\"\"\r\n" +      //
                          "\"" + tr.P + "\";\"12\";\"a|b\"\r\n" +  //
                          "\"" + tr.Q + "\";\"3\";\"\"\"x\"\"\"\r\n";
  const std::string csvTitle = "\"Datei\";\"Gr.\";\"Beschr.\"\r\n";
  const std::string xml = tr.A + "|5|\r\n" + tr.P + "|12|a|b\r\n" + tr.Q + "|3|\"x\"\r\n";
  struct Case {
    std::vector<std::string> opts;
    std::string list, csv, xml;  // expected file contents; empty = the file is not named
  };
  const Case cases[] = {
      {{"/e" + tr.Out("l.txt")}, listing, "", ""},
      {{"/ft", "/e" + tr.Out("l.txt")}, title + listing, "", ""},
      {{"/csv" + tr.Out("l.csv")}, "", csv, ""},
      {{"/ft", "/csv" + tr.Out("l.csv")}, "", csvTitle + csv, ""},
      {{"/ft", "/xml" + tr.Out("l.xml")}, "", "", xml},  // raw entry lines, never a title
      {{"/ft", "/e" + tr.Out("l.txt"), "/csv" + tr.Out("l.csv"), "/xml" + tr.Out("l.xml")}, title + listing,
       csvTitle + csv, xml},
      // Quotation marks around the name go; the later of two names counts.
      {{"/e\"" + tr.Out("x.txt") + "\"", "/e" + tr.Out("l.txt")}, listing, "", ""},
      {{"/E\"" + tr.Out("l.txt") + "\""}, listing, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.opts));
    for (const char* f : {"l.txt", "l.csv", "l.xml", "x.txt"}) fs::remove(tr.Out(f));
    std::vector<std::string> args{T, "*.txt", "/q", "/g", "/b", "/fs"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    auto r = Kx(args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fs::exists(tr.Out("l.txt")), !c.list.empty());
    EXPECT_EQ(fs::exists(tr.Out("l.csv")), !c.csv.empty());
    EXPECT_EQ(fs::exists(tr.Out("l.xml")), !c.xml.empty());
    EXPECT_FALSE(fs::exists(tr.Out("x.txt")));
    if (!c.list.empty()) {
      EXPECT_EQ(kxe2e::ReadList(tr.Out("l.txt")), c.list);
    }
    if (!c.csv.empty()) {
      EXPECT_EQ(kxe2e::ReadList(tr.Out("l.csv")), c.csv);
    }
    if (!c.xml.empty()) {
      EXPECT_EQ(kxe2e::ReadList(tr.Out("l.xml")), c.xml);
    }
  }
  // No temporary file is left behind.
  for (const auto& e : fs::directory_iterator(tr.outDir.path()))
    EXPECT_TRUE(e.path().filename() == "l.txt") << e.path().string();
}

TEST(ListerOutputFiles, RelativeNamesAndBareCsv) {
  Tree tr;
  // A relative name is taken against the current folder; an existing file is replaced.
  kxtest::WriteFile(tr.Out("l.txt"), "old content that is longer than the new list\r\n");
  auto r = Kx({tr.t.path(), "a.txt", "/q", "/el.txt", "/csv" + kxtest::NativeSeparators("../" + fs::path(tr.outDir.path()).filename().string() + "/l.csv")},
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
      {{"/e" + folder}, folder},
      // The files before the failing one are saved; the failure still ends the run.
      {{"/e" + tr.Out("l.txt"), "/csv" + missing}, missing},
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

// Names in a folder besides the expected ones (the temporary files of a save).
std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> found;
  for (const auto& e : fs::directory_iterator(fs::path(dir))) found.insert(e.path().filename().string());
  return found;
}

// A file of several names is written in place, so that every name shows the list; a name that
// leaves no room for a longer one in its folder is saved all the same.
TEST(ListerOutputFiles, FurtherNamesSeeTheListAndLongNamesAreSaved) {
  Tree tr;
  const std::string data = tr.outDir.Dir("data");
  const std::string target = P(data, "t.txt"), second = tr.outDir.Dir("links") + kxtest::kDirSep + "h";
  kxtest::WriteFile(target, "old");
  fs::create_hard_link(fs::path(target), fs::path(second));
  ASSERT_EQ(kxtest::HardLinkCount(target), 2u);
  const std::string longName = P(data, std::string(250, 'n'));
  for (const std::string& named : {second, longName}) {
    SCOPED_TRACE(named);
    auto r = Kx({tr.t.path(), "a.txt", "/q", "/e" + named});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(kxtest::ReadFile(named), tr.A + "\r\n");
  }
  EXPECT_EQ(kxtest::ReadFile(target), tr.A + "\r\n");
  EXPECT_EQ(kxtest::HardLinkCount(target), 2u);
  EXPECT_EQ(Entries(data), (std::set<std::string>{"t.txt", std::string(250, 'n')}));
  EXPECT_EQ(Entries(tr.outDir / "links"), std::set<std::string>{"h"});
}

}  // namespace
