#include "luaext/table_functions.h"

#include <string>
#include <vector>
#include <system_error>

#include "lua/lua_conventions.h"
#include "lua/lua_protect.h"
#include "luaext/file_predicates.h"
#include "platform/file_system.h"
#include "platform/input_file.h"
#include "platform/output_file.h"
#include "text/string_list.h"
#include "text/text_file.h"

namespace kx {
namespace {

// Nil, without message, for a missing file, a folder and any read error.
int table_loadstrings(lua_State* L) {
  const std::u16string file = platform::NarrowToWide(LuaCheckString(L, 1));
  LuaClearStack(L);
  if (HoldsZeroChar(file) || !platform::FileExists(file)) return LuaReturnNil(L);
  std::string bytes;
  if (platform::ReadWholeFile(file, bytes)) return LuaReturnNil(L);
  if (!IsMarkedTextFile(bytes)) {
    // Narrow text already: the lines go to Lua as they stand, without a round trip.
    std::vector<std::string_view> lines = NarrowStringListLines(bytes);
    lua_createtable(L, int(lines.size()), 0);
    for (size_t i = 0; i < lines.size(); ++i) {
      lua_pushlstring(L, lines[i].data(), lines[i].size());
      lua_rawseti(L, -2, lua_Integer(i + 1));
    }
    return 1;
  }
  TStringList list;
  for (std::u16string& line : DecodeStringListFile(bytes)) list.Add(std::move(line));
  return LuaReturnStringList(L, list);
}

// Through OutputFile as the lister saves its lists: a failed save leaves the old file as it
// was. Lua strings are narrow text already and are written as they stand.
bool SaveStrings(lua_State* L, int table, lua_Integer count, const std::u16string& file) {
  platform::OutputFile out;
  if (HoldsZeroChar(file) || out.Open(file)) return false;
  std::string buffer;
  for (lua_Integer i = 1; i <= count; ++i) {
    lua_rawgeti(L, table, i);
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    buffer.append(s, len).append("\r\n");
    lua_pop(L, 1);
    if (buffer.size() >= (size_t(1) << 16)) {
      if (out.Write(buffer)) return false;  // the destructor drops the temporary file
      buffer.clear();
    }
  }
  return !out.Write(buffer) && !out.Commit();
}

// False, without message, for any write error. Every item is checked before the file is
// touched, so a wrong item raises its argument error with the old file as it was.
int table_savestrings(lua_State* L) {
  if (lua_type(L, 1) != LUA_TTABLE) luaL_argerror(L, 1, "table expected");
  const lua_Integer count = lua_Integer(lua_rawlen(L, 1));
  for (lua_Integer i = 1; i <= count; ++i) {
    lua_rawgeti(L, 1, i);
    luaL_checklstring(L, -1, nullptr);
    lua_pop(L, 1);
  }
  const std::u16string file = platform::NarrowToWide(LuaCheckString(L, 2));
  lua_settop(L, 1);
  bool ok = SaveStrings(L, 1, count, file);
  LuaClearStack(L);
  return LuaReturnBoolean(L, ok);
}

}  // namespace

// Installed through kProtectedTable: each function runs whole under the protection wrapper.
constexpr luaL_Reg kTableEntries[] = {
    {"loadstrings", table_loadstrings},
    {"savestrings", table_savestrings},
    {nullptr, nullptr},
};
const luaL_Reg* const kTableFunctions = kProtectedTable<kTableEntries>.data();

}  // namespace kx
