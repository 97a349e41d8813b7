// table.loadstrings and table.savestrings on real files. J() shows a loaded list with its
// count, H() the exact bytes of a text.
#include "luaext/table_functions.h"

#include <gtest/gtest.h>

#include "platform/narrow_text.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "luaext/table_script.h"
#include "test_support.h"

namespace kx {
namespace {

using kxtest::BrixState;
using kxtest::Names;
using kxtest::Script;
using kxtest::ReadFile;
using kxtest::TempDir;
using kxtest::WriteFile;

using namespace std::string_literals;

TEST(TableFunctions, AreInstalledIntoTable) {
  BrixState lua;
  for (const luaL_Reg* f = kTableFunctions; f->name; ++f) {
    lua_getglobal(lua.L(), "table");
    lua_getfield(lua.L(), -1, f->name);
    EXPECT_EQ(lua_tocfunction(lua.L(), -1), f->func) << f->name;
    lua_pop(lua.L(), 2);
  }
  EXPECT_EQ(lua.Eval("return type(table.loadstrings), type(table.savestrings), table.concat({1, 2}, '-')"),
            "function, function, 1-2");
}

TEST(TableFunctions, LoadsLinesInEveryEncoding) {
  struct Case {
    std::string bytes;
    std::string lines;  // J() of the result
  };
  const std::vector<Case> cases = {
      {"a\r\nb\r\n", "2[a|b]"},
      {"a\r\nb", "2[a|b]"},
      {"a\r\n\r\nb", "3[a||b]"},
      {"a\nb\rc\n\rd", "5[a|b|c||d]"},  // LF CR is two breaks
      {"a\r\n\r\n", "2[a|]"},
      {"\r\n", "1[]"},
      {"", "0[]"},
      {"\xEF\xBB\xBF", "0[]"},
      {"\xEF\xBB\xBF\xC3\xA4\r\nb\r\n", "2[\xC3\xA4|b]"},
      // A script holds the lines in the system's narrow encoding.
      {"\xFF\xFE" "a\0\r\0\n\0\xE4\0=\xD8\0\xDE"s, kxtest::ThroughNarrow("2[a|\xC3\xA4\xF0\x9F\x98\x80]")},
      {"\xFE\xFF" "\0a\0\n\0\xE4\xD8=\xDE\0\0\r"s, kxtest::ThroughNarrow("2[a|\xC3\xA4\xF0\x9F\x98\x80]")},
      // A character 0 ends the text, in each encoding.
      {"a\r\nb\0c\r\nd"s, "2[a|b]"},
      {"\xEF\xBB\xBF" "a\0b"s, "1[a]"},
      {"\xFF\xFE" "a\0\0\0b\0"s, "1[a]"},
      {"\xFE\xFF" "\0a\0\n\0\0\0b"s, "1[a]"},
      {"\0a\r\n"s, "0[]"},
  };
  TempDir dir;
  Script lua(dir);
  for (const Case& c : cases) {
    WriteFile(dir / "f.txt", c.bytes);
    EXPECT_EQ(lua.Eval("return J(table.loadstrings(D .. 'f.txt'))"), c.lines) << testing::PrintToString(c.bytes);
  }
}

TEST(TableFunctions, LoadsUnmarkedBytesAsTheyAre) {
  TempDir dir;
  Script lua(dir);
  // Not UTF-8: the bytes reach the script unchanged (no code page guess).
  WriteFile(dir / "f.txt", "x\xE4y\r\n\xFF");
  EXPECT_EQ(lua.Eval("local t = table.loadstrings(D .. 'f.txt') return #t, H(t[1]), H(t[2])"), "2, 78e479, ff");
  // A mark makes the encoding certain: invalid UTF-8 there is a replacement character.
  WriteFile(dir / "f.txt", "\xEF\xBB\xBFx\xE4y");
  std::string replacement;
  for (unsigned char c : kx::platform::WideToNarrow(u"\uFFFD")) replacement += "0123456789abcdef"[c >> 4], replacement += "0123456789abcdef"[c & 15];
  EXPECT_EQ(lua.Eval("return H(table.loadstrings(D .. 'f.txt')[1])"), "78" + replacement + "79");
}

// Lines are written in the narrow encoding (UTF-8 on Linux, the ANSI code page on Windows).
TEST(TableFunctions, SavesNarrowLinesEndingInCrLf) {
  TempDir dir;
  Script lua(dir);
  EXPECT_EQ(lua.Eval("return table.savestrings({'x', 5, '\xC3\xA4', ''}, D .. 'a.txt')"), "true");
  EXPECT_EQ(ReadFile(dir / "a.txt"), "x\r\n5\r\n" + kx::platform::WideToNarrow(u"\u00E4") + "\r\n\r\n");
  // An existing file is replaced; an empty list leaves it empty.
  EXPECT_EQ(lua.Eval("return table.savestrings({}, D .. 'a.txt')"), "true");
  EXPECT_EQ(ReadFile(dir / "a.txt"), "");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.txt"});
  // Only the elements 1 to the length count.
  EXPECT_EQ(lua.Eval("return table.savestrings({'a', 'b', k = 'v', [5] = 'e'}, D .. 'b.txt')"), "true");
  EXPECT_EQ(ReadFile(dir / "b.txt").substr(0, 6), "a\r\nb\r\n");
}

TEST(TableFunctions, SaveAndLoadRoundTrip) {
  TempDir dir;
  Script lua(dir);
  EXPECT_EQ(lua.Eval(R"(
    local lines = {'one', '', ' two ', '\xC3\xA4\xF0\x9F\x98\x80', 'x\xE4\xFFy', '3.5'}
    if not table.savestrings(lines, D .. 'r.txt') then return 'save failed' end
    local back = table.loadstrings(D .. 'r.txt')
    if #back ~= #lines then return 'count ' .. #back end
    for i = 1, #lines do if back[i] ~= lines[i] then return 'line ' .. i end end
    return 'same')"),
            "same");
}

TEST(TableFunctions, SaveRejectsWrongArguments) {
  TempDir dir;
  Script lua(dir);
  EXPECT_EQ(lua.Eval("return table.savestrings('x', D .. 'f')"),
            "error: snippet:1: bad argument #1 to 'savestrings' (table expected)");
  EXPECT_EQ(lua.Eval("return pcall(table.savestrings, {'a', {}}, D .. 'f')"),
            "false, bad argument #-1 to 'table.savestrings' (string expected, got table)");
  EXPECT_EQ(lua.Eval("return table.savestrings({'a'})"),
            "error: snippet:1: bad argument #2 to 'savestrings' (string expected, got no value)");
  EXPECT_TRUE(Names(dir.path()).empty());
}

}  // namespace
}  // namespace kx
