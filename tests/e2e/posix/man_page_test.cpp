// Linux only: the manual pages, their formatters (mandoc, groff) and man(1)'s install layout.
// The manual pages: free of formatter warnings; kandorex(1) has an entry with an example for
// every option the program's own help lists; both are installed where man(1) looks for them,
// the bash completion where bash-completion loads it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

const std::string kPage = std::string(KANDOREX_SOURCE_DIR) + "/doc/kandorex.1";
const std::string kScriptPage = std::string(KANDOREX_SOURCE_DIR) + "/doc/kandorex-skript.7";

bool Installed(const std::string& tool) {
  return kxtest::Run({"sh", "-c", "command -v \"$0\" >/dev/null", tool}).status == 0;
}

// Plain text of a formatter's terminal output: bold (c BS c) keeps its character, italic
// (_ BS c) is dropped, so a placeholder such as "datei" in "/csvdatei" vanishes.
std::string WithoutItalics(const std::string& s) {
  auto charLen = [&](size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return std::min(n, s.size() - i);
  };
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t n = charLen(i);
    if (i + n < s.size() && s[i + n] == '\b') {
      size_t next = i + n + 1;
      if (next >= s.size()) break;
      if (s[i] != '_' || n != 1 || s.compare(next, 1, "_") == 0) out.append(s, next, charLen(next));
      i = next + charLen(next);
      continue;
    }
    out.append(s, i, n);
    i += n;
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "/csvdatei" -> "/csv", "/l[x]n" -> "/l", "/f_" -> "/f", "/?" -> "/?".
std::string OptionName(const std::string& token) {
  std::smatch m;
  if (!std::regex_search(token, m, std::regex("^/[a-z?]+"))) return token;
  std::string name = m.str();
  if (name.size() > 6 && name.ends_with("datei")) name.resize(name.size() - 5);
  return name;
}

TEST(ManPage, FormattersReportNoWarnings) {
  bool any = false;
  for (const std::string& page : {kPage, kScriptPage}) {
    SCOPED_TRACE(page);
    if (Installed("mandoc")) {
      any = true;
      auto r = kxtest::Run({"mandoc", "-T", "lint", page});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out + r.err, "");
    }
    if (Installed("groff")) {
      any = true;
      auto r = kxtest::Run({"groff", "-k", "-ww", "-man", "-z", page});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out + r.err, "");
    }
  }
  if (!any) GTEST_SKIP() << "neither mandoc nor groff is installed";
}

TEST(ManPage, EveryOptionOfTheHelpHasAnEntryWithAnExample) {
  std::vector<std::string> render;
  if (Installed("mandoc"))
    render = {"mandoc", "-T", "utf8", kPage};
  else if (Installed("groff"))
    render = {"groff", "-k", "-man", "-Tutf8", "-P-c", kPage};
  else
    GTEST_SKIP() << "neither mandoc nor groff is installed";

  // The options as the help describes them, one per line after its heading.
  auto help = kxtest::RunKandorex({"/?"});
  ASSERT_EQ(help.status, 0);
  std::set<std::string> listed;
  bool inList = false;
  const std::string pause = "Return fuer weiter...";
  for (std::string line : Lines(help.err)) {
    if (line.rfind(pause, 0) == 0) line.erase(0, pause.size());  // the pause prompt ends no line
    if (line.find("Beschreibung der Parameter:") != std::string::npos) inList = true;
    if (inList && line.rfind("        /", 0) == 0) listed.insert(OptionName(line.substr(8, line.find(' ', 8) - 8)));
  }
  ASSERT_GE(listed.size(), 15u) << help.err;

  auto page = kxtest::Run(render, "", "", {"LC_ALL=C.UTF-8"});
  ASSERT_EQ(page.status, 0) << page.err;
  // Entries of OPTIONEN: tag lines at the paragraph indent; each runs to the next tag.
  std::set<std::string> documented;
  std::string current, body;
  bool inSection = false;
  auto finish = [&] {
    if (current.empty()) return;
    documented.insert(current);
    EXPECT_NE(body.find("$ kandorex"), std::string::npos) << current << " has no example";
  };
  for (const std::string& line : Lines(WithoutItalics(page.out))) {
    if (!line.empty() && line[0] != ' ') {  // a section heading
      if (inSection) break;
      inSection = line == "OPTIONEN";
      continue;
    }
    if (!inSection) continue;
    if (line.rfind("       /", 0) == 0) {
      finish();
      current = OptionName(line.substr(7));
      body.clear();
    } else {
      body += line + "\n";
    }
  }
  finish();
  EXPECT_EQ(documented, listed);
}

TEST(ManPage, InstallPutsProgramPagesAndCompletionInPlace) {
  kxtest::TempDir prefix;
  auto r = kxtest::Run({KANDOREX_CMAKE, "--install", KANDOREX_BUILD_DIR, "--prefix", prefix.path()});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string bin = prefix / "bin/kandorex";
  ASSERT_EQ(access(bin.c_str(), X_OK), 0) << bin;
  auto run = kxtest::Run({bin}, "", "", kxtest::PinnedEnv());
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("Aufruf: KANDOREX"), std::string::npos) << run.err;
  EXPECT_EQ(kxtest::ReadFile(prefix / "share/man/man1/kandorex.1"), kxtest::ReadFile(kPage));
  EXPECT_EQ(kxtest::ReadFile(prefix / "share/man/man7/kandorex-skript.7"), kxtest::ReadFile(kScriptPage));
  // bash-completion finds it below a data folder of XDG_DATA_DIRS, as below /usr/share.
  auto loaded = kxtest::Run({"bash", "-c",
                             "source /usr/share/bash-completion/bash_completion && "
                             "__load_completion kandorex && complete -p kandorex"},
                            "", "", {"XDG_DATA_DIRS=" + prefix.path() + "/share", "HOME=" + prefix.path()});
  EXPECT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_EQ(loaded.out, "complete -F _kandorex kandorex\n") << loaded.err;
}

}  // namespace
