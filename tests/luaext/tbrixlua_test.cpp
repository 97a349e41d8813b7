// TBrixLua: the opened environment, its base snapshot and the module search path.
#include "luaext/tbrixlua.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lua/lua_introspection.h"
#include "lua/lua_protect.h"
#include "luaext_test_state.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/utf8.h"
#include "test_support.h"

namespace kx {
namespace {

using kxtest::BrixState;

std::vector<std::string> Names(const TStringList& list) {
  std::vector<std::string> out;
  for (const std::u16string& s : list) out.push_back(platform::ToUtf8(s));
  return out;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(TBrixLua, OpenTakesTheBaseSnapshot) {
  TBrixLua lua;
  EXPECT_EQ(lua.BaseVariables(), nullptr);
  EXPECT_EQ(lua.BaseFunctions(), nullptr);
  lua.Open();
  ASSERT_TRUE(lua.BaseVariables() && lua.BaseFunctions());

  const std::vector<std::string> vars = Names(*lua.BaseVariables());
  EXPECT_EQ(std::set<std::string>(vars.begin(), vars.end()),
            (std::set<std::string>{"package", "coroutine", "table", "io", "os", "string", "math", "utf8", "debug",
                                   "bit32", "zip"}));
  EXPECT_EQ(vars.size(), 11u);
  // The snapshot's variables are now the tables that do not count as variables.
  EXPECT_EQ(Names(BaseTableNames()), vars);

  const std::vector<std::string> funcs = Names(*lua.BaseFunctions());
  for (const char* name : {"print", "string.format", "math.constrain", "math.map", "os.shellexecute", "os.sleep",
                           "os.ticks", "package.searchers.1"})
    EXPECT_TRUE(Has(funcs, name)) << name;
  for (const std::string& name : funcs) {
    EXPECT_FALSE(name.starts_with("package.loaded")) << name;
    EXPECT_FALSE(name.starts_with("_G")) << name;
  }
  EXPECT_FALSE(Has(funcs, "os.path.DIR_SEP"));

  // What a script adds later is not in the snapshot; a second Open keeps state and snapshot.
  lua_State* state = lua.LuaState();
  ASSERT_EQ(lua.DoString(u"answer = 42 function mine() end"), 0);
  lua.Open();
  EXPECT_EQ(lua.LuaState(), state);
  EXPECT_EQ(Names(*lua.BaseVariables()), vars);
  EXPECT_FALSE(Has(Names(*lua.BaseFunctions()), "mine"));

  // Reopened after Close: a new state, extended again.
  lua.Close();
  lua.Open();
  ASSERT_EQ(lua.DoString(u"return math.constrain(0, 1, 2)"), 0);
  EXPECT_EQ(lua_tointeger(lua.LuaState(), -1), 1);
}

std::set<std::string> NameSet(const TStringList& list) {
  const std::vector<std::string> v = Names(list);
  return {v.begin(), v.end()};
}

// The names are made when first read, after the script has changed the state: they must be
// those of the state as Open left it.
TEST(TBrixLua, LateReadSnapshotHoldsTheNamesOfOpen) {
  auto lua = std::make_unique<TBrixLua>();
  lua->Open();
  lua_State* L = lua->LuaState();
  std::unique_ptr<TLua_ValueInfo> atOpen;
  {
    auto read = [&](lua_State* S) { atOpen = TLua_ValueInfo::ReadGlobals(S); };
    ASSERT_EQ(RunProtected(L, read), LUA_OK);
    ASSERT_TRUE(atOpen);
  }
  const TStringList none;
  const std::set<std::string> vars = NameSet(atOpen->GetNameList(1, 1, true, false, none));
  const std::set<std::string> funcs = NameSet(atOpen->GetNameList(1, -1, false, true, none));
  ASSERT_EQ(lua->DoString(u"answer = 42 function mine() end mylib = {} string.mine = print math = nil "
                         u"os.path.exists = nil"),
            0);
  lua_settop(L, 0);

  ASSERT_TRUE(lua->BaseVariables() && lua->BaseFunctions());
  EXPECT_EQ(NameSet(*lua->BaseVariables()), vars);
  EXPECT_EQ(NameSet(*lua->BaseFunctions()), funcs);
  EXPECT_TRUE(vars.count("math") && funcs.count("os.path.exists") && !funcs.count("string.mine"));
  // The process-wide names are the same list, in the same order, also once the object is gone.
  const std::vector<std::string> order = Names(*lua->BaseVariables());
  lua.reset();
  EXPECT_EQ(Names(BaseTableNames()), order);
}

struct RequireCase {
  std::string userDir, scriptDirName, extensions;
  bool base, current, prog, init;
  std::string path;  // "@" stands for the user folder
};

std::string Expand(std::string text, const std::string& userDir) {
  for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, userDir);
  return text;
}

TEST(TBrixLua, SetRequirePath) {
  kxtest::TempDir tmp;
  const std::string user = tmp.Dir("user");
  tmp.Dir("user/lib");
  const std::u16string exe = platform::ExecutablePath();
  const std::string progDir = platform::ToUtf8(exe.substr(0, exe.find_last_of(platform::NativePathStyle().separator)));

  // A folder given with a trailing "/": a delimiter on Linux, an ordinary character on Windows,
  // where the separator still follows it.
  const bool slashDelimits = platform::NativePathStyle().delimiters.find(u'/') != std::u16string_view::npos;
  const std::string slash = slashDelimits ? "^" : "^/";
  const std::vector<RequireCase> cases = {
      {"@", "lib", "lua", true, false, false, true, "@/?.lua;@/?/init.lua;@/lib/?.lua;@/lib/?/init.lua"},
      {"@", "", "", true, false, false, false, "@/?.lua"},
      {"@", "", ";;", true, false, false, false, "@/?.lua"},
      {"@", "", " lua ;; .txt ", true, false, false, false, "@/?.lua;@/?.txt"},
      {"@", "", "lua;txt", true, false, false, true, "@/?.lua;@/?.txt;@/?/init.lua;@/?/init.txt"},
      {"@", "lib", "  ", true, false, false, true, ""},  // blank pieces only: no extension
      {"@", "", "lua", false, false, false, true, ""},
      {"@", "lib", "", false, false, false, false, "@/lib/?.lua"},  // the script folder needs no AllowBaseDir
      {"@", "nolib", "", true, false, false, false, "@/?.lua"},
      {"  @/ ", " lib ", "", true, false, false, false, "@" + slash + "?.lua;@" + slash + "lib/?.lua"},
      {"@/../missing", "lib", "", true, false, false, true, ""},
      {"@", "", "", true, true, false, false, "./?.lua;@/?.lua"},
      {"", "", "", true, true, false, false, "./?.lua"},
      {"/", "", "", true, false, false, false, slash + "?.lua"},
      {"", "", "", true, false, true, false, progDir + "/?.lua"},
  };
  BrixState lua;
  for (const RequireCase& c : cases) {
    lua.lua.SetRequirePath(platform::FromUtf8(Expand(c.userDir, user)), platform::FromUtf8(c.scriptDirName),
                           platform::FromUtf8(c.extensions), c.base, c.current, c.prog, c.init);
    // '/' stands for the system's separator, '^' for the '/' of the folder as given.
    std::string expected = kxtest::NativeSeparators(Expand(c.path, user));
    std::replace(expected.begin(), expected.end(), '^', '/');
    EXPECT_EQ(lua.Eval("return package.path"), expected)
        << c.userDir << " | " << c.scriptDirName << " | " << c.extensions;
  }

  // The path is the one require searches.
  kxtest::WriteFile(user + kxtest::NativeSeparators("/lib/kxmod.lua"), "return {answer = 42}");
  lua.lua.SetRequirePath(platform::FromUtf8(user), u"lib", u"", false, false, false, false);
  EXPECT_EQ(lua.Eval("return require('kxmod').answer"), "42");

  // No package table: nothing changes.
  EXPECT_EQ(lua.Eval("package = 7"), "");
  lua.lua.SetRequirePath(platform::FromUtf8(user), u"", u"", true, true, false, false);
  EXPECT_EQ(lua.Eval("return package"), "7");
}

}  // namespace
}  // namespace kx
