// The layering of the sources: only the platform layer talks to the operating system (or
// ICU) and asks which system it is built for, and includes point only downward.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Source {
  std::string rel;  // below src/, e.g. "scan/dir_scan.cpp"
  std::string folder;
  std::vector<std::string> lines;
};

// Reads every regular file below src/ of the source tree, line by line, so both tests scan the
// same texts.
std::vector<Source> Sources() {
  std::vector<Source> out;
  fs::path src = fs::path(KANDOREX_SOURCE_DIR) / "src";
  for (const auto& e : fs::recursive_directory_iterator(src)) {
    if (!e.is_regular_file()) continue;
    Source s;
    // generic_string gives '/' separators on every system, so the split at '/' below works on
    // Windows too.
    s.rel = fs::relative(e.path(), src).generic_string();
    // For a file directly in src/, find gives npos and folder becomes the whole name, e.g.
    // "main.cpp", which matches no rule below.
    s.folder = s.rel.substr(0, s.rel.find('/'));
    std::ifstream f(e.path());
    for (std::string line; std::getline(f, line);) s.lines.push_back(line);
    out.push_back(std::move(s));
  }
  return out;
}

TEST(PlatformBoundary, NoOsHeadersOrSystemTestsOutsidePlatform) {
  // Matches an include of any listed system header, or of any header below sys/, linux/ or
  // unicode/, in either bracket style.
  const std::regex include(
      R"(^\s*#\s*include\s*[<"](windows\.h|unistd\.h|dirent\.h|fcntl\.h|io\.h|direct\.h|elf\.h|poll\.h|time\.h|spawn\.h|pwd\.h|sys/[^>"]*|linux/[^>"]*|unicode/[^>"]*)[>"])");
  // Every line is searched, comments and strings included, so even a mention of these macros
  // outside platform fails.
  const std::regex systemTest(R"(\b(_WIN32|_WIN64|__linux__|__unix__|__APPLE__)\b)");
  size_t checked = 0;
  for (const Source& s : Sources()) {
    if (s.folder == "platform") continue;
    for (size_t n = 0; n < s.lines.size(); ++n) {
      EXPECT_FALSE(std::regex_search(s.lines[n], include)) << s.rel << ":" << n + 1 << ": " << s.lines[n];
      EXPECT_FALSE(std::regex_search(s.lines[n], systemTest)) << s.rel << ":" << n + 1 << ": " << s.lines[n];
    }
    ++checked;
  }
  // Guards against a wrong source folder, where finding nothing would let every expectation pass.
  EXPECT_GT(checked, 0u);
}

// Each folder may include only the folders below it.
TEST(PlatformBoundary, IncludesPointDownward) {
  const std::map<std::string, std::set<std::string>> allowed{
      {"platform", {"platform"}},
      {"text", {"text", "platform"}},
      {"scan", {"scan", "text", "platform"}},
      {"lua", {"lua", "text", "platform"}},
      {"luaext", {"luaext", "lua", "scan", "text", "platform"}},
      {"app", {"app", "luaext", "lua", "scan", "text", "platform"}},
  };
  // Captures the first folder of a quoted include, e.g. "platform" from "platform/utf8.h";
  // angle-bracket includes and names without a folder are not checked.
  const std::regex include(R"(^\s*#\s*include\s*"([a-z]+)/)");
  size_t checked = 0;
  for (const Source& s : Sources()) {
    auto rules = allowed.find(s.folder);
    if (rules == allowed.end()) continue;  // a file directly in src/
    for (size_t n = 0; n < s.lines.size(); ++n) {
      std::smatch m;
      if (!std::regex_search(s.lines[n], m, include)) continue;
      EXPECT_TRUE(rules->second.count(m[1].str())) << s.rel << ":" << n + 1 << ": " << s.lines[n];
      ++checked;
    }
  }
  // Counts include lines, not files, so a tree whose includes all lack a folder prefix fails here.
  EXPECT_GT(checked, 0u);
}

}  // namespace
