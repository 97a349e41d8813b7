// The Windows build's runtime: a DLL image from the program's resource LUALIB, mapped from
// memory, called through the entry-point table.
#include "lua/lua_api.h"
#include "lua/lua_image.h"
#include "lua/lua_runtime.h"
#include "platform/module_loader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kx {
namespace {

// Runs `open`, which must throw E with `message`, and leave the runtime not loaded.
template <class E>
void ExpectUnavailable(const std::function<void()>& open, const char* message) {
  try {
    open();
    ADD_FAILURE() << "no exception, expected: " << message;
  } catch (const E& e) {
    EXPECT_STREQ(e.what(), message);
  }
  EXPECT_FALSE(LuaLibraryLoaded());
  EXPECT_EQ(LuaImageEntry("lua_newstate"), nullptr);
}

TEST(LuaImage, MissingResourceBadImageMissingEntryPoint) {
  FreeLuaLibrary();
  ExpectUnavailable<ELuaLibraryNotFound>([] { OpenLuaImage(std::nullopt); },
                                         "Lua library resource not present\"");
  const std::vector<std::byte> notAnImage(4096, std::byte{0x4D});
  ExpectUnavailable<ELuaLibraryLoadError>([&] { OpenLuaImage(std::span<const std::byte>(notAnImage)); }, "Failed to load Lua library");
  // A DLL that loads but exports none of the runtime's names: the first one is reported.
  const auto otherDll = platform::ExecutableResource(u"KXTESTMODULE");
  ASSERT_TRUE(otherDll);
  ExpectUnavailable<ELuaLibraryMethodNotFound>(
      [&] {
        OpenLuaImage(*otherDll);
        InitLuaLibrary(LuaImageEntry);
      },
      "Entry point \"'lua_newstate'\" not found");

  LoadLuaLibrary();  // the program's own resource
  EXPECT_TRUE(LuaLibraryLoaded());
  EXPECT_NE(LuaImageEntry("lua_newstate"), nullptr);
}

int destroyed = 0;

struct Counted {
  ~Counted() { ++destroyed; }
};

int HostFunction(lua_State* L) {
  Counted c;
  luaL_checkinteger(L, 1);
  return 0;
}

// The runtime's errors are C++ exceptions thrown in the mapped image: one raised in a host
// function unwinds that frame (its destructor runs) back to the pcall inside the image.
TEST(LuaImage, ScriptErrorUnwindsHostFrame) {
  if (!LuaLibraryLoaded()) LoadLuaLibrary();
  lua_State* L = luaL_newstate();
  ASSERT_NE(L, nullptr);
  luaL_openlibs(L);
  lua_register(L, "host", HostFunction);
  destroyed = 0;
  ASSERT_EQ(luaL_dostring(L, "local ok, m = pcall(host, 'x') return tostring(ok) .. ': ' .. m"), LUA_OK);
  EXPECT_STREQ(lua_tostring(L, -1), "false: bad argument #1 to 'host' (number expected, got string)");
  EXPECT_EQ(destroyed, 1);
  ASSERT_EQ(luaL_dostring(L, "return bit32.band(6, 3) .. ' ' .. math.pow(2, 10)"), LUA_OK);
  EXPECT_STREQ(lua_tostring(L, -1), "2 1024.0");
  lua_close(L);
}

}  // namespace
}  // namespace kx
