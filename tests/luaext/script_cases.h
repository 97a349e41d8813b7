// What the script-library tests share: a case of a snippet and its expected text (checked in
// a state of its own or a given one), "$" standing for a folder in those texts, a fixture with
// a scratch folder, and the times scripts are told.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "lua/script_time.h"
#include "luaext_test_state.h"
#include "platform/date_time.h"
#include "test_support.h"

namespace kxtest {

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

// Local wall-clock seconds of a UTC instant in DOS resolution, by the system's zone rules (what
// scripts are told as a file's time).
inline int64_t LocalDosSeconds(int64_t unixSeconds) {
  kx::platform::DosDateTime d;
  if (!kx::platform::FileTimeToLocalDos(FileTime(unixSeconds), d)) return kx::kNoFileTime;
  return kx::platform::DaysFromCivil(d.Year, d.Month, d.Day) * 86400 + d.Hour * 3600 + d.Minute * 60 + d.Second;
}

// A state whose D names the scratch folder and P(rel) a path below it (rel written with "/");
// results compare with "$" expanded to that folder.
class ScriptFolderTest : public ScratchFolderTest {
 protected:
  ScriptFolderTest() { Prepare(lua_); }
  // Gives another state (one made in a child process, say) the same D, S and P.
  void Prepare(BrixState& lua) const {
    lua.Eval("D = " + LuaString(t_.path()) + " S = " + LuaString(std::string(1, kDirSep)) +
             " function P(rel) return D .. (rel:gsub('/', S)) end");
  }
  std::string Expanded(const std::string& text) const { return ExpandPaths(text, t_.path()); }
  void Expect(const std::vector<ScriptCase>& cases) {
    for (const ScriptCase& c : cases) EXPECT_EQ(lua_.Eval(c.code), Expanded(c.result)) << c.code;
  }

  BrixState lua_;
};

}  // namespace kxtest
