// A fresh Lua state with the standard libraries, and running snippets in it.
#pragma once

#include "lua/lua_api.h"
#include "lua/lua_conventions.h"
#include "lua/lua_runtime.h"

#include <string>

#include "platform/locale_text.h"
#include "platform/narrow_text.h"
#include "platform/utf8.h"

namespace kxtest {

// UTF-8 text as a Lua string holds it: the system's narrow encoding (code page 1252 on
// Windows, where what it lacks becomes '?').
inline std::string SystemNarrow(const std::string& utf8) {
  return kx::platform::WideToNarrow(kx::platform::FromUtf8(utf8));
}
// A number written with '.' in the user's decimal separator (the C locale's '.' on Linux,
// where the tests pin it; the user's number format on Windows).
inline std::string UserDecimal(std::string number) {
  for (char& c : number)
    if (c == '.') c = char(kx::platform::DecimalSeparator());
  return number;
}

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

  // LuaValueToString of the expression's value.
  std::string ValueText(const std::string& expr, bool withTypeName) {
    Push(expr);
    std::string text = kx::LuaValueToString(L, -1, withTypeName);
    lua_pop(L, 1);
    return text;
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
