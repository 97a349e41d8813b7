#include "luaext/table_functions.h"

#include <string>
#include <system_error>

#include "lua/lua_conventions.h"
#include "lua/lua_protect.h"
#include "platform/file_system.h"
#include "platform/input_file.h"
#include "platform/output_file.h"
#include "text/string_list.h"
#include "text/text_file.h"

namespace kx {
namespace {

// Nil, without message, for a missing file, a folder and any read error.
int table_loadstrings(lua_State* L) {
  const std::u16string file = LuaNarrowToWide(LuaCheckString(L, 1));
  LuaClearStack(L);
  if (!platform::FileExists(file)) return LuaReturnNil(L);
  std::string bytes;
  if (platform::ReadWholeFile(file, bytes)) return LuaReturnNil(L);
  TStringList list;
  for (std::u16string& line : DecodeStringListFile(bytes)) list.Add(std::move(line));
  return LuaReturnStringList(L, list);
}

// Through OutputFile as the lister saves its lists: a failed save leaves the old file as it was.
bool SaveStrings(const TStringList& list, const std::u16string& file) {
  platform::OutputFile out;
  if (out.Open(file)) return false;
  std::string line;
  for (const std::u16string& item : list) {
    line = LuaWideToNarrow(item);
    line += "\r\n";
    if (out.Write(line)) return false;  // the destructor drops the temporary file
  }
  return !out.Commit();
}

// False, without message, for any write error.
int table_savestrings(lua_State* L) {
  const TStringList list = LuaCheckStringList(L, 1);
  const std::u16string file = LuaNarrowToWide(LuaCheckString(L, 2));
  LuaClearStack(L);
  return LuaReturnBoolean(L, SaveStrings(list, file));
}

// Decoding and the lists allocate; a host exception must not reach the runtime.
template <int (*F)(lua_State*)>
int Protected(lua_State* L) {
  return ProtectedCall(L, [L] { return F(L); });
}

}  // namespace

const luaL_Reg kTableFunctions[] = {
    {"loadstrings", Protected<table_loadstrings>},
    {"savestrings", Protected<table_savestrings>},
    {nullptr, nullptr},
};

}  // namespace kx
