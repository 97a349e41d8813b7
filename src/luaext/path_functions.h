// The os.path functions on path strings and the queries of the file system (existence,
// type, attributes, size, times, emptiness, current and temporary folder).
#pragma once

#include "lua/lua_api.h"
#include "lua/script_time.h"

#include <cstdint>
#include <string>

namespace kx {

// In the order they are installed; ends with {nullptr, nullptr}.
extern const luaL_Reg* const kPathFunctions;

// Size of the entry named exactly Path (the entry itself, not a link's target); -1 when
// there is none or it is a folder.
int64_t ReadFileSize(const std::u16string& Path);

struct FileTimes {
  int64_t LastWrite = kNoFileTime, Creation = kNoFileTime, LastAccess = kNoFileTime;
};
// The times of the entry named exactly Path in local wall-clock seconds since 1970, rounded
// down to the two seconds of DOS times; kNoFileTime for a time that is unknown or outside
// 1980..2107 local time.
FileTimes ReadFileTime(const std::u16string& Path);

}  // namespace kx
