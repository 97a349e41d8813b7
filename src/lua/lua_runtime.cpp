#include "lua/lua_runtime.h"

#include "lua/lua_image.h"

#include <string>

// The runtime does its floating-point work with SSE on x86-64, where every floating-point
// exception is masked by default: division by zero and overflow give infinities and NaNs
// without any control-word setting here.

namespace kx {

namespace lua_detail {
#define KX_LUA_SLOT(f) {#f, nullptr},
constinit LuaEntryPoint entryTable[kLuaEntryCount] = {KX_LUA_ENTRY_POINTS(KX_LUA_SLOT)};
#undef KX_LUA_SLOT
}  // namespace lua_detail

namespace {
bool loaded = false;
}  // namespace

std::span<const LuaEntryPoint> LuaEntryPoints() { return lua_detail::entryTable; }

void LoadLuaLibrary() {
  FreeLuaLibrary();
  OpenLuaImage();
  InitLuaLibrary(LuaImageEntry);
}

void InitLuaLibrary(const std::function<LuaProc(std::string_view name)>& lookup) {
  loaded = false;
  for (LuaEntryPoint& e : lua_detail::entryTable) {
    e.address = lookup(e.name);
    if (!e.address) {
      // An incomplete table is never used: the next Open loads afresh.
      FreeLuaLibrary();
      throw ELuaLibraryMethodNotFound(e.name);
    }
  }
  loaded = true;
}

// The table stays as it is: nothing may use it until the next load.
void FreeLuaLibrary() {
  CloseLuaImage();
  loaded = false;
}

bool LuaLibraryLoaded() { return loaded; }

ELuaLibraryNotFound::ELuaLibraryNotFound() : std::runtime_error("Lua library resource not present\"") {}

ELuaLibraryLoadError::ELuaLibraryLoadError() : std::runtime_error("Failed to load Lua library") {}

namespace {

std::string QuotedName(std::string_view name) {
  std::string out = "'";
  for (char c : name) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

}  // namespace

ELuaLibraryMethodNotFound::ELuaLibraryMethodNotFound(std::string_view name)
    : std::runtime_error("Entry point \"" + QuotedName(name) + "\" not found") {}

}  // namespace kx
