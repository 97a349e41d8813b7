// On every system: the walk with its read-ahead workers gives what the walk alone gives, run
// for run, on the first processor alone (no workers) and on all. (The Linux tree of
// unreadable folders, links and FIFOs: e2e/posix.)
#include <string>
#include <vector>

#include "lister_harness.h"

namespace {

using kxe2e::P;

// Folders of every depth and width, files with content and descriptions, hidden and system
// entries, a folder of many entries.
void MakeTree(const kxtest::TempDir& t) {
  std::vector<std::string> level{"t"};
  for (int depth = 0; depth < 4; ++depth) {
    std::vector<std::string> next;
    for (size_t i = 0; i < level.size(); ++i) {
      const std::string& d = level[i];
      for (int f = 0; f < 3; ++f) t.File(d + "/file" + std::to_string(f) + (f % 2 ? ".txt" : ".dat"), d);
      if (i % 3 == 0) t.File(d + "/DESCRIPT.ION", "file1.txt Eine Beschreibung\r\n");
      for (int s = 0; s < 1 + int(i % 4); ++s) next.push_back(d + "/sub" + std::to_string(s));
    }
    for (const std::string& d : next) t.Dir(d);
    level = std::move(next);
  }
  kxe2e::MarkHidden(t.Dir("t/.hidden"));
  t.File("t/.hidden/h.txt", "h");
  kxe2e::MakeSystemEntry(t / "t/system");
  for (int i = 0; i < 1000; ++i) t.File("many/entry_" + std::to_string(i) + ".txt");
  t.File("many/inner/last.txt", "last");
}

std::string Gathered(const kxtest::RunResult& r, const std::string& listFile) {
  return "status " + std::to_string(r.status) + "\nout:\n" + r.out + "\nerr:\n" + r.err + "\nfile:\n" +
         kxtest::ReadFile(listFile);
}

TEST(ListerReadAhead, FirstProcessorAloneAndAllGiveTheSameRun) {
  kxtest::TempDir t;
  MakeTree(t);
  kxtest::TempDir out;
  const std::string list = out / "list.csv";
  const std::vector<std::vector<std::string>> commands = {
      {t.path(), "*", "/r"},  // status lines
      {t.path(), "*", "/r", "/h", "/v", "/q", "/g", "/d", "/ae", "/b", "/x"},
      {t.path(), "*.txt", "/r", "/h", "/q", "/c", "/l8", "/lx4"},
      {P(t.path(), "t") + ";" + P(t.path(), "many"), "file?.*;last.txt", "/r", "/q", "/c", "/fs"},
  };
  for (std::vector<std::string> args : commands) {
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    args.insert(args.begin(), KANDOREX_BIN);
    args.push_back("/csv");
    args.back() += list;
    const std::string alone = Gathered(kxtest::RunOnOneProcessor(args, "", "", kxe2e::Env()), list);
    EXPECT_EQ(alone.substr(0, 9), "status 0\n") << alone.substr(0, 2000);
    EXPECT_EQ(Gathered(kxtest::Run(args, "", "", kxe2e::Env()), list), alone);
  }
}

}  // namespace
