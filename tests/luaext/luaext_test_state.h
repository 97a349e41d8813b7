// An opened TBrixLua and running snippets in it.
#pragma once

#include "lua/lua_api.h"

#include <string>

#include "luaext/tbrixlua.h"

namespace kxtest {

struct BrixState {
  BrixState() { lua.Open(); }
  lua_State* L() const { return lua.LuaState(); }

  // Runs `code`: its results through tostring, joined by ", " (empty for none), or "error: "
  // and the message.
  std::string Eval(const std::string& code) {
    lua_State* L = lua.LuaState();
    const int top = lua_gettop(L);
    std::string out;
    if (luaL_loadbuffer(L, code.data(), code.size(), "=snippet") != LUA_OK ||
        lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
      out = std::string("error: ") + lua_tostring(L, -1);
    } else {
      for (int i = top + 1; i <= lua_gettop(L); ++i) {
        size_t len = 0;
        const char* s = luaL_tolstring(L, i, &len);
        if (i > top + 1) out += ", ";
        out.append(s, len);
        lua_pop(L, 1);
      }
    }
    lua_settop(L, top);
    return out;
  }

  kx::TBrixLua lua;
};

}  // namespace kxtest
