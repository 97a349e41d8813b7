// Host code called from Lua. The runtime is compiled as C++, so its errors are C++ exceptions
// that unwind host frames (destructors run) and that host code must let pass; the host's own
// exceptions, though, must not reach the runtime, which would take them for its own.
#pragma once

#include "lua/lua_api.h"

#include <exception>
#include <string>

namespace kx {

// Runs `body` (returning the number of Lua results) and turns a std::exception it throws
// into a Lua error carrying its message.
template <class F>
int ProtectedCall(lua_State* L, F&& body) {
  std::string message;
  try {
    return body();
  } catch (const std::exception& e) {
    message = e.what();
  }
  // Raised outside the handler, so the host exception is gone before the Lua error unwinds.
  return luaL_error(L, "%s", message.c_str());
}

}  // namespace kx
