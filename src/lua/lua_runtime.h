// The Lua runtime of the process: its entry-point table and whether it is loaded. Host code
// calls the runtime only through the names of this table (and the header macros built on
// them), always by including lua/lua_api.h; a test holds every object file of the script
// libraries to that.
#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string_view>

// The 138 entry points in resolving order: 91 of the core, 11 library openers, 36 of the
// auxiliary library (its buffer functions are not used by host code).
#define KX_LUA_ENTRY_POINTS(X)                                                                  \
  X(lua_newstate) X(lua_close) X(lua_newthread) X(lua_atpanic) X(lua_version) X(lua_absindex)   \
  X(lua_gettop) X(lua_settop) X(lua_pushvalue) X(lua_rotate) X(lua_copy) X(lua_checkstack)      \
  X(lua_xmove) X(lua_isnumber) X(lua_isstring) X(lua_iscfunction) X(lua_isinteger)              \
  X(lua_isuserdata) X(lua_type) X(lua_typename) X(lua_tonumberx) X(lua_tointegerx)              \
  X(lua_toboolean) X(lua_tolstring) X(lua_rawlen) X(lua_tocfunction) X(lua_touserdata)          \
  X(lua_tothread) X(lua_topointer) X(lua_arith) X(lua_rawequal) X(lua_compare) X(lua_pushnil)   \
  X(lua_pushnumber) X(lua_pushinteger) X(lua_pushlstring) X(lua_pushstring)                     \
  X(lua_pushvfstring) X(lua_pushfstring) X(lua_pushcclosure) X(lua_pushboolean)                 \
  X(lua_pushlightuserdata) X(lua_pushthread) X(lua_getglobal) X(lua_gettable) X(lua_getfield)   \
  X(lua_geti) X(lua_rawget) X(lua_rawgeti) X(lua_rawgetp) X(lua_createtable)                    \
  X(lua_newuserdata) X(lua_getmetatable) X(lua_getuservalue) X(lua_setglobal) X(lua_settable)   \
  X(lua_setfield) X(lua_seti) X(lua_rawset) X(lua_rawseti) X(lua_rawsetp) X(lua_setmetatable)   \
  X(lua_setuservalue) X(lua_callk) X(lua_pcallk) X(lua_load) X(lua_dump) X(lua_yieldk)          \
  X(lua_resume) X(lua_status) X(lua_isyieldable) X(lua_gc) X(lua_error) X(lua_next)             \
  X(lua_concat) X(lua_len) X(lua_stringtonumber) X(lua_getallocf) X(lua_setallocf)              \
  X(lua_getstack) X(lua_getinfo) X(lua_getlocal) X(lua_setlocal) X(lua_getupvalue)              \
  X(lua_setupvalue) X(lua_upvalueid) X(lua_upvaluejoin) X(lua_sethook) X(lua_gethook)           \
  X(lua_gethookmask) X(lua_gethookcount)                                                        \
  X(luaopen_base) X(luaopen_coroutine) X(luaopen_table) X(luaopen_io) X(luaopen_os)             \
  X(luaopen_string) X(luaopen_utf8) X(luaopen_bit32) X(luaopen_math) X(luaopen_debug)           \
  X(luaopen_package)                                                                            \
  X(luaL_openlibs) X(luaL_checkversion_) X(luaL_getmetafield) X(luaL_callmeta)                  \
  X(luaL_tolstring) X(luaL_argerror) X(luaL_checklstring) X(luaL_optlstring)                    \
  X(luaL_checknumber) X(luaL_optnumber) X(luaL_checkinteger) X(luaL_optinteger)                 \
  X(luaL_checkstack) X(luaL_checktype) X(luaL_checkany) X(luaL_newmetatable)                    \
  X(luaL_setmetatable) X(luaL_testudata) X(luaL_checkudata) X(luaL_where) X(luaL_error)         \
  X(luaL_checkoption) X(luaL_fileresult) X(luaL_execresult) X(luaL_ref) X(luaL_unref)           \
  X(luaL_loadfilex) X(luaL_loadbufferx) X(luaL_loadstring) X(luaL_newstate) X(luaL_len)         \
  X(luaL_gsub) X(luaL_setfuncs) X(luaL_getsubtable) X(luaL_traceback) X(luaL_requiref)

namespace kx {

using LuaProc = void (*)();

struct LuaEntryPoint {
  std::string_view name;
  LuaProc address;  // null until resolved
};

#define KX_LUA_NAME(f) #f,
inline constexpr std::string_view kLuaEntryNames[] = {KX_LUA_ENTRY_POINTS(KX_LUA_NAME)};
#undef KX_LUA_NAME
inline constexpr size_t kLuaEntryCount = std::size(kLuaEntryNames);

// The position of `name` in the table; a name outside it does not compile.
consteval size_t LuaEntryIndex(std::string_view name) {
  for (size_t i = 0; i < kLuaEntryCount; ++i)
    if (kLuaEntryNames[i] == name) return i;
  throw "not an entry point of the Lua runtime";
}

namespace lua_detail {
extern LuaEntryPoint entryTable[kLuaEntryCount];  // read by the routed calls of lua/lua_api.h
}  // namespace lua_detail

// The table in resolving order. Addresses are valid only while LuaLibraryLoaded().
std::span<const LuaEntryPoint> LuaEntryPoints();

// Frees a runtime loaded earlier, then loads it and resolves its entry points.
void LoadLuaLibrary();
// Resolves every entry point through `lookup` (null: not exported). At the first name missing
// it throws ELuaLibraryMethodNotFound and leaves the runtime not loaded, its image released.
void InitLuaLibrary(const std::function<LuaProc(std::string_view name)>& lookup);
void FreeLuaLibrary();
bool LuaLibraryLoaded();

class ELuaLibraryNotFound : public std::runtime_error {
 public:
  ELuaLibraryNotFound();
};

class ELuaLibraryLoadError : public std::runtime_error {
 public:
  ELuaLibraryLoadError();
};

class ELuaLibraryMethodNotFound : public std::runtime_error {
 public:
  explicit ELuaLibraryMethodNotFound(std::string_view name);
};

}  // namespace kx
