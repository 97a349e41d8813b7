// Where the runtime behind the entry-point table comes from. The build compiles one source:
// lua_image_linked.cpp, the runtime linked into the program, or lua_image_embedded.cpp, a DLL
// image carried as the executable's RCDATA resource "LUALIB" and mapped from memory (the
// Windows build, KX_LUA_FROM_TABLE).
#pragma once

#include "lua/lua_runtime.h"

#include <string_view>

#ifdef KX_LUA_FROM_TABLE
#include <cstddef>
#include <optional>
#include <span>
#endif

namespace kx {

// Makes the image available (an open one is closed first). Throws ELuaLibraryNotFound when
// the program carries none, ELuaLibraryLoadError when it cannot be loaded.
void OpenLuaImage();
void CloseLuaImage();
// The address of one of the table's entry points in the open image; null for any other name
// and while no image is open.
LuaProc LuaImageEntry(std::string_view name);

#ifdef KX_LUA_FROM_TABLE
// OpenLuaImage with the resource's bytes given: nullopt when the resource is missing.
void OpenLuaImage(std::optional<std::span<const std::byte>> resource);
#endif

}  // namespace kx
