// The runtime linked into the program (Lua 5.3 compiled as C++): the image is always there,
// its addresses are the functions themselves.
#include "lua/lua_image.h"

#include "lua/lua_api.h"

#include <array>

namespace kx {
namespace {

bool open = false;

// The macro takes the name from the function itself, so a name can never differ from what
// it resolves to. Built at first use: static initialisers of tests open states.
#define KX_LUA_LINKED(f) LuaEntryPoint{#f, reinterpret_cast<LuaProc>(&f)},
const std::array<LuaEntryPoint, kLuaEntryCount>& Linked() {
  static const std::array<LuaEntryPoint, kLuaEntryCount> linked{{KX_LUA_ENTRY_POINTS(KX_LUA_LINKED)}};
  return linked;
}
#undef KX_LUA_LINKED

}  // namespace

void OpenLuaImage() { open = true; }

void CloseLuaImage() { open = false; }

LuaProc LuaImageEntry(std::string_view name) {
  if (!open) return nullptr;
  for (const LuaEntryPoint& e : Linked())
    if (e.name == name) return e.address;
  return nullptr;
}

}  // namespace kx
