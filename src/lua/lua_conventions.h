// How the program's Lua-facing code reads arguments and pushes results.
//
// Readers check their argument and raise the Lua error for a wrong one (a Lua error unwinds
// C++ frames, so callers may hold owning objects). Writers push and return the count of
// results, so a host function can end with `return LuaReturnX(L, ...)`.
//
// Every Lua string is narrow text: the bytes of the platform's narrow encoding (UTF-8 on
// Linux, where bytes that are not UTF-8 survive the round trip through wide text).
#pragma once

#include "lua/lua_api.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/narrow_text.h"  // narrow text <-> wide text at the Lua boundary
#include "text/string_list.h"

namespace kx {

// --- Argument readers ---------------------------------------------------------------------

// Raises "value expected" when there is no value at Index; otherwise Lua's truth of the value.
bool LuaCheckBoolean(lua_State* L, int Index);
// Default when there is no value; an explicit nil is false.
bool LuaOptBoolean(lua_State* L, int Index, bool Default);
// A string or a number (in Lua's string form), all bytes; else the string-expected error.
std::string LuaCheckString(lua_State* L, int Index);
// Default when absent or nil.
std::string LuaOptString(lua_State* L, int Index, std::string_view Default);
// Elements 1..raw length of a table as wide text ("table expected" for anything else); an
// element that is no string or number raises the string-expected error for argument -1.
TStringList LuaCheckStringList(lua_State* L, int Index);

// --- Result writers -----------------------------------------------------------------------

int LuaReturnBoolean(lua_State* L, bool Value);
int LuaReturnInteger(lua_State* L, int64_t Value);
int LuaReturnIntegers(lua_State* L, int64_t A, int64_t B, int64_t C);
// A new table with Values at keys 1..size.
int LuaReturnIntegerArray(lua_State* L, std::span<const int32_t> Values);
int LuaReturnNil(lua_State* L);
int LuaReturnNumber(lua_State* L, double Value);
int LuaReturnString(lua_State* L, std::string_view Text);
int LuaReturnString(lua_State* L, std::u16string_view Text);
int LuaReturnStrings(lua_State* L, std::u16string_view A, std::u16string_view B);
// A new table with item i at key i+1.
int LuaReturnStringList(lua_State* L, const TStringList& List);
// nil and the message: the answer of an operation that failed.
int LuaReturnError(lua_State* L, std::string_view Message);
int LuaReturnError(lua_State* L, std::u16string_view Message);

// --- Support ------------------------------------------------------------------------------

// Removes everything from the stack, the arguments too.
void LuaClearStack(lua_State* L);
void LuaPushText(lua_State* L, std::string_view Text);
void LuaPushText(lua_State* L, std::u16string_view Text);
// Leaves the global table Name on the stack (made a new empty table when it is none) and
// returns true; false (stack unchanged) when the global cannot be made a table.
bool LuaGetGlobalTable(lua_State* L, const char* Name);
// Table[Key] = Value for the table on the stack top, through its metamethods.
void LuaSetTableBoolean(lua_State* L, std::string_view Key, bool Value);
void LuaSetTableInteger(lua_State* L, std::string_view Key, int64_t Value);
void LuaSetTableString(lua_State* L, std::string_view Key, std::string_view Value);
void LuaSetTableString(lua_State* L, std::string_view Key, std::u16string_view Value);
// Lua's type name ("no value" beyond the top).
std::string LuaTypeNameOf(lua_State* L, int Index);
// Text form of a value: "true"/"false"; integers in decimal; other numbers and numeric
// strings as FormatLuaFloat writes them; other strings as they are; anything else its type
// name when WithTypeName, else empty. Leaves the value as it is (a number key of a running
// lua_next stays a number).
std::string LuaValueToString(lua_State* L, int Index, bool WithTypeName);
// Float text of the program: the general form with at most 15 significant digits (as
// printf's "%.15g"), with the user's decimal separator.
std::string FormatLuaFloat(double Value);

}  // namespace kx
