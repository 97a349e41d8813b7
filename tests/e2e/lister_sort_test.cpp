// /fs sorts the console list and each output file by its own lines, ignoring case.
#include <filesystem>

#include "lister_harness.h"

namespace {

using kxe2e::Kx;
using kxe2e::P;

TEST(ListerSort, AllThreeListsIgnoringCaseAndAccents) {
  kxtest::TempDir t, out;
  const std::string T = t.path();
  // A byte order would give B D a c e ä; ignoring case only, a B c D e ä.
  const std::vector<std::string> sorted{"a.txt", "\xC3\xA4h.txt", "B.txt", "c.txt", "D.txt", "e.txt"};
  for (const char* n : {"e.txt", "c.txt", "\xC3\xA4h.txt", "a.txt", "D.txt", "B.txt"}) t.File(n, "x");
  std::string console, list, csv, xml;
  for (const std::string& n : sorted) {
    // "äh.txt" has the widest path, one character longer than the rest.
    std::string pad = n.size() == 7 ? "" : " ";
    console += P(T, "") + n + pad + "  1\n";
    list += P(T, "") + n + pad + "  1\r\n";
    csv += '"';
    csv += P(T, "") + n + "\";\"1\"\r\n";
    xml += P(T, "") + n + "|1\r\n";
  }
  auto r = Kx({T, "/q", "/g", "/fs"});
  EXPECT_EQ(r.out, console);
  EXPECT_EQ(r.status, 0);

  r = Kx({T, "/q", "/g", "/fs", "/e" + out / "l.txt", "/csv" + out / "l.csv", "/xml" + out / "l.xml"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(kxe2e::ReadList(out / "l.txt"), list);
  EXPECT_EQ(kxe2e::ReadList(out / "l.csv"), csv);
  EXPECT_EQ(kxe2e::ReadList(out / "l.xml"), xml);

  // The title stays on top of the sorted list.
  r = Kx({T, "/q", "/g", "/fst", "/csv" + out / "t.csv"});
  EXPECT_EQ(kxe2e::ReadList(out / "t.csv"), "\"Datei\";\"Gr.\"\r\n" + csv);
}

TEST(ListerSort, FoldersAndFilesOfSeveralStartFolders) {
  kxtest::TempDir t;
  const std::string T = t.path();
  t.File("one/Zed.txt", "x");
  t.File("one/sub/mid.txt", "x");
  t.File("two/alpha.txt", "x");
  t.Dir("two/Beta");
  // Folders and files of both start folders end up in one list; the start folders are not in it.
  auto r = Kx({P(T, "two;") + P(T, "one"), "/q", "/r", "/v", "/fs"});
  auto line = [&](const std::string& rel) {  // padded to the widest path, "/one/sub/mid.txt"
    std::string p = P(T, rel);
    return p + std::string(T.size() + 16 - p.size(), ' ') + "\n";
  };
  EXPECT_EQ(r.out, line("one/sub") + line("one/sub/mid.txt") + line("one/Zed.txt") + line("two/alpha.txt") +
                       line("two/Beta"));
  EXPECT_EQ(r.status, 0);
}

}  // namespace
