// Additions to the os table: shellexecute, sleep, ticks, and the show-window codes that
// shellexecute takes.
#pragma once

#include "lua/lua_api.h"

#include <cstdint>

namespace kx {

// In the order they are installed; ends with {nullptr, nullptr}.
extern const luaL_Reg* const kOsFunctions;

struct LuaIntegerConstant {
  const char* name;
  int64_t value;
};
// The show-window codes, in the order they are set.
extern const LuaIntegerConstant kOsShowConstants[7];

// The longest wait of os.sleep (the largest finite 32-bit wait: all bits set means "for
// ever" to some systems); longer requests are cut to it rather than wrapped to a short one.
inline constexpr int64_t kMaxSleepMs = 4294967294;

}  // namespace kx
