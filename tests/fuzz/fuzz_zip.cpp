// Zip archives: the input as a file, opened read-only through the zip module as a script
// would, every name, fileinfo and comment read, every entry extracted on its own and then all
// at once into a scratch folder. Afterwards nothing may have appeared outside that folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "lua/lua_api.h"
#include "luaext/tbrixlua.h"

namespace fs = std::filesystem;

namespace {

// Each step under pcall: an error of one call (an index the archive refuses) must not hide
// the others.
constexpr char kNames[] = R"(
local archive = ...
z = zip()
if not z:open(archive, true) then return {} end
local ok, names = pcall(z.filenames, z)
return type(names) == "table" and names or {}
)";

constexpr char kExtract[] = R"(
local out = ...
pcall(z.getcomment, z)
local ok, count = pcall(z.filecount, z)
if not ok or type(count) ~= "number" then count = 0 end
for i = 1, math.min(count, 64) do
  local _, name = pcall(z.filename, z, i)
  pcall(z.fileinfo, z, i)
  pcall(z.getfilecomment, z, i)
  if type(name) == "string" then
    pcall(z.fileinfo, z, name)
    pcall(z.indexof, z, name)
    pcall(z.extract, z, name, out .. "/named", false)
  end
  pcall(z.extract, z, i, out .. "/each", i % 2 == 0)
end
pcall(z.extractall, z, out .. "/all")
pcall(z.close, z)
)";

bool Run(lua_State* L, const char* code, const std::string& arg, int results) {
  if (luaL_loadbuffer(L, code, std::char_traits<char>::length(code), "=fuzz") != LUA_OK) {
    kxfuzz::Fail("harness script does not load", lua_tostring(L, -1));
  }
  lua_pushlstring(L, arg.data(), arg.size());
  return lua_pcall(L, 1, results, 0) == LUA_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string work = kxfuzz::ResetWork();
  const std::string archive = work + "/in.zip", out = work + "/out";
  kxfuzz::WriteFile(archive, std::string_view(reinterpret_cast<const char*>(data), size));
  fs::create_directory(out);

  kx::TBrixLua lua;
  lua.Open();
  lua_State* L = lua.LuaState();
  // Where each entry name would land if it escaped the target: none of these may appear.
  std::vector<fs::path> outside;
  if (Run(L, kNames, archive, 1) && lua_istable(L, -1)) {
    const lua_Integer n = luaL_len(L, -1);
    for (lua_Integer i = 1; i <= n && i <= 64; ++i) {
      lua_rawgeti(L, -1, i);
      size_t len = 0;
      if (const char* s = lua_tolstring(L, -1, &len)) {
        const std::string name(s, len);
        for (const char* sub : {"/named/", "/each/", "/all/"}) {
          const fs::path p = (fs::path(out + sub) / name).lexically_normal();
          const std::string ps = p.string();
          std::error_code ec;
          if (ps.rfind(out + "/", 0) != 0 && !fs::exists(fs::symlink_status(p, ec))) outside.push_back(p);
        }
      }
      lua_pop(L, 1);
    }
  }
  lua_settop(L, 0);
  Run(L, kExtract, out, 0);
  lua.Close();

  if (kxfuzz::ListNames(kxfuzz::Scratch()) != "work\n") kxfuzz::Fail("something appeared beside the work folder");
  if (kxfuzz::ListNames(work) != "in.zip\nout\n")
    kxfuzz::Fail("something appeared beside the extraction folder:", kxfuzz::ListNames(work));
  for (const fs::path& p : outside) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(p, ec))) kxfuzz::Fail("extraction wrote outside its folder:", p.string());
  }
  return 0;
}
