// String-list files: table.loadstrings on any bytes, table.savestrings of what it read and of
// lines taken from the input, and loading again. For lines without CR, LF or a zero byte whose
// first line does not begin with a byte-order mark, load(save(x)) must equal x.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "lua/lua_api.h"
#include "luaext/tbrixlua.h"

namespace {

using Lines = std::vector<std::string>;

void PushLibraryFunction(lua_State* L, const char* name) {
  lua_getglobal(L, "table");
  lua_getfield(L, -1, name);
  lua_remove(L, -2);
  if (!lua_isfunction(L, -1)) kxfuzz::Fail("the library lacks table.", name);
}

std::optional<Lines> Load(lua_State* L, const std::string& path) {
  PushLibraryFunction(L, "loadstrings");
  lua_pushlstring(L, path.data(), path.size());
  std::optional<Lines> lines;
  if (lua_pcall(L, 1, 1, 0) == LUA_OK && lua_istable(L, -1)) {
    lines.emplace();
    const lua_Integer n = luaL_len(L, -1);
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L, -1, i);
      size_t len = 0;
      const char* s = lua_tolstring(L, -1, &len);
      if (!s) kxfuzz::Fail("loadstrings gave a line that is no string");
      lines->emplace_back(s, len);
      lua_pop(L, 1);
    }
  }
  lua_settop(L, 0);
  return lines;
}

bool Save(lua_State* L, const Lines& lines, const std::string& path) {
  PushLibraryFunction(L, "savestrings");
  lua_createtable(L, int(lines.size()), 0);
  for (size_t i = 0; i < lines.size(); ++i) {
    lua_pushlstring(L, lines[i].data(), lines[i].size());
    lua_rawseti(L, -2, lua_Integer(i + 1));
  }
  lua_pushlstring(L, path.data(), path.size());
  const bool saved = lua_pcall(L, 2, 1, 0) == LUA_OK && lua_toboolean(L, -1);
  lua_settop(L, 0);
  return saved;
}

// Lines whose save must load back unchanged.
bool RoundTrips(const Lines& lines) {
  for (const std::string& line : lines)
    if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
  if (lines.empty()) return true;
  const std::string& first = lines.front();
  for (const char* mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"})
    if (first.rfind(mark, 0) == 0) return false;
  return true;
}

void CheckRoundTrip(lua_State* L, const Lines& lines, const std::string& path) {
  if (!Save(L, lines, path)) {
    if (RoundTrips(lines)) kxfuzz::Fail("savestrings failed in the scratch folder");
    return;  // lines with a zero byte may be refused
  }
  const std::optional<Lines> back = Load(L, path);
  if (!back) kxfuzz::Fail("loadstrings cannot read what savestrings wrote");
  if (RoundTrips(lines) && *back != lines) {
    std::string detail = std::to_string(lines.size()) + " lines saved, " + std::to_string(back->size()) + " loaded";
    kxfuzz::Fail("load(save(x)) differs from x:", detail);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string work = kxfuzz::ResetWork();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  kx::TBrixLua lua;
  lua.Open();
  lua_State* L = lua.LuaState();

  // Any bytes as a file: what loads must save and load again.
  kxfuzz::WriteFile(work + "/in.lst", bytes);
  if (const std::optional<Lines> loaded = Load(L, work + "/in.lst")) CheckRoundTrip(L, *loaded, work + "/again.lst");

  // The input's own lines (split at LF) as a list.
  Lines lines;
  size_t start = 0;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i == bytes.size() || bytes[i] == '\n') {
      if (i < bytes.size() || i > start) lines.push_back(bytes.substr(start, i - start));
      start = i + 1;
    }
  }
  CheckRoundTrip(L, lines, work + "/lines.lst");
  lua.Close();
  return 0;
}
