// Argument readers, result writers and the text forms of Lua values.
#include "lua/lua_conventions.h"

#include <charconv>
#include <cmath>

#include "platform/narrow_text.h"
#include "platform/locale_text.h"
#include "platform/utf8.h"

namespace kx {

// --- Argument readers ---------------------------------------------------------------------

bool LuaCheckBoolean(lua_State* L, int Index) {
  // lua_isnone is true only past the stack top. An explicit nil counts as a value and gives false.
  // luaL_argerror raises the Lua error and does not return.
  if (lua_isnone(L, Index)) luaL_argerror(L, Index, "value expected");
  return lua_toboolean(L, Index) != 0;
}

bool LuaOptBoolean(lua_State* L, int Index, bool Default) {
  return lua_isnone(L, Index) ? Default : lua_toboolean(L, Index) != 0;
}

// The length is taken along, so bytes after an embedded zero are kept. luaL_checklstring turns a
// number at Index into its string form in that stack slot.
std::string LuaCheckString(lua_State* L, int Index) {
  size_t len = 0;
  const char* s = luaL_checklstring(L, Index, &len);
  return std::string(s, len);
}

std::string LuaOptString(lua_State* L, int Index, std::string_view Default) {
  // Only none and nil take the default; false or a table raises the string-expected error.
  if (lua_isnoneornil(L, Index)) return std::string(Default);
  return LuaCheckString(L, Index);
}

TStringList LuaCheckStringList(lua_State* L, int Index) {
  if (lua_type(L, Index) != LUA_TTABLE) luaL_argerror(L, Index, "table expected");
  // Made absolute because every element is pushed on top while the table is read, which would
  // shift a negative index.
  int table = lua_absindex(L, Index);
  TStringList list;
  // Raw length and raw reads bypass __len and __index. For a table with holes, any border may be
  // the length, and a nil inside it raises the error.
  lua_Integer n = lua_Integer(lua_rawlen(L, table));
  for (lua_Integer i = 1; i <= n; ++i) {
    // The element is checked at -1 and popped again, so the stack is the same after each step.
    lua_rawgeti(L, table, i);
    list.Add(platform::NarrowToWide(LuaCheckString(L, -1)));
    lua_pop(L, 1);
  }
  return list;
}

// --- Result writers -----------------------------------------------------------------------

int LuaReturnBoolean(lua_State* L, bool Value) {
  lua_pushboolean(L, Value);
  return 1;
}

int LuaReturnInteger(lua_State* L, int64_t Value) {
  lua_pushinteger(L, lua_Integer(Value));
  return 1;
}

int LuaReturnIntegers(lua_State* L, int64_t A, int64_t B, int64_t C) {
  lua_pushinteger(L, lua_Integer(A));
  lua_pushinteger(L, lua_Integer(B));
  lua_pushinteger(L, lua_Integer(C));
  return 3;
}

int LuaReturnIntegerArray(lua_State* L, std::span<const int32_t> Values) {
  // The array part is sized up front for all elements, so the raw sets below do not regrow it.
  lua_createtable(L, int(Values.size()), 0);
  for (size_t i = 0; i < Values.size(); ++i) {
    lua_pushinteger(L, Values[i]);
    // lua_rawseti takes the value from the top and leaves the table at -2 on top again.
    lua_rawseti(L, -2, lua_Integer(i + 1));
  }
  return 1;
}

int LuaReturnNil(lua_State* L) {
  lua_pushnil(L);
  return 1;
}

int LuaReturnNumber(lua_State* L, double Value) {
  lua_pushnumber(L, Value);
  return 1;
}

int LuaReturnString(lua_State* L, std::string_view Text) {
  LuaPushText(L, Text);
  return 1;
}

int LuaReturnString(lua_State* L, std::u16string_view Text) {
  LuaPushText(L, Text);
  return 1;
}

int LuaReturnStrings(lua_State* L, std::u16string_view A, std::u16string_view B) {
  LuaPushText(L, A);
  LuaPushText(L, B);
  return 2;
}

int LuaReturnStringList(lua_State* L, const TStringList& List) {
  lua_createtable(L, int(List.Count()), 0);
  for (size_t i = 0; i < List.Count(); ++i) {
    LuaPushText(L, List[i]);
    lua_rawseti(L, -2, lua_Integer(i + 1));
  }
  return 1;
}

int LuaReturnError(lua_State* L, std::string_view Message) {
  lua_pushnil(L);
  LuaPushText(L, Message);
  return 2;
}

int LuaReturnError(lua_State* L, std::u16string_view Message) {
  lua_pushnil(L);
  LuaPushText(L, Message);
  return 2;
}

// --- Support ------------------------------------------------------------------------------

void LuaClearStack(lua_State* L) { lua_settop(L, 0); }

void LuaPushText(lua_State* L, std::string_view Text) { lua_pushlstring(L, Text.data(), Text.size()); }

// The text is converted to narrow text first, so a Lua string always holds narrow bytes.
void LuaPushText(lua_State* L, std::u16string_view Text) { LuaPushText(L, platform::WideToNarrow(Text)); }

bool LuaGetGlobalTable(lua_State* L, const char* Name) {
  // lua_getglobal pushes the value whatever its type; a non-table is popped before the global is
  // replaced.
  if (lua_getglobal(L, Name) == LUA_TTABLE) return true;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_setglobal(L, Name);
  // Read again rather than kept: metamethods on the globals table may stop the new table from
  // being stored, and then the stack is left as it was.
  if (lua_getglobal(L, Name) == LUA_TTABLE) return true;
  lua_pop(L, 1);
  return false;
}

// Key then value go above the table, so lua_settable at -3 reaches it and pops both. A __newindex
// metamethod may run.
void LuaSetTableBoolean(lua_State* L, std::string_view Key, bool Value) {
  LuaPushText(L, Key);
  lua_pushboolean(L, Value);
  lua_settable(L, -3);
}

void LuaSetTableInteger(lua_State* L, std::string_view Key, int64_t Value) {
  LuaPushText(L, Key);
  lua_pushinteger(L, lua_Integer(Value));
  lua_settable(L, -3);
}

void LuaSetTableString(lua_State* L, std::string_view Key, std::string_view Value) {
  LuaPushText(L, Key);
  LuaPushText(L, Value);
  lua_settable(L, -3);
}

void LuaSetTableString(lua_State* L, std::string_view Key, std::u16string_view Value) {
  LuaPushText(L, Key);
  LuaPushText(L, Value);
  lua_settable(L, -3);
}

std::string LuaTypeNameOf(lua_State* L, int Index) { return lua_typename(L, lua_type(L, Index)); }

std::string FormatLuaFloat(double Value) {
  char buf[64];
  // Example: 1.0/3 gives "0.333333333333333" and 1e20 gives "1e+20". If to_chars fails, the text
  // is empty.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::general, 15);
  std::string text(buf, ec == std::errc() ? end : buf);
  // to_chars never follows the C locale; the separator is the user's, not the process's.
  size_t dot = text.find('.');
  if (dot != std::string::npos) {
    // The general form has at most one '.', so one replacement is enough. The separator may take
    // several narrow bytes.
    char16_t sep = platform::DecimalSeparator();
    if (sep != u'.') text.replace(dot, 1, platform::WideToNarrow(std::u16string_view(&sep, 1)));
  }
  return text;
}

std::string LuaValueToString(lua_State* L, int Index, bool WithTypeName) {
  switch (lua_type(L, Index)) {
    case LUA_TBOOLEAN:
      return lua_toboolean(L, Index) ? "true" : "false";
    case LUA_TNUMBER:
      if (lua_isinteger(L, Index)) {
        char buf[24];
        // 24 bytes hold the longest int64 text, "-9223372036854775808" (20 characters), so the
        // result is not checked.
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, int64_t(lua_tointeger(L, Index)));
        return std::string(buf, end);
      }
      return FormatLuaFloat(double(lua_tonumber(L, Index)));
    case LUA_TSTRING: {
      // lua_tonumberx converts a copy: the string itself stays (lua_next relies on that).
      int isNumber = 0;
      lua_Number n = lua_tonumberx(L, Index, &isNumber);
      // Example: the string "0x10" converts to 16.0 and comes out as "16"; " 1e3" comes out as
      // "1000".
      if (isNumber) return FormatLuaFloat(double(n));
      size_t len = 0;
      const char* s = lua_tolstring(L, Index, &len);
      return std::string(s, len);
    }
    default:
      // For a table key, ReadTableItems receives "table" here, because it passes true.
      return WithTypeName ? LuaTypeNameOf(L, Index) : std::string();
  }
}

}  // namespace kx
