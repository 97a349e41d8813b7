// The os.path functions on path strings and the queries of the file system (existence,
// type, attributes, size, times, emptiness, current and temporary folder), with the
// existence tests that other script functions share.
#pragma once

#include "lua/lua_api.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

// In the order they are installed; ends with {nullptr, nullptr}.
extern const luaL_Reg* const kPathFunctions;

// An entry that is no folder. A link counts when it is no folder link and its target opens
// for reading.
bool IsExistingFile(const std::u16string& Path);
// A folder; a link counts when its target opens as a folder. An entry that cannot be looked
// at for another reason than its absence (a folder on the way without search permission)
// counts as a folder.
bool IsExistingDirectory(const std::u16string& Path);
// Any entry; a link counts when its target opens for reading as a file, so a folder link
// does not.
bool IsExistingEntry(const std::u16string& Path);
// The entry itself is a folder or a link to one.
bool HasDirectoryAttribute(const std::u16string& Path);
// An existing file that cannot be opened for writing (any error counts as read-only).
bool IsFileReadOnly(const std::u16string& Path);
// The path ready to take a name: a separator appended unless empty or already there.
std::u16string AddPathSeparator(std::u16string_view Text);

// Size of the entry named exactly Path (the entry itself, not a link's target); -1 when
// there is none or it is a folder.
int64_t ReadFileSize(const std::u16string& Path);

// The value of a time that cannot be read: date-time 0 (1899-12-30 00:00) in seconds.
inline constexpr int64_t kNoFileTime = -2209161600;
struct FileTimes {
  int64_t LastWrite = kNoFileTime, Creation = kNoFileTime, LastAccess = kNoFileTime;
};
// The times of the entry named exactly Path in local wall-clock seconds since 1970, rounded
// down to the two seconds of DOS times; kNoFileTime for a time that is unknown or outside
// 1980..2107 local time.
FileTimes ReadFileTime(const std::u16string& Path);

}  // namespace kx
