// Additions to the string table: comparison, affixes, splitting, translation, trimming,
// wildcards, sound codes and edit distance. Lua strings are UTF-8 here, so every operation
// decodes, works on the wide text and encodes again; positions and characters are UTF-16
// units of the decoded text. Bytes that are not UTF-8 survive (as the codec's escapes), and
// a text returned unchanged is the caller's own bytes.
#pragma once

#include "lua/lua_api.h"

namespace kx {

// In the order they are installed; ends with {nullptr, nullptr}.
extern const luaL_Reg* const kStringFunctions;

}  // namespace kx
