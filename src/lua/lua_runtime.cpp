#include "lua/lua_runtime.h"

#include <lua.hpp>

#include <array>
#include <string>

// The runtime does its floating-point work with SSE on x86-64, where every floating-point
// exception is masked by default: division by zero and overflow give infinities and NaNs
// without any control-word setting here.

namespace kx {
namespace {

#define KX_LUA_ENTRY(f) LuaEntryPoint{#f, reinterpret_cast<LuaProc>(&f)}

// The linked runtime's addresses, in resolving order. The macro takes the name from the
// function itself, so a name here can never differ from what it resolves to.
const std::array<LuaEntryPoint, 138>& Linked() {
  static const std::array<LuaEntryPoint, 138> linked{
      // core
      KX_LUA_ENTRY(lua_newstate), KX_LUA_ENTRY(lua_close), KX_LUA_ENTRY(lua_newthread),
      KX_LUA_ENTRY(lua_atpanic), KX_LUA_ENTRY(lua_version), KX_LUA_ENTRY(lua_absindex),
      KX_LUA_ENTRY(lua_gettop), KX_LUA_ENTRY(lua_settop), KX_LUA_ENTRY(lua_pushvalue),
      KX_LUA_ENTRY(lua_rotate), KX_LUA_ENTRY(lua_copy), KX_LUA_ENTRY(lua_checkstack),
      KX_LUA_ENTRY(lua_xmove), KX_LUA_ENTRY(lua_isnumber), KX_LUA_ENTRY(lua_isstring),
      KX_LUA_ENTRY(lua_iscfunction), KX_LUA_ENTRY(lua_isinteger), KX_LUA_ENTRY(lua_isuserdata),
      KX_LUA_ENTRY(lua_type), KX_LUA_ENTRY(lua_typename), KX_LUA_ENTRY(lua_tonumberx),
      KX_LUA_ENTRY(lua_tointegerx), KX_LUA_ENTRY(lua_toboolean), KX_LUA_ENTRY(lua_tolstring),
      KX_LUA_ENTRY(lua_rawlen), KX_LUA_ENTRY(lua_tocfunction), KX_LUA_ENTRY(lua_touserdata),
      KX_LUA_ENTRY(lua_tothread), KX_LUA_ENTRY(lua_topointer), KX_LUA_ENTRY(lua_arith),
      KX_LUA_ENTRY(lua_rawequal), KX_LUA_ENTRY(lua_compare), KX_LUA_ENTRY(lua_pushnil),
      KX_LUA_ENTRY(lua_pushnumber), KX_LUA_ENTRY(lua_pushinteger), KX_LUA_ENTRY(lua_pushlstring),
      KX_LUA_ENTRY(lua_pushstring), KX_LUA_ENTRY(lua_pushvfstring), KX_LUA_ENTRY(lua_pushfstring),
      KX_LUA_ENTRY(lua_pushcclosure), KX_LUA_ENTRY(lua_pushboolean),
      KX_LUA_ENTRY(lua_pushlightuserdata), KX_LUA_ENTRY(lua_pushthread),
      KX_LUA_ENTRY(lua_getglobal), KX_LUA_ENTRY(lua_gettable), KX_LUA_ENTRY(lua_getfield),
      KX_LUA_ENTRY(lua_geti), KX_LUA_ENTRY(lua_rawget), KX_LUA_ENTRY(lua_rawgeti),
      KX_LUA_ENTRY(lua_rawgetp), KX_LUA_ENTRY(lua_createtable), KX_LUA_ENTRY(lua_newuserdata),
      KX_LUA_ENTRY(lua_getmetatable), KX_LUA_ENTRY(lua_getuservalue), KX_LUA_ENTRY(lua_setglobal),
      KX_LUA_ENTRY(lua_settable), KX_LUA_ENTRY(lua_setfield), KX_LUA_ENTRY(lua_seti),
      KX_LUA_ENTRY(lua_rawset), KX_LUA_ENTRY(lua_rawseti), KX_LUA_ENTRY(lua_rawsetp),
      KX_LUA_ENTRY(lua_setmetatable), KX_LUA_ENTRY(lua_setuservalue), KX_LUA_ENTRY(lua_callk),
      KX_LUA_ENTRY(lua_pcallk), KX_LUA_ENTRY(lua_load), KX_LUA_ENTRY(lua_dump),
      KX_LUA_ENTRY(lua_yieldk), KX_LUA_ENTRY(lua_resume), KX_LUA_ENTRY(lua_status),
      KX_LUA_ENTRY(lua_isyieldable), KX_LUA_ENTRY(lua_gc), KX_LUA_ENTRY(lua_error),
      KX_LUA_ENTRY(lua_next), KX_LUA_ENTRY(lua_concat), KX_LUA_ENTRY(lua_len),
      KX_LUA_ENTRY(lua_stringtonumber), KX_LUA_ENTRY(lua_getallocf), KX_LUA_ENTRY(lua_setallocf),
      KX_LUA_ENTRY(lua_getstack), KX_LUA_ENTRY(lua_getinfo), KX_LUA_ENTRY(lua_getlocal),
      KX_LUA_ENTRY(lua_setlocal), KX_LUA_ENTRY(lua_getupvalue), KX_LUA_ENTRY(lua_setupvalue),
      KX_LUA_ENTRY(lua_upvalueid), KX_LUA_ENTRY(lua_upvaluejoin), KX_LUA_ENTRY(lua_sethook),
      KX_LUA_ENTRY(lua_gethook), KX_LUA_ENTRY(lua_gethookmask), KX_LUA_ENTRY(lua_gethookcount),
      // library openers
      KX_LUA_ENTRY(luaopen_base), KX_LUA_ENTRY(luaopen_coroutine), KX_LUA_ENTRY(luaopen_table),
      KX_LUA_ENTRY(luaopen_io), KX_LUA_ENTRY(luaopen_os), KX_LUA_ENTRY(luaopen_string),
      KX_LUA_ENTRY(luaopen_utf8), KX_LUA_ENTRY(luaopen_bit32), KX_LUA_ENTRY(luaopen_math),
      KX_LUA_ENTRY(luaopen_debug), KX_LUA_ENTRY(luaopen_package),
      // auxiliary library (its buffer functions are not used by host code)
      KX_LUA_ENTRY(luaL_openlibs), KX_LUA_ENTRY(luaL_checkversion_), KX_LUA_ENTRY(luaL_getmetafield),
      KX_LUA_ENTRY(luaL_callmeta), KX_LUA_ENTRY(luaL_tolstring), KX_LUA_ENTRY(luaL_argerror),
      KX_LUA_ENTRY(luaL_checklstring), KX_LUA_ENTRY(luaL_optlstring), KX_LUA_ENTRY(luaL_checknumber),
      KX_LUA_ENTRY(luaL_optnumber), KX_LUA_ENTRY(luaL_checkinteger), KX_LUA_ENTRY(luaL_optinteger),
      KX_LUA_ENTRY(luaL_checkstack), KX_LUA_ENTRY(luaL_checktype), KX_LUA_ENTRY(luaL_checkany),
      KX_LUA_ENTRY(luaL_newmetatable), KX_LUA_ENTRY(luaL_setmetatable), KX_LUA_ENTRY(luaL_testudata),
      KX_LUA_ENTRY(luaL_checkudata), KX_LUA_ENTRY(luaL_where), KX_LUA_ENTRY(luaL_error),
      KX_LUA_ENTRY(luaL_checkoption), KX_LUA_ENTRY(luaL_fileresult), KX_LUA_ENTRY(luaL_execresult),
      KX_LUA_ENTRY(luaL_ref), KX_LUA_ENTRY(luaL_unref), KX_LUA_ENTRY(luaL_loadfilex),
      KX_LUA_ENTRY(luaL_loadbufferx), KX_LUA_ENTRY(luaL_loadstring), KX_LUA_ENTRY(luaL_newstate),
      KX_LUA_ENTRY(luaL_len), KX_LUA_ENTRY(luaL_gsub), KX_LUA_ENTRY(luaL_setfuncs),
      KX_LUA_ENTRY(luaL_getsubtable), KX_LUA_ENTRY(luaL_traceback), KX_LUA_ENTRY(luaL_requiref),
  };
  return linked;
}

#undef KX_LUA_ENTRY

std::array<LuaEntryPoint, 138>& Table() {
  static std::array<LuaEntryPoint, 138> table = [] {
    std::array<LuaEntryPoint, 138> t{};
    for (size_t i = 0; i < t.size(); ++i) t[i] = {Linked()[i].name, nullptr};
    return t;
  }();
  return table;
}

bool loaded = false;

}  // namespace

std::span<const LuaEntryPoint> LuaEntryPoints() { return Table(); }

LuaProc LinkedLuaEntry(std::string_view name) {
  for (const LuaEntryPoint& e : Linked())
    if (e.name == name) return e.address;
  return nullptr;
}

// Here the runtime is linked in. The Windows build fills the table from the DLL image it
// carries, loaded from memory through the platform's module loader.
void LoadLuaLibrary() {
  FreeLuaLibrary();
  InitLuaLibrary(LinkedLuaEntry);
}

void InitLuaLibrary(const std::function<LuaProc(std::string_view name)>& lookup) {
  loaded = false;
  for (LuaEntryPoint& e : Table()) {
    e.address = lookup(e.name);
    if (!e.address) throw ELuaLibraryMethodNotFound(e.name);
  }
  loaded = true;
}

// The table stays as it is: nothing may use it until the next load.
void FreeLuaLibrary() { loaded = false; }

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
