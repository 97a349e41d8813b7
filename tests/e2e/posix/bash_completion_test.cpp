// Linux only: the bash completion (doc/kandorex.bash-completion) offers the options in their
// / and - forms, paths for a /word, the file name glued to /s, /e, /csv and /xml, folders
// for the first argument and the fuzzy methods after a mask's colon.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

const std::string kCompletion = std::string(KANDOREX_SOURCE_DIR) + "/doc/kandorex.bash-completion";

// The candidates, sorted, for the command line `words` completing its last word, in `cwd`.
std::string Candidates(const std::vector<std::string>& words, const std::string& cwd) {
  std::string script = "source \"$0\"; COMP_WORDS=(kandorex";
  for (const std::string& w : words) {
    script += " '";
    for (char c : w) script += c == '\'' ? std::string("'\\''") : std::string(1, c);
    script += "'";
  }
  script += "); COMP_CWORD=" + std::to_string(words.size()) +
            "; _kandorex; [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort | paste -sd' '";
  const kxtest::RunResult r = kxtest::Run({"bash", "-c", script, kCompletion}, "", cwd);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string out = r.out;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(BashCompletion, OffersOptionsPathsAndGluedFileNames) {
  kxtest::TempDir t;
  t.Dir("ordner");
  t.Dir("sx");
  t.File("skript.lua");
  t.File("skript.txt");
  const std::string d = t.path();
  struct Case {
    std::vector<std::string> words;
    std::string candidates;
  } cases[] = {
      // (A /word matches entries of / too: these are no names there.)
      {{".", "*", "-f"}, "-fg -fk -fl -fp -fs -ft"},
      {{".", "*", "-d"}, "-d -da -dc -de -ds -dw -dwe -dws -dwse"},
      {{".", "*", "-x"}, "-x -xml"},
      {{".", "*", "-l"}, "-l -lx"},
      {{".", "*", "-c"}, "-c -csv"},
      {{".", "*", "/xm"}, "/xml"},
      {{".", "*", "/cs"}, "/csv"},
      {{".", "*", "/?"}, "/?"},
      // A word starting with / is an option or a path; first come folders only.
      {{"/tm"}, "/tmp/"},
      {{d + "/s"}, d + "/sx/"},
      {{".", "*", d + "/s"}, d + "/skript.lua " + d + "/skript.txt " + d + "/sx/"},
      // The file name glued to its option, relative or absolute.
      {{".", "*", "/sskript."}, "/sskript.lua /sskript.txt"},
      {{".", "*", "-Sskript.l"}, "-Sskript.lua"},
      {{".", "*", "/e" + d + "/or"}, "/e" + d + "/ordner/"},
      {{".", "*", "/csvsk"}, "/csvskript.lua /csvskript.txt"},
      {{".", "*", "/xmlo"}, "/xmlordner/"},
      // Folders for the first argument, after options too; nothing for a plain mask.
      {{"o"}, "ordner/"},
      {{"/r", "s"}, "sx/"},
      {{".", "sk"}, ""},
      {{".", "(meier.txt:"}, "(meier.txt:C) (meier.txt:M) (meier.txt:P) (meier.txt:c) (meier.txt:m) (meier.txt:p)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.back());
    EXPECT_EQ(Candidates(c.words, d), c.candidates);
  }
}

}  // namespace
