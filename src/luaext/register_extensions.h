// Installs the extension library into a Lua state whose standard libraries are open.
#pragma once

#include "lua/lua_api.h"

namespace kx {

// Extends math, os (with os.path), string and table, in this order. A global that is no
// table becomes a new empty one; one that cannot be made a table is skipped silently.
// Existing names are overwritten; an existing os.path is replaced.
void RegisterExtensions(lua_State* L);

}  // namespace kx
