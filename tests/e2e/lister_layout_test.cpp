// The default line layout: widths, alignment, titles, split paths and case conversion.
#include <algorithm>

#include "lister_harness.h"

namespace {

using kxe2e::Kx;
using kxe2e::P;

TEST(ListerLayout, WidthsAlignmentAndTitles) {
  kxtest::TempDir t;
  const std::string T = t.path();
  t.File("a.txt", "12345");
  t.File("bbbb.txt", std::string(12345, 'x'));
  t.File("\xC3\xB6.txt", "1");  // "ö.txt": one character wide, two bytes long
  // Path fields are padded to the widest ("/bbbb.txt"); sizes are at most 5 digits wide.
  const std::string A = P(T, "a.txt   "), B = P(T, "bbbb.txt"), O = P(T, "\xC3\xB6.txt   ");
  const std::string sep = "  ";
  // Short names where the file system makes them ("ö.txt" is no DOS name).
  const std::string kA = kxe2e::ShortName(P(T, "a.txt")), kB = kxe2e::ShortName(P(T, "bbbb.txt")),
                    kO = kxe2e::ShortName(P(T, "\xC3\xB6.txt"));
  const size_t K = std::max({kA.size(), kB.size(), kO.size()});
  auto Pad = [](const std::string& s, size_t w) { return s + std::string(w > s.size() ? w - s.size() : 0, ' '); };
  auto FL = [](const std::string& path) { return path.size() > 1 && path[1] == ':' ? path.substr(2) : path; };
  struct Case {
    std::vector<std::string> opts;
    std::string out;
  };
  const Case cases[] = {
      {{"/g"}, A + sep + "    5\n" + B + sep + "12345\n" + O + sep + "    1\n"},
      // Fields that are not sizes are padded to their width, the last one too.
      {{"/g", "/x"},
       A + sep + "    5" + sep + "612E747874      \n" +  //
           B + sep + "12345" + sep + "626262622E747874\n" +  //
           O + sep + "    1" + sep + "F62E747874      \n"},
      {{"/g", "/ft"},
       "Datei" + std::string(T.size() + 4, ' ') + sep + "  Gr.\n" + std::string(T.size() + 16, '-') + "\n" +  //
           A + sep + "    5\n" + B + sep + "12345\n" + O + sep + "    1\n"},
      // A title longer than its column pushes the rest of the title line to the right; the
      // rule under it is as long as the longest line.
      {{"/k", "/lx1", "/ft"},
       "Datei" + std::string(T.size() + 4, ' ') + sep + Pad("Kurz", K) + sep + "Inh.\n" +
           std::string(T.size() + 17 + std::max<size_t>(K, 4), '-') + "\n" +  //
           A + sep + Pad(kA, K) + sep + "31\n" + B + sep + Pad(kB, K) + sep + "78\n" + O + sep + Pad(kO, K) + sep + "31\n"},
      // /fl leaves out the drive where paths have one.
      {{"/fl", "/g"}, FL(A) + sep + "    5\n" + FL(B) + sep + "12345\n" + FL(O) + sep + "    1\n"},
      {{"/fp", "/g", "/ft"},
       "Pfad" + std::string(T.size() - 4, ' ') + sep + "Datei   " + sep + "  Gr.\n" + std::string(T.size() + 17, '-') +
           "\n" +  //
           T + sep + "a.txt   " + sep + "    5\n" +  //
           T + sep + "bbbb.txt" + sep + "12345\n" +  //
           T + sep + "\xC3\xB6.txt   " + sep + "    1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.opts));
    std::vector<std::string> args{T, "/q", "/fs"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    auto r = Kx(args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(ListerLayout, TitlesOfEveryColumnKind) {
  kxtest::TempDir t;
  const std::string f = t.File("f.txt", "x"), d = t.Dir("d");
  // One entry with short columns, so every title is wider than its column and the title
  // line shows each one as written, two blanks apart.
  struct Case {
    std::vector<std::string> opts;
    size_t pathWidth;
    std::string pathTitle, titles;
  };
  const Case cases[] = {
      {{"f.txt", "/k", "/a", "/b", "/g", "/l0", "/c", "/x"}, f.size(), "Datei",
       "  Kurz  Att.  Beschr.  Gr.  Inh.  CRC32     Name (Hex.)"},
      {{"f.txt", "/da", "/dc", "/dw", "/d"}, f.size(), "Datei",
       "  Datum (A)         Datum (C)         Datum (W)         Datum (W)       "},
      {{"f.txt", "/v"}, f.size(), "Datei/Verz.", ""},  // masks never apply to folders
      {{"*.none", "/vv"}, d.size(), "Verz.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.opts));
    std::vector<std::string> args{t.path(), "/q", "/ft"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    auto r = Kx(args);
    std::string title = r.out.substr(0, r.out.find('\n'));
    EXPECT_EQ(title, c.pathTitle + std::string(c.pathWidth - c.pathTitle.size(), ' ') + c.titles);
    EXPECT_EQ(r.status, 0);
  }
}

TEST(ListerLayout, CaseConversionOfWholeLines) {
  kxtest::TempDir t;
  const std::string T = t.path();
  t.File("M\xC3\xA4x.Txt", "abc");  // "Mäx.Txt"
  const std::string upper = "M\xC3\x84X.TXT", lower = "m\xC3\xA4x.txt";
  struct Case {
    std::vector<std::string> opts;
    std::string out;
  };
  const Case cases[] = {
      {{"/fg", "/l3", "/l9"}, P(kxe2e::AsciiUpper(T), upper) + "  ABC  <LESEFEHLER>\n"},
      {{"/fk", "/x", "/l9"}, P(kxe2e::AsciiLower(T), lower) + "  4de4782e547874  <lesefehler>\n"},
      {{"/fgk", "/l3"}, P(kxe2e::AsciiLower(T), lower) + "  abc\n"},  // the later letter wins
      {{"/fk", "/fg", "/l3"}, P(kxe2e::AsciiUpper(T), upper) + "  ABC\n"},
      {{"/fsgk", "/l3"}, P(kxe2e::AsciiLower(T), lower) + "  abc\n"},
      // The title is not converted.
      {{"/fgt", "/l3"},
       "Datei" + std::string(T.size() + 3, ' ') + "  Inh.\n" + std::string(T.size() + 14, '-') + "\n" +
           P(kxe2e::AsciiUpper(T), upper) + "  ABC\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.opts));
    std::vector<std::string> args{T, "/q"};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    auto r = Kx(args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, 0);
  }
}

}  // namespace
