// Reading the command line: wrong parameters, missing start folders, paths and masks.
// (The "-" form of options and "/..." paths are Linux's: e2e/posix.)
#include <algorithm>

#include "lister_harness.h"

namespace {

using kxe2e::Kx;
using kxe2e::P;

TEST(ListerWrongParameters, ReportedWithBannerAndShortHelpAndNothingRuns) {
  kxtest::TempDir t;
  t.File("f.txt", "x");
  struct Case {
    std::vector<std::string> args;
    std::string typed;  // the parameter named in the report
  };
  const Case cases[] = {
      {{"/dx"}, "/dx"},
      {{"/DX"}, "/DX"},
      {{"/dsx"}, "/dsx"},
      {{"/f"}, "/f"},
      {{"/fz"}, "/fz"},
      {{"/fzs"}, "/fzs"},
      {{"/fsz"}, "/fsz"},
      {{"/l"}, "/l"},
      {{"/lx"}, "/lx"},
      {{"/labc"}, "/labc"},
      {{"/l4x"}, "/l4x"},
      {{"/l-5"}, "/l-5"},  // a negative count is refused
      {{"/lx-1"}, "/lx-1"},
      {{"/e"}, "/e"},
      {{"/xml"}, "/xml"},
      {{"/s"}, "/s"},
      {{"/z"}, "/z"},
      {{"/ "}, "/ "},
      // Even with /q; a good option before it has no effect, and nothing after it is read.
      {{"/q", "/g", "/dx"}, "/dx"},
      {{".", "/g", "/dx", "/zz"}, "/dx"},
      {{"/dx", "nope"}, "/dx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto r = Kx(c.args, t.path());
    EXPECT_EQ(r.err, kxe2e::WrongParameter(c.typed));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(ListerMissingDirectory, EndsWithStatus1BeforeAnythingIsScanned) {
  kxtest::TempDir t;
  const std::string T = t.path();
  t.File("f.txt", "x");
  const std::vector<std::string> cases[] = {
      {"nope"},
      {"nope", "/q"},
      {T + ";" + P(T, "nope")},  // the first one exists
      {T + ";nope", "/g"},
      {P(T, "f.txt")},  // a file is not a folder
      {"nope", "/dx"},  // the path is read before the wrong parameter
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    auto r = Kx(args, T);
    EXPECT_EQ(r.err, "Verzeichnis existiert nicht!\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
  }
}

TEST(ListerPathsAndMasks, WhereOptionsPathsAndMasksMayStand) {
  kxtest::TempDir t;
  const std::string T = t.path();
  t.File("a.txt", "1");
  t.File("b.doc", "22");
  t.File("sub/c.txt", "333");
  const std::string a = P(T, "a.txt"), b = P(T, "b.doc");
  struct Case {
    std::vector<std::string> args;
    std::string cwd, out;
  };
  const Case cases[] = {
      {{T, "/q", "/g", "/fs"}, "", a + "  1\n" + b + "  2\n"},
      // Options before, between and after path and mask.
      {{"/q", T, "/g", "*.txt", "/fs"}, "", a + "  1\n"},
      {{"/q", "/g", "/fs"}, T, a + "  1\n" + b + "  2\n"},  // no path: the current folder
      {{".", "*.txt", "*.doc", "/q"}, T, b + "\n"},  // the last mask counts
      {{"sub", "/q"}, T, P(T, "sub/c.txt\n")},
      {{"", T, "*.doc", "/q"}, "", b + "\n"},  // an empty path list is no path list
      {{P(T, "sub;;") + T + ";", "*.doc", "/q"}, "", b + "\n"},
      {{T, "*.txt;*.doc", "/q", "/fs"}, "", a + "\n" + b + "\n"},
      {{T, "*.txt; *.doc", "/q"}, "", a + "\n"},  // the second item begins with a blank
      {{T, "/q", "/r", "/fs", "*.txt"}, "", a + "    \n" + P(T, "sub/c.txt\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto r = Kx(c.args, c.cwd);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(ListerPathsAndMasks, RootIsAPathAndNeverListed) {
  // The root of the temporary folder ("/" or a drive's "X:\"), and the folder below it.
  kxtest::TempDir t;
  const std::string& T = t.path();
  const size_t first = T.find(kxtest::kDirSep), second = T.find(kxtest::kDirSep, first + 1);
  const std::string root = T.substr(0, first + 1), top = T.substr(0, second);
  auto r = Kx({root, "/q", "/vv"});
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> lines;
  for (size_t a = 0, b; (b = r.out.find('\n', a)) != std::string::npos; a = b + 1) {
    std::string line = r.out.substr(a, b - a);
    lines.push_back(line.erase(line.find_last_not_of(' ') + 1));
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(), top), lines.end()) << r.out;
  EXPECT_EQ(std::find(lines.begin(), lines.end(), root), lines.end()) << r.out;
}

TEST(ListerDirectories, FoldersListedButNeverTheStartFolder) {
  kxtest::TempDir t;
  const std::string T = t.path();
  t.File("f.txt", "x");
  t.Dir("sub1");
  t.File("sub2/inner/x.txt", "x");
  t.File(".hid/y.txt", "x");
  t.File(".h", "x");
  kxe2e::MarkHidden(t / ".hid");
  kxe2e::MarkHidden(t / ".h");
  kxe2e::MakeSystemEntry(t / "pipe");
  // The expected list: each path padded to the widest one.
  auto list = [&](std::vector<std::string> rels) {
    size_t w = 0;
    for (auto& r : rels) w = std::max(w, T.size() + 1 + r.size());
    std::string s;
    for (auto& r : rels) s += P(T, r) + std::string(w - T.size() - 1 - r.size(), ' ') + "\n";
    return s;
  };
  struct Case {
    std::vector<std::string> args;
    std::string cwd, out;
  };
  const Case cases[] = {
      {{T, "/v"}, "", list({"f.txt", "sub1", "sub2"})},
      {{P(T, ""), "/v"}, "", list({"f.txt", "sub1", "sub2"})},
      {{".", "/v"}, T, list({"f.txt", "sub1", "sub2"})},
      {{"/v"}, T, list({"f.txt", "sub1", "sub2"})},
      {{"sub2/..", "/v"}, T, list({"f.txt", "sub1", "sub2"})},
      {{T, "/v", "/r"}, "", list({"f.txt", "sub1", "sub2", "sub2/inner", "sub2/inner/x.txt"})},
      {{T, "/VV", "/r"}, "", list({"sub1", "sub2", "sub2/inner"})},
      {{T, "/vv", "/r", "/h"}, "", list({".hid", "sub1", "sub2", "sub2/inner"})},
      // Hidden entries and system ones only with /h.
      {{T, "/r"}, "", list({"f.txt", "sub2/inner/x.txt"})},
      {{T, "/r", "/h"}, "", list({".h", ".hid/y.txt", "f.txt", "pipe", "sub2/inner/x.txt"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    args.push_back("/q");
    args.push_back("/fs");
    auto r = Kx(args, c.cwd);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  // Without /fs: a folder is listed while its parent is read, its own entries later.
  auto r = Kx({P(T, "sub2"), "/q", "/v", "/r"});
  EXPECT_EQ(r.out, P(T, "sub2/inner      \n") + P(T, "sub2/inner/x.txt\n"));
}

}  // namespace
