// The protected-call toolkit: host code called from Lua, and Lua called from host code.
// The runtime is compiled as C++, so its errors are C++ exceptions that unwind host frames
// (destructors run) and that host code must let pass; the host's own exceptions, though, must
// not reach the runtime, which would take them for its own.
#pragma once

#include "lua/lua_api.h"

#include <array>
#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <utility>

namespace kx {

// Raises the runtime's own memory error in L, as when the runtime runs out of memory itself:
// status LUA_ERRMEM, message "not enough memory", no message handler.
[[noreturn]] void RaiseLuaMemoryError(lua_State* L);

// Runs `body` (returning the number of Lua results): std::bad_alloc becomes Lua's memory
// error, any other std::exception a Lua error carrying its message; Lua's errors pass.
template <class F>
int ProtectedCall(lua_State* L, F&& body) {
  bool outOfMemory = false;
  std::string message;
  try {
    return body();
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  } catch (const std::exception& e) {
    try {
      message = e.what();
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
  }
  // Raised outside the handler, so the host exception is gone before the Lua error unwinds.
  if (outOfMemory) RaiseLuaMemoryError(L);
  return luaL_error(L, "%s", message.c_str());
}

// The host function F run whole under ProtectedCall, reading its arguments included.
template <lua_CFunction F>
int Protected(lua_State* L) {
  return ProtectedCall(L, [L] { return F(L); });
}

namespace protect_detail {
// The last entry is the table's end mark {nullptr, nullptr}. (Decided by position: some
// builds cannot compare a function's address with null at compile time.)
template <const auto& Table, size_t I>
constexpr luaL_Reg ProtectedEntry() {
  if constexpr (I + 1 == std::size(Table))
    return {nullptr, nullptr};
  else
    return {Table[I].name, &Protected<Table[I].func>};
}
template <const auto& Table, size_t... I>
constexpr std::array<luaL_Reg, sizeof...(I)> ProtectedEntries(std::index_sequence<I...>) {
  return {ProtectedEntry<Table, I>()...};
}
}  // namespace protect_detail

// A registration table (a constexpr luaL_Reg array ending in {nullptr, nullptr}) with every
// function run under Protected: still plain C functions without upvalues for luaL_setfuncs.
template <const auto& Table>
inline constexpr auto kProtectedTable =
    protect_detail::ProtectedEntries<Table>(std::make_index_sequence<std::size(Table)>{});

namespace protect_detail {
template <class Body>
int RunBody(lua_State* L) {
  Body& body = *static_cast<Body*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  return ProtectedCall(L, [&] {
    body(L);
    return 0;
  });
}
}  // namespace protect_detail

// Runs body(L) (no results) as one protected call of the runtime, the host's exceptions turned
// into Lua errors as above: any failure, lack of memory included, comes back as the status
// (LUA_OK or the runtime's error code) with the message on top of the stack, never reaches
// the runtime's panic handler. Nothing is allocated for the call.
template <class Body>
int RunProtected(lua_State* L, Body& body) {
  lua_pushcfunction(L, &protect_detail::RunBody<Body>);
  lua_pushlightuserdata(L, &body);
  return lua_pcall(L, 1, 0, 0);
}

}  // namespace kx
