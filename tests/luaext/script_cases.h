// What the script-library tests share: UTF-8 paths as std::filesystem paths and back, a case
// of a snippet and its expected text (checked in a state of its own or a given one), "$"
// standing for a folder in those texts, and a fixture with a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "luaext_test_state.h"
#include "test_support.h"

namespace kxtest {

inline std::filesystem::path Fs(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string Utf8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

struct ScriptCase {
  std::string code;
  std::string result;
};

inline void ExpectResults(BrixState& lua, const std::vector<ScriptCase>& cases) {
  for (const ScriptCase& c : cases) EXPECT_EQ(lua.Eval(c.code), c.result) << c.code;
}
inline void ExpectResults(const std::vector<ScriptCase>& cases) {
  BrixState lua;
  ExpectResults(lua, cases);
}

// "$" and the path after it (up to a space, a comma or a quotation mark) with the system's
// separator; other text (entry names) stays as written.
inline std::string ExpandPaths(const std::string& text, const std::string& dir) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '$') {
      out += text[i];
      continue;
    }
    size_t end = text.find_first_of(" ,\"", i);
    if (end == std::string::npos) end = text.size();
    out += dir + NativeSeparators(text.substr(i + 1, end - i - 1));
    i = end - 1;
  }
  return out;
}

// A state whose D names a temporary folder and P(rel) a path below it (rel written with "/");
// results compare with "$" expanded to that folder. The current folder comes back after.
class ScriptFolderTest : public ::testing::Test {
 protected:
  ScriptFolderTest() : cwd_(std::filesystem::current_path()) {
    lua_.Eval("D = " + LuaString(t_.path()) + " S = " + LuaString(std::string(1, kDirSep)) +
              " function P(rel) return D .. (rel:gsub('/', S)) end");
  }
  ~ScriptFolderTest() override { std::filesystem::current_path(cwd_); }
  void Expect(const std::vector<ScriptCase>& cases) {
    for (const ScriptCase& c : cases) EXPECT_EQ(lua_.Eval(c.code), ExpandPaths(c.result, t_.path())) << c.code;
  }

  TempDir t_;
  BrixState lua_;
  std::filesystem::path cwd_;
};

}  // namespace kxtest
