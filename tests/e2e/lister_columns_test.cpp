// Column texts of a listed entry, one option (or option group) per case.
#include <filesystem>
#include <regex>

#include "lister_harness.h"

namespace {

using kxe2e::Kx;

TEST(ListerColumns, TextOfEachColumnOption) {
  kxtest::TempDir t;
  t.File("f.txt", std::string("AB\0C", 4));
  t.File("DESCRIPT.ION", "f.txt Eine Datei\r\n");
  t.File("ro.txt", "hello\n");
  std::filesystem::permissions(std::filesystem::path(t / "ro.txt"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  t.File(".hid", "");
  kxe2e::MarkHidden(t / ".hid");
  kxe2e::MakeSystemEntry(t / "pipe");
  t.File("\xC3\x84.txt", "");      // "Ä.txt"
  t.File("\xE2\x82\xAC.txt", "");  // "€.txt": only the low byte of U+20AC shows
  t.Dir("sub");

  struct Case {
    std::string name;  // also the mask, so that exactly this entry is listed
    std::vector<std::string> opts;
    std::string tail;  // the fields after the path field
  };
  const Case cases[] = {
      {"f.txt", {"/a"}, "   A"},
      {"f.txt", {"/ae"}, "   A   "},
      {"ro.txt", {"/a"}, "R  A"},
      {"ro.txt", {"/ae"}, "R  A   "},
      {".hid", {"/h", "/a"}, " H A"},
      {"pipe", {"/h", "/ae"}, kxe2e::UnderWine() ? "  SA   " : "  S    "},  // Wine marks every file archived
      {"f.txt", {"/b"}, "Eine Datei"},
      {"ro.txt", {"/b"}, ""},
      {"f.txt", {"/c"}, "9E27A9C0"},
      {"ro.txt", {"/c"}, "363A3020"},
      {".hid", {"/h", "/c"}, "00000000"},
      {"f.txt", {"/d"}, "05.03.2016 14:07"},
      {"f.txt", {"/dw"}, "05.03.2016 14:07"},
      {"f.txt", {"/ds"}, "05.03.2016 14:07:08"},
      {"f.txt", {"/de"}, "2016-03-05 14:07"},
      {"f.txt", {"/dse"}, "2016-03-05 14:07:08"},
      {"f.txt", {"/DES"}, "2016-03-05 14:07:08"},
      {"f.txt", {"/da"}, "20.11.2017 08:15"},
      {"f.txt", {"/das"}, "20.11.2017 08:15:00"},
      {"f.txt", {"/dacs"}, "20.11.2017 08:15:00"},  // only the first time letter counts
      {"f.txt", {"/dwa"}, "05.03.2016 14:07"},
      // Seconds and year-first order are settings of the run, not of one column.
      {"f.txt", {"/d", "/das"}, "05.03.2016 14:07:08  20.11.2017 08:15:00"},
      {"f.txt", {"/de", "/da"}, "2016-03-05 14:07  2017-11-20 08:15"},
      // Reading the content must not disturb the access time shown for the same entry.
      {"f.txt", {"/c", "/l4", "/da"}, "9E27A9C0  AB  20.11.2017 08:15"},
      {"f.txt", {"/g"}, "4"},
      {"f.txt", {"/groesse"}, "4"},
      {"f.txt", {"/G", "/g"}, "4  4"},
      {"f.txt", {"/k"}, ""},
      {"f.txt", {"/l4"}, "AB"},
      {"f.txt", {"/l1"}, "A"},
      {"f.txt", {"/lx4"}, "41420043"},
      {"f.txt", {"/LX2"}, "4142"},
      {"f.txt", {"/l5"}, "<Lesefehler>"},
      {"f.txt", {"/lx5"}, "<Lesefehler>"},
      {"f.txt", {"/l0"}, ""},
      {"pipe", {"/h", "/l4", "/c", "/g"}, "<Lesefehler>  00000000  0"},  // never blocks
      {"sub", {"/vv", "/l16", "/c"}, "<Lesefehler>  00000000"},
      {"sub", {"/vv", "/g"}, "0"},  // a folder's size is 0, not its block count
      {"f.txt", {"/x"}, "662E747874"},
      {"f.txt", {"/cx"}, "9E27A9C0"},  // only the second character selects the option
      {"\xC3\x84.txt", {"/x"}, "C42E747874"},
      {"\xE2\x82\xAC.txt", {"/x"}, "AC2E747874"},
      {"f.txt", {"/x", "/g", "/a", "/lx1", "/c"}, "662E747874  4     A  41  9E27A9C0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + ::testing::PrintToString(c.opts));
    for (const char* f : {"f.txt", "ro.txt", ".hid"}) kxtest::SetTimes(t / f, kxe2e::Mtime(), kxe2e::Atime());
    std::vector<std::string> args{t.path(), c.name, "/q"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    auto r = Kx(args);
    EXPECT_EQ(r.out, t / c.name + "  " + c.tail + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(ListerColumns, DatesAtTheEdgesOfTheDosRange) {
  kxtest::TempDir t;
  std::string f = t.File("f.txt", "x");
  struct Case {
    long long mtime, atime;
    std::string opt, text;
  };
  using kxe2e::LocalTime;
  const long long first1980 = LocalTime(1980, 1, 1, 0, 0, 0), last2107 = LocalTime(2107, 12, 31, 23, 59, 59);
  const long long atime = kxe2e::Atime(), mtime = kxe2e::Mtime();
  const Case cases[] = {
      {first1980, atime, "/ds", "01.01.1980 00:00:00"},
      {first1980 - 1, atime, "/ds", "??.??.???? ??:??:??"},  // last local second of 1979
      {first1980 - 1, atime, "/d", "??.??.???? ??:??"},
      {first1980 - 1, atime, "/de", "??.??.???? ??:??"},  // year-first order ignored
      {last2107, atime, "/dse", "2107-12-31 23:59:58"},
      {last2107 + 1, atime, "/d", "??.??.???? ??:??"},  // 2108
      {LocalTime(2016, 7, 1, 12, 0, 1), atime, "/ds", "01.07.2016 12:00:00"},  // summer time where the zone has it
      {mtime, 0, "/da", "??.??.???? ??:??"},
      {mtime, 0, "/das", "??.??.???? ??:??:??"},
      {mtime, 0, "/dase", "??.??.???? ??:??:??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opt + " mtime " + std::to_string(c.mtime) + " atime " + std::to_string(c.atime));
    kxtest::SetTimes(f, c.mtime, c.atime);
    auto r = Kx({t.path(), "/q", c.opt});
    EXPECT_EQ(r.out, f + "  " + c.text + "\n");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(ListerColumns, CreationDateIsNeitherWriteNorAccessTime) {
  // Creation is the birth time the file system records; the file was just made.
  kxtest::TempDir t;
  std::string f = t.File("f.txt", "x");
  kxtest::SetTimes(f, kxe2e::Mtime(), kxe2e::Atime());
  auto r = Kx({t.path(), "/q", "/ft", "/dce"});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(  (\d{4})-\d\d-\d\d \d\d:\d\d\n$)"))) << r.out;
  // Wine takes the creation time from the write time where the file system gives no birth time.
  if (kxe2e::UnderWine())
    EXPECT_EQ(m[0].str(), "  2016-03-05 14:07\n") << r.out;
  else
    EXPECT_GE(std::stoi(m[1]), 2024);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Datei" + std::string(f.size() - 5, ' ') + "  Datum (C)       ");
}

}  // namespace
