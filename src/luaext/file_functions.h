// os.path functions that change the file system or list folders: chdir, copy, currentdir,
// mkdir, move, remove, rename, rmdir, list, listinfo.
#pragma once

#include "lua/lua_api.h"

namespace kx {

// In the order they are installed; ends with {nullptr, nullptr}.
extern const luaL_Reg* const kFileFunctions;

}  // namespace kx
