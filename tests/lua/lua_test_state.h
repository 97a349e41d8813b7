// A fresh Lua state with the standard libraries, and running snippets in it.
#pragma once

#include "lua/lua_api.h"
#include "lua/lua_runtime.h"

#include <string>

namespace kxtest {

struct LuaTestState {
  LuaTestState() : L(NewState()) { luaL_openlibs(L); }
  ~LuaTestState() { lua_close(L); }
  LuaTestState(const LuaTestState&) = delete;
  LuaTestState& operator=(const LuaTestState&) = delete;

  // Runs `code`: its first result as text (empty for none), or "error: " and the message.
  std::string Eval(const std::string& code) {
    int top = lua_gettop(L);
    std::string out;
    if (luaL_loadbuffer(L, code.data(), code.size(), "=snippet") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
      out = std::string("error: ") + lua_tostring(L, -1);
    } else if (!lua_isnil(L, -1)) {
      size_t len = 0;
      const char* s = luaL_tolstring(L, -1, &len);
      out.assign(s, len);
    }
    lua_settop(L, top);
    return out;
  }
  // Leaves the value of the expression `expr` on the stack.
  void Push(const std::string& expr) {
    std::string code = "return " + expr;
    if (luaL_loadbuffer(L, code.data(), code.size(), "=snippet") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
      lua_pushnil(L);
  }

  lua_State* L;

 private:
  // A runtime loaded at run time must be there before the first call (TLua's Open does that).
  static lua_State* NewState() {
    if (!kx::LuaLibraryLoaded()) kx::LoadLuaLibrary();
    return luaL_newstate();
  }
};

}  // namespace kxtest
