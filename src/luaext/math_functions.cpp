#include "luaext/math_functions.h"

#include <cstdint>

#include "lua/lua_conventions.h"
#include "lua/lua_protect.h"

namespace kx {
namespace {

bool AllIntegers(lua_State* L, int count) {
  for (int i = 1; i <= count; ++i)
    if (!lua_isinteger(L, i)) return false;
  return true;
}

// The bounds are not checked against each other: with min > max the first test wins.
template <class T>
T Constrain(T value, T min, T max) {
  return value < min ? min : value > max ? max : value;
}

int math_constrain(lua_State* L) {
  if (AllIntegers(L, 3))
    return LuaReturnInteger(L, Constrain<int64_t>(luaL_checkinteger(L, 1), luaL_checkinteger(L, 2),
                                                  luaL_checkinteger(L, 3)));
  const double value = luaL_checknumber(L, 1), min = luaL_checknumber(L, 2), max = luaL_checknumber(L, 3);
  return LuaReturnNumber(L, Constrain(value, min, max));
}

// Integer arithmetic wraps like Lua's own, so it runs on unsigned values.
int64_t Wrap(uint64_t v) { return static_cast<int64_t>(v); }

int math_map(lua_State* L) {
  if (AllIntegers(L, 5)) {
    const uint64_t value = luaL_checkinteger(L, 1), inMin = luaL_checkinteger(L, 2),
                   inMax = luaL_checkinteger(L, 3), outMin = luaL_checkinteger(L, 4),
                   outMax = luaL_checkinteger(L, 5);
    const int64_t dividend = Wrap((value - inMin) * (outMax - outMin));
    const int64_t divisor = Wrap(inMax - inMin);
    // An empty input range has no integer answer; the float form gives inf or nan instead.
    if (divisor == 0) return luaL_error(L, "math.map: empty input range");
    // The one quotient that overflows wraps, as Lua's integer arithmetic does.
    const int64_t quotient = divisor == -1 ? Wrap(0 - uint64_t(dividend)) : dividend / divisor;
    return LuaReturnInteger(L, Wrap(uint64_t(quotient) + outMin));
  }
  const double value = luaL_checknumber(L, 1), inMin = luaL_checknumber(L, 2), inMax = luaL_checknumber(L, 3),
               outMin = luaL_checknumber(L, 4), outMax = luaL_checknumber(L, 5);
  return LuaReturnNumber(L, (value - inMin) * (outMax - outMin) / (inMax - inMin) + outMin);
}

}  // namespace

// Installed through kProtectedTable: each function runs whole under the protection wrapper.
constexpr luaL_Reg kMathEntries[] = {
    {"constrain", math_constrain},
    {"map", math_map},
    {nullptr, nullptr},
};
const luaL_Reg* const kMathFunctions = kProtectedTable<kMathEntries>.data();

}  // namespace kx
