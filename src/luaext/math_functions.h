// Additions to the math table: constrain and map. Integer arguments give integer results;
// any other argument takes the whole call to floats.
#pragma once

#include "lua/lua_api.h"

namespace kx {

// In the order they are installed; ends with {nullptr, nullptr}.
extern const luaL_Reg* const kMathFunctions;

}  // namespace kx
