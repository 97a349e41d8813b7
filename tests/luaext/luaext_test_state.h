// An opened TBrixLua and running snippets in it.
#pragma once

#include "lua/lua_api.h"

#include <string>

#include "luaext/tbrixlua.h"
#include "platform/narrow_text.h"
#include "platform/utf8.h"

namespace kxtest {

// UTF-8 text (a path) as a Lua string literal: the system's narrow encoding, with the
// backslashes of Windows paths and quotes escaped.
inline std::string LuaString(const std::string& utf8) {
  std::string out = "'";
  for (char c : kx::platform::WideToNarrow(kx::platform::FromUtf8(utf8))) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

// UTF-8 text after a trip through the system's narrow encoding (what code page 1252 lacks
// comes back as '?').
inline std::string ThroughNarrow(const std::string& utf8) {
  return kx::platform::ToUtf8(kx::platform::NarrowToWide(kx::platform::WideToNarrow(kx::platform::FromUtf8(utf8))));
}

struct BrixState {
  BrixState() { lua.Open(); }
  lua_State* L() const { return lua.LuaState(); }

  // Runs `code`: its results through tostring, joined by ", " (empty for none), or "error: "
  // and the message. Code and results are UTF-8 here; the script sees the system's narrow
  // encoding (code page 1252 on Windows), as a user's script file holds it.
  std::string Eval(const std::string& utf8Code) {
    std::string scratch, back;
    const std::string code(kx::platform::Utf8AsNarrow(utf8Code, scratch));
    return std::string(kx::platform::NarrowAsUtf8(EvalNarrow(code), back));
  }
  // The same with code and results in the narrow encoding, byte for byte.
  std::string EvalNarrow(const std::string& code) {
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
