// The protection wrapper: what a host exception becomes in the runtime, and what passes it.
#include "lua/lua_protect.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "lua_test_state.h"

namespace kx {
namespace {

int ThrowsBadAlloc(lua_State* L) {
  const std::string copy = luaL_checkstring(L, 1);  // reading the arguments is covered too
  throw std::bad_alloc();
}
int ThrowsRuntimeError(lua_State*) { throw std::runtime_error("disk on fire"); }
int RaisesLuaError(lua_State* L) {
  std::vector<int> held(4);  // unwound by the Lua error
  return luaL_error(L, "plain %s error", "Lua");
}
int ReturnsTwo(lua_State* L) {
  lua_pushinteger(L, 1);
  lua_pushinteger(L, 2);
  return 2;
}

constexpr luaL_Reg kEntries[] = {
    {"badalloc", ThrowsBadAlloc},
    {"runtime", ThrowsRuntimeError},
    {"luaerror", RaisesLuaError},
    {"two", ReturnsTwo},
    {nullptr, nullptr},
};

struct Outcome {
  int status;
  std::string message;
};

// A protected call from the host of t[name](arg).
Outcome CallFromHost(lua_State* L, const char* name) {
  lua_getglobal(L, "t");
  lua_getfield(L, -1, name);
  lua_pushliteral(L, "arg");
  const int status = lua_pcall(L, 1, 1, 0);
  const char* text = lua_tostring(L, -1);
  Outcome out{status, text ? text : "(no text)"};
  lua_pop(L, 2);
  return out;
}

TEST(LuaProtect, HostExceptionsBecomeTheRuntimesErrors) {
  kxtest::LuaTestState lua;
  lua_newtable(lua.L);
  luaL_setfuncs(lua.L, kProtectedTable<kEntries>.data(), 0);
  lua_setglobal(lua.L, "t");
  const struct {
    const char* name;
    int status;
    std::string message;
  } cases[] = {
      {"badalloc", LUA_ERRMEM, "not enough memory"},
      {"runtime", LUA_ERRRUN, "disk on fire"},
      {"luaerror", LUA_ERRRUN, "plain Lua error"},
      {"two", LUA_OK, "1"},
  };
  for (const auto& c : cases) {
    const Outcome got = CallFromHost(lua.L, c.name);
    EXPECT_EQ(got.status, c.status) << c.name;
    EXPECT_EQ(got.message, c.message) << c.name;
  }
  // From a script: the state is usable after each, and pcall hands the results through.
  EXPECT_EQ(lua.Eval("local a, b = pcall(t.badalloc, 'x') local c, d = pcall(t.runtime) "
                     "return tostring(a) .. ' ' .. b .. ' / ' .. tostring(c) .. ' ' .. d .. ' / ' .. "
                     "select('#', t.two()) .. ' ' .. #string.rep('y', 1000)"),
            "false not enough memory / false disk on fire / 2 1000");
  EXPECT_EQ(lua_gettop(lua.L), 0);
}

// One protected call from the host: the status and message come back, the stack as it was.
TEST(LuaProtect, RunProtectedReportsTheStatus) {
  kxtest::LuaTestState lua;
  lua_pushinteger(lua.L, 7);
  int seen = 0;
  auto ok = [&](lua_State* L) { seen = lua_gettop(L); lua_pushinteger(L, 1); };
  EXPECT_EQ(RunProtected(lua.L, ok), LUA_OK);
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(lua_gettop(lua.L), 1);
  auto outOfMemory = [](lua_State*) { throw std::bad_alloc(); };
  EXPECT_EQ(RunProtected(lua.L, outOfMemory), LUA_ERRMEM);
  EXPECT_STREQ(lua_tostring(lua.L, -1), "not enough memory");
  lua_pop(lua.L, 1);
  auto failing = [](lua_State* L) {
    lua_pushnil(L);
    lua_getfield(L, -1, "x");  // indexes a nil value
  };
  EXPECT_EQ(RunProtected(lua.L, failing), LUA_ERRRUN);
  lua_pop(lua.L, 1);
  EXPECT_EQ(lua_tointeger(lua.L, -1), 7);
}

}  // namespace
}  // namespace kx
