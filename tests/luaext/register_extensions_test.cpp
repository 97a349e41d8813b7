// What RegisterExtensions installs into a state, and how it treats what the state holds.
#include "luaext/register_extensions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <algorithm>

#include "lua/lua_runtime.h"
#include "luaext/file_functions.h"
#include "luaext/math_functions.h"
#include "luaext/os_functions.h"
#include "luaext/path_functions.h"
#include "luaext/string_functions.h"
#include "luaext/table_functions.h"
#include "luaext_test_state.h"
#include "platform/file_system.h"

namespace kx {
namespace {

using kxtest::BrixState;

std::vector<std::string> Names(const luaL_Reg* list) {
  std::vector<std::string> out;
  for (; list->name; ++list) out.push_back(list->name);
  return out;
}

// Every entry of `list` is table[name] of the state.
void ExpectInstalled(lua_State* L, const char* table, const luaL_Reg* list) {
  for (; list->name; ++list) {
    lua_getglobal(L, table);
    lua_getfield(L, -1, list->name);
    EXPECT_EQ(lua_tocfunction(L, -1), list->func) << table << "." << list->name;
    lua_pop(L, 2);
  }
}

TEST(RegisterExtensions, InstallsTheListsAndConstants) {
  EXPECT_EQ(Names(kMathFunctions), (std::vector<std::string>{"constrain", "map"}));
  EXPECT_EQ(Names(kOsFunctions), (std::vector<std::string>{"shellexecute", "sleep", "ticks"}));
  BrixState lua;
  ExpectInstalled(lua.L(), "math", kMathFunctions);
  ExpectInstalled(lua.L(), "os", kOsFunctions);
  EXPECT_EQ(lua.Eval("return os.SHOWNORMAL, os.SHOWMINIMIZED, os.SHOWMAXIMIZED, os.SHOWNOACTIVATE, "
                     "os.SHOWMINNOACTIVE, os.SHOWNA, os.SHOWDEFAULT, math.type(os.SHOWNA)"),
            "1, 2, 3, 4, 7, 8, 10, integer");
  EXPECT_EQ(lua.Eval("return os.path.DIR_SEP, os.path.PATH_SEP"),
            std::string(1, char(kx::platform::NativePathStyle().separator)) + ", ;");
  // The standard functions stay beside the additions, also as string methods.
  EXPECT_EQ(lua.Eval("return math.floor(2.5), os.time{year=2000, month=1, day=1, hour=12} > 0, ('ab'):upper()"),
            "2, true, AB");
}

// The os.path list is the path family and the file family together; every name of the
// extended tables is a function of the state.
TEST(RegisterExtensions, InstallsPathStringAndTableFamilies) {
  std::vector<std::string> path = Names(kPathFunctions), files = Names(kFileFunctions);
  path.insert(path.end(), files.begin(), files.end());
  std::sort(path.begin(), path.end());
  EXPECT_EQ(path, (std::vector<std::string>{
                      "basename", "changedir", "changeext", "chdir", "copy", "currentdir", "dirname",
                      "drive", "exists", "extension", "filename", "flags", "fullpath", "isdir", "isempty",
                      "isfile", "islink", "isreadonly", "isrelativepath", "join", "joinpath", "list",
                      "listinfo", "mkdir", "move", "relativepath", "remove", "rename", "rmdir", "size",
                      "split", "splitdrive", "splitext", "splitpath", "time", "tmpdir"}));
  EXPECT_EQ(Names(kStringFunctions).size(), 24u);
  EXPECT_EQ(Names(kTableFunctions), (std::vector<std::string>{"loadstrings", "savestrings"}));
  BrixState lua;
  ExpectInstalled(lua.L(), "string", kStringFunctions);
  ExpectInstalled(lua.L(), "table", kTableFunctions);
  for (const std::string& name : path)
    EXPECT_EQ(lua.Eval("return type(os.path." + name + ")"), "function") << name;
  EXPECT_EQ(lua.Eval("return os.path.join == os.path.joinpath, os.path.split == os.path.splitpath"),
            "true, true");
}

// On a bare state: what the state held before decides what RegisterExtensions does.
TEST(RegisterExtensions, TreatsExistingGlobals) {
  struct Case {
    const char* before;  // run before RegisterExtensions
    const char* after;   // its results compared afterwards
    const char* result;
  };
  const std::vector<Case> cases = {
      // Names present are overwritten; os.path is replaced as a whole.
      {"os.sleep = 1 math.map = 'x'", "return type(os.sleep), type(math.map)", "function, function"},
      {"old = {x = 1} os.path = old", "return os.path ~= old, os.path.x, os.path.DIR_SEP == package.config:sub(1, 1)",
       "true, nil, true"},
      // A global that is no table becomes a new one holding only the additions.
      {"math = nil", "return math.map(1, 0, 2, 0, 4), math.floor", "2, nil"},
      {"os = 42", "return type(os.ticks), os.SHOWDEFAULT", "function, 10"},
      // A global that cannot be made a table is skipped silently; the next step still runs.
      {"math = nil setmetatable(_G, {__newindex = function() end})", "return math, type(os.ticks)",
       "nil, function"},
  };
  // A runtime loaded at run time must be there before the first call (TBrixLua's Open does that).
  if (!LuaLibraryLoaded()) LoadLuaLibrary();
  for (const Case& c : cases) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    ASSERT_EQ(luaL_dostring(L, c.before), LUA_OK) << c.before;
    RegisterExtensions(L);
    EXPECT_EQ(lua_gettop(L), 0) << c.before;
    ASSERT_EQ(luaL_loadstring(L, c.after), LUA_OK);
    ASSERT_EQ(lua_pcall(L, 0, LUA_MULTRET, 0), LUA_OK) << lua_tostring(L, -1);
    std::string got;
    for (int i = 1; i <= lua_gettop(L); ++i) {
      if (i > 1) got += ", ";
      got += luaL_tolstring(L, i, nullptr);
      lua_pop(L, 1);
    }
    EXPECT_EQ(got, c.result) << c.before;
    lua_close(L);
  }
}

}  // namespace
}  // namespace kx
