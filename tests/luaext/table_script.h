// The script state of the table.loadstrings and table.savestrings cases.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "luaext/luaext_test_state.h"
#include "luaext/script_cases.h"
#include "test_support.h"

namespace kxtest {

// D names the folder (with a trailing separator); H() shows the bytes of a text, J() a loaded
// list with its count.
struct Script : BrixState {
  explicit Script(const TempDir& dir) {
    EXPECT_EQ(Eval("D = " + kxtest::LuaString(dir.path() + kxtest::kDirSep) + R"(
      function H(s) return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end)) end
      function J(t) if t == nil then return 'nil' end return #t .. "[" .. table.concat(t, "|") .. "]" end)"),
              "");
  }
};

}  // namespace kxtest
