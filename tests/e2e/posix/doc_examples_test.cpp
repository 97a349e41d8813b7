// Linux only: every example of the README and the manual pages is run, so no document can
// drift from the program. Marked blocks:
//   README.md     "<!-- test -->" on the line before a ```console fence;
//   manual pages  '.\" test' on the line before .EX, or '.\" test lua' before a Lua chunk.
// A transcript block holds "$ command" lines, each followed by the output it gives (standard
// output and error together, trailing blanks dropped). "$ cat NAME.lua" shows a script: the
// lines after it are written to NAME.lua before the command runs. A Lua block is run as a
// script with /s; each "--> text" comment is a line the chunk prints, in order (the tab that
// print puts between values written as two blanks).
// Every block runs in a fresh /tmp of its own mount namespace holding the trees that
// doc_examples_tree.sh builds, with TZ=Europe/Berlin and the C.UTF-8 locale. The order in
// which a folder gives its entries is the file system's: examples sort (/fs) or show one entry.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

const std::string kSource = KANDOREX_SOURCE_DIR;

struct Example {
  int line = 0;       // of the first line of the block in its document
  bool lua = false;   // a Lua chunk rather than a transcript
  std::vector<std::string> text;
};

struct Document {
  std::vector<Example> examples;
  std::vector<std::string> faults;  // unmarked examples, unknown escapes
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string WithoutTrailingBlanks(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  return s;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

bool IsTranscript(const std::vector<std::string>& text) {
  for (const std::string& l : text)
    if (StartsWith(l, "$ ")) return true;
  return false;
}

// The text a line of an example block shows: the escapes the pages use in examples.
std::string Unescape(const std::string& line, std::string& fault) {
  static const std::pair<const char*, const char*> kEscapes[] = {
      {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\(ga", "`"}, {"\\(ti", "~"}, {"\\(ha", "^"},
      {"\\(rs", "\\"}, {"\\(:a", "ä"}, {"\\(:o", "ö"}, {"\\(:u", "ü"}, {"\\(:A", "Ä"},
      {"\\(:O", "Ö"}, {"\\(:U", "Ü"}, {"\\(ss", "ß"}, {"\\-", "-"}, {"\\e", "\\"},
      {"\\&", ""}, {"\\ ", " "}};
  std::string out;
  for (size_t i = 0; i < line.size();) {
    if (line[i] != '\\') {
      out += line[i++];
      continue;
    }
    bool known = false;
    for (const auto& [escape, text] : kEscapes) {
      if (line.compare(i, std::char_traits<char>::length(escape), escape) == 0) {
        out += text;
        i += std::char_traits<char>::length(escape);
        known = true;
        break;
      }
    }
    if (!known) {
      fault = "unknown escape in an example: " + line.substr(i, 4);
      out += line[i++];
    }
  }
  return out;
}

Document ReadManPage(const std::string& path) {
  Document doc;
  const std::vector<std::string> lines = Lines(kxtest::ReadFile(path));
  std::string marker;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l == ".\\\" test" || l == ".\\\" test lua") {
      marker = l;
      continue;
    }
    if (l != ".EX") {
      if (!marker.empty()) doc.faults.push_back("line " + std::to_string(i) + ": a test mark not before .EX");
      marker.clear();
      continue;
    }
    Example ex;
    ex.line = int(i) + 2;
    ex.lua = marker == ".\\\" test lua";
    for (++i; i < lines.size() && lines[i] != ".EE"; ++i) {
      std::string fault;
      ex.text.push_back(Unescape(lines[i], fault));
      if (!fault.empty()) doc.faults.push_back("line " + std::to_string(i + 1) + ": " + fault);
    }
    if (!marker.empty())
      doc.examples.push_back(ex);
    else if (IsTranscript(ex.text))
      doc.faults.push_back("line " + std::to_string(ex.line) + ": an example without '.\\\" test'");
    marker.clear();
  }
  return doc;
}

Document ReadMarkdown(const std::string& path) {
  Document doc;
  const std::vector<std::string> lines = Lines(kxtest::ReadFile(path));
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != "```console") continue;
    const bool marked = i > 0 && lines[i - 1] == "<!-- test -->";
    Example ex;
    ex.line = int(i) + 2;
    for (++i; i < lines.size() && lines[i] != "```"; ++i) ex.text.push_back(lines[i]);
    if (marked)
      doc.examples.push_back(ex);
    else
      doc.faults.push_back("line " + std::to_string(ex.line) + ": a console block without <!-- test -->");
  }
  return doc;
}

// Single-quoted for the shell.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The shell program that replays a transcript: each command is shown as the page shows it,
// then run; the text of a script shown with cat is written first.
std::string TranscriptProgram(const std::vector<std::string>& text) {
  std::string program;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!StartsWith(text[i], "$ ")) continue;
    const std::string command = text[i].substr(2);
    if (StartsWith(command, "cat ") && command.ends_with(".lua")) {
      program += "cat > " + command.substr(4) + " <<'KX_SCRIPT_END'\n";
      for (size_t j = i + 1; j < text.size() && !StartsWith(text[j], "$ "); ++j) program += text[j] + "\n";
      program += "KX_SCRIPT_END\n";
    }
    program += "printf '%s\\n' " + Quoted(text[i]) + "\n" + command + "\n";
  }
  return program;
}

// A Lua chunk runs as the script of a listing that finds nothing; its prints are the output.
std::string LuaProgram(const std::vector<std::string>& text) {
  std::string program = "cat > /tmp/beispiel.lua <<'KX_SCRIPT_END'\n";
  for (const std::string& l : text) program += l + "\n";
  return program + "KX_SCRIPT_END\nkandorex /tmp/beispiel keine.datei /q /s/tmp/beispiel.lua\n";
}

std::string Expected(const Example& ex) {
  std::string out;
  if (!ex.lua) {
    for (const std::string& l : ex.text) out += WithoutTrailingBlanks(l) + "\n";
    return out;
  }
  for (const std::string& l : ex.text) {
    const size_t arrow = l.find("--> ");
    if (arrow != std::string::npos) out += WithoutTrailingBlanks(l.substr(arrow + 4)) + "\n";
  }
  return out;
}

// The system's /tmp stays reachable at /mnt in the namespace: a checkout or build below
// /tmp must not vanish when the fresh /tmp is mounted over it.
constexpr const char* kOldTmp = "/mnt";
std::string OutsideTmp(const std::string& path) {
  return path.starts_with("/tmp/") ? kOldTmp + path.substr(4) : path;
}

// The command that runs a shell program with /tmp a fresh tmpfs of its own mount namespace.
std::vector<std::string> InPrivateTmp(const std::string& shell) {
  const std::string bin = OutsideTmp(std::filesystem::path(KANDOREX_BIN).parent_path().string());
  std::vector<std::string> argv{"unshare", "--mount", "--propagation", "private"};
  if (!kxtest::RunningAsRoot()) argv.push_back("--map-root-user");
  argv.insert(argv.end(), {"env", "-i", "PATH=" + bin + ":/usr/bin:/bin", "TZ=Europe/Berlin", "LC_ALL=C.UTF-8",
                           "HOME=/tmp/home", "bash", "-c",
                           std::string("mount --bind /tmp ") + kOldTmp + " || exit 1\n" + shell});
  return argv;
}

// The example trees, built once (through /tmp, bound to this folder) and copied with their
// times into every fresh /tmp.
const std::string& ExampleTrees() {
  static const kxtest::TempDir trees;
  static const bool built = [] {
    const kxtest::RunResult r = kxtest::Run(InPrivateTmp(
        "set -e; mount --bind " + Quoted(trees.path()) + " /tmp; . " +
        Quoted(OutsideTmp(kSource) + "/tests/e2e/posix/doc_examples_tree.sh")));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return true;
  }();
  (void)built;
  return trees.path();
}

// Runs the program in a private /tmp holding the example trees; standard error joins output.
std::string RunInFreshTree(const std::string& program) {
  // The copy is made from the trees' folder as the current one (the new /tmp hides its path),
  // mounted without access times: reading for the copy must not move the times it copies.
  const std::string trees = Quoted(ExampleTrees());
  const kxtest::RunResult r = kxtest::Run(InPrivateTmp(
      "set -e; mount --bind " + trees + " " + trees + "; mount -o remount,bind,ro,noatime " + trees + "; cd " +
      trees + "; mount -t tmpfs kx-doc /tmp; cp -a . /tmp; set +e; cd /tmp; exec 2>&1\n" + program));
  std::string out;
  for (const std::string& l : Lines(r.out)) out += WithoutTrailingBlanks(l) + "\n";
  return out + r.err;
}

void CheckDocument(const std::string& name, const Document& doc) {
  for (const std::string& f : doc.faults) ADD_FAILURE() << name << " " << f;
  EXPECT_FALSE(doc.examples.empty()) << name << " shows no marked example";
  for (const Example& ex : doc.examples) {
    SCOPED_TRACE(name + ":" + std::to_string(ex.line));
    if (!ex.lua) {
      EXPECT_EQ(RunInFreshTree(TranscriptProgram(ex.text)), Expected(ex));
      continue;
    }
    std::string printed;
    for (char c : RunInFreshTree(LuaProgram(ex.text))) printed += c == '\t' ? std::string("  ") : std::string(1, c);
    EXPECT_EQ(printed, Expected(ex));
  }
}

TEST(DocExamples, ReadmeTasksGiveTheOutputShown) {
  CheckDocument("README.md", ReadMarkdown(kSource + "/README.md"));
}

TEST(DocExamples, ListerManualExamplesGiveTheOutputShown) {
  CheckDocument("doc/kandorex.1", ReadManPage(kSource + "/doc/kandorex.1"));
}

TEST(DocExamples, ScriptManualExamplesGiveTheOutputShown) {
  CheckDocument("doc/kandorex-skript.7", ReadManPage(kSource + "/doc/kandorex-skript.7"));
}

}  // namespace
