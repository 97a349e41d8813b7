// Additions to the table table: string lists read from and written to text files. Lines are
// narrow text on the Lua side; files are written as UTF-8 without mark, every line ending in
// CR LF, and read in UTF-8 or UTF-16 as a byte-order mark says (narrow text without one).
#pragma once

#include "lua/lua_api.h"

namespace kx {

// In the order they are installed; ends with {nullptr, nullptr}.
extern const luaL_Reg* const kTableFunctions;

}  // namespace kx
