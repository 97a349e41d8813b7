// Fuzzy masks from the command line on a folder of similar-sounding names.
#include <gtest/gtest.h>

#include <fstream>

#include <string>
#include <vector>

#include "lister_harness.h"

namespace {

TEST(ListerFuzzyMasks, SelectSimilarNames) {
  kxtest::TempDir t;
  for (const char* n : {"Meier.txt", "Mayer.txt", "Maier.doc", "Meyer.TXT", "Müller.txt", "Mueller.txt", "Miller.txt",
                        "datei.txt", "daten.txt", "datey.TXT", "datei.doc", "Schmidt.txt", "Schmitt.txt", "Smith.txt",
                        "README"})
    t.File(n);
  auto list = [&](std::vector<std::string> names) {
    std::string out;
    size_t width = 0;
    for (auto& n : names) width = std::max(width, kxtest::Utf16Length(t / n));
    for (auto& n : names) {
      std::string p = t / n;
      out += p + std::string(width - kxtest::Utf16Length(p), ' ') + "\n";
    }
    return out;
  };
  struct {
    std::string mask;
    std::string expected;
  } cases[] = {
      // phonet with equal extensions (the default), and Cologne over whole names
      {"(Meier.txt)", list({"Mayer.txt", "Meier.txt", "Meyer.TXT"})},
      {"(Meier.txt:c)", list({"Mayer.txt", "Meier.txt", "Meyer.TXT"})},
      // lower-case letters compare the code of the whole name, extension included
      {"(meier:p)", ""},
      {"(Müller.txt:m)", list({"Miller.txt", "Mueller.txt", "Müller.txt"})},
      {"(Smith.txt:M)", list({"Smith.txt"})},
      // edit distance over whole names, or between names without their (equal) extensions
      {"(datei.txt:-1)", list({"datei.txt", "daten.txt", "datey.TXT"})},
      {"(datei.txt:1)", list({"datei.txt", "daten.txt", "datey.TXT"})},
      {"(schmidt.txt:P);*.doc", list({"datei.doc", "Maier.doc", "Schmidt.txt", "Schmitt.txt"})},
      // masks that cannot be compiled end the walk without any output
      {"(x:0)", ""}, {"(x:21)", ""}, {"(x", ""}, {"(x:ab)", ""}, {"*.txt;(x:-21)", ""},
  };
  for (const auto& c : cases) {
    auto r = kxe2e::Kx({t.path(), c.mask, "/q", "/fs"});
    EXPECT_EQ(r.out, c.expected) << c.mask;
    EXPECT_EQ(r.err, "") << c.mask;
    EXPECT_EQ(r.status, 0) << c.mask;
  }
}

TEST(ListerFuzzyMasks, FailedMaskWritesNoFileAndNoMessage) {
  kxtest::TempDir t;
  t.File("a.txt");
  auto r = kxe2e::Kx({t.path(), "(a.txt:99)", "/e" + (t / "out.txt")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // Only the banner: no status line, no count, no "Fertig!".
  EXPECT_EQ(r.err.find("Gefundene"), std::string::npos);
  EXPECT_EQ(r.err.find("Keine"), std::string::npos);
  EXPECT_EQ(r.err.find("Fertig!"), std::string::npos);
  EXPECT_FALSE(std::ifstream(t / "out.txt").good());
}

}  // namespace
