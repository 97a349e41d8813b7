// Installs the extension tables into the standard libraries' global tables.
#include "luaext/register_extensions.h"

#include <string>

#include "lua/lua_conventions.h"
#include "luaext/file_functions.h"
#include "luaext/math_functions.h"
#include "luaext/os_functions.h"
#include "luaext/path_functions.h"
#include "luaext/string_functions.h"
#include "luaext/table_functions.h"
#include "platform/file_system.h"

namespace kx {
namespace {

// Step of one global table: the list is installed, the table popped again.
void ExtendGlobalTable(lua_State* L, const char* name, const luaL_Reg* list) {
  if (!LuaGetGlobalTable(L, name)) return;
  luaL_setfuncs(L, list, 0);
  lua_pop(L, 1);
}

void ExtendOs(lua_State* L) {
  if (!LuaGetGlobalTable(L, "os")) return;
  luaL_setfuncs(L, kOsFunctions, 0);
  for (const LuaIntegerConstant& c : kOsShowConstants) LuaSetTableInteger(L, c.name, c.value);
  lua_pushstring(L, "path");
  lua_newtable(L);
  luaL_setfuncs(L, kPathFunctions, 0);
  luaL_setfuncs(L, kFileFunctions, 0);
  LuaSetTableString(L, "DIR_SEP", std::u16string(1, platform::NativePathStyle().separator));
  // The lister's own path-list separator on every system (Linux's own would be ":").
  LuaSetTableString(L, "PATH_SEP", std::string_view(";"));
  lua_settable(L, -3);
  lua_pop(L, 1);
}

}  // namespace

void RegisterExtensions(lua_State* L) {
  ExtendGlobalTable(L, "math", kMathFunctions);
  ExtendOs(L);
  ExtendGlobalTable(L, "string", kStringFunctions);
  ExtendGlobalTable(L, "table", kTableFunctions);
}

}  // namespace kx
