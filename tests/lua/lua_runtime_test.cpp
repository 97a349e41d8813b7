/*
 * Checks the runtime's entry-point table and how it is resolved and enforced. Loading resolves
 * every name, in a fixed order, to the address the loaded image exports under it. If one name does
 * not resolve, the load stops there, names it in the exception and leaves nothing loaded, and a
 * later load works again. Two scans keep the table the only route to the runtime: one over the
 * source tree checks includes and routing macros, and one over listed object files checks their
 * undefined lua symbols with nm.
 */
#include "lua/lua_runtime.h"

#include "lua/lua_image.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kx {
namespace {

// The entry points every build of the runtime must export, in resolving order.
const char* const kExpected =
    // core (91)
    "lua_newstate lua_close lua_newthread lua_atpanic lua_version lua_absindex lua_gettop "
    "lua_settop lua_pushvalue lua_rotate lua_copy lua_checkstack lua_xmove lua_isnumber "
    "lua_isstring lua_iscfunction lua_isinteger lua_isuserdata lua_type lua_typename "
    "lua_tonumberx lua_tointegerx lua_toboolean lua_tolstring lua_rawlen lua_tocfunction "
    "lua_touserdata lua_tothread lua_topointer lua_arith lua_rawequal lua_compare lua_pushnil "
    "lua_pushnumber lua_pushinteger lua_pushlstring lua_pushstring lua_pushvfstring "
    "lua_pushfstring lua_pushcclosure lua_pushboolean lua_pushlightuserdata lua_pushthread "
    "lua_getglobal lua_gettable lua_getfield lua_geti lua_rawget lua_rawgeti lua_rawgetp "
    "lua_createtable lua_newuserdata lua_getmetatable lua_getuservalue lua_setglobal "
    "lua_settable lua_setfield lua_seti lua_rawset lua_rawseti lua_rawsetp lua_setmetatable "
    "lua_setuservalue lua_callk lua_pcallk lua_load lua_dump lua_yieldk lua_resume lua_status "
    "lua_isyieldable lua_gc lua_error lua_next lua_concat lua_len lua_stringtonumber "
    "lua_getallocf lua_setallocf lua_getstack lua_getinfo lua_getlocal lua_setlocal "
    "lua_getupvalue lua_setupvalue lua_upvalueid lua_upvaluejoin lua_sethook lua_gethook "
    "lua_gethookmask lua_gethookcount "
    // library openers (11)
    "luaopen_base luaopen_coroutine luaopen_table luaopen_io luaopen_os luaopen_string "
    "luaopen_utf8 luaopen_bit32 luaopen_math luaopen_debug luaopen_package "
    // auxiliary library (36)
    "luaL_openlibs luaL_checkversion_ luaL_getmetafield luaL_callmeta luaL_tolstring "
    "luaL_argerror luaL_checklstring luaL_optlstring luaL_checknumber luaL_optnumber "
    "luaL_checkinteger luaL_optinteger luaL_checkstack luaL_checktype luaL_checkany "
    "luaL_newmetatable luaL_setmetatable luaL_testudata luaL_checkudata luaL_where luaL_error "
    "luaL_checkoption luaL_fileresult luaL_execresult luaL_ref luaL_unref luaL_loadfilex "
    "luaL_loadbufferx luaL_loadstring luaL_newstate luaL_len luaL_gsub luaL_setfuncs "
    "luaL_getsubtable luaL_traceback luaL_requiref";

// Splits on any whitespace. Used for the expected list and for the "U name" lines of nm.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Each entry must be non-null and equal to the image's own lookup. The names must follow
// kExpected's order exactly, and the prefixes luaopen_, luaL_ or neither sort them into the 11, 36
// and 91 counts.
TEST(LuaRuntime, EntryPointTableCompleteAndResolved) {
  LoadLuaLibrary();
  ASSERT_TRUE(LuaLibraryLoaded());
  std::vector<std::string> names;
  int core = 0, openers = 0, aux = 0;
  for (const LuaEntryPoint& e : LuaEntryPoints()) {
    names.emplace_back(e.name);
    EXPECT_NE(e.address, nullptr) << e.name;
    EXPECT_EQ(e.address, LuaImageEntry(e.name)) << e.name;
    (e.name.starts_with("luaopen_") ? openers : e.name.starts_with("luaL_") ? aux : core)++;
  }
  EXPECT_EQ(names, Words(kExpected));
  EXPECT_EQ(core, 91);
  EXPECT_EQ(openers, 11);
  EXPECT_EQ(aux, 36);
  // luaL_buffinit, which is not in the table, is not found in the image either.
  EXPECT_EQ(LuaImageEntry("luaL_buffinit"), nullptr);
}

// Pins the exact texts. The entry-point name is wrapped in single quotes, and a quote inside it is
// doubled, so a'b shows as 'a''b'.
TEST(LuaRuntime, ExceptionTexts) {
  EXPECT_STREQ(ELuaLibraryNotFound().what(), "Lua library resource not present\"");
  EXPECT_EQ(std::string(ELuaLibraryNotFound().what()).size(), 33u);
  EXPECT_STREQ(ELuaLibraryLoadError().what(), "Failed to load Lua library");
  EXPECT_STREQ(ELuaLibraryMethodNotFound("lua_close").what(), "Entry point \"'lua_close'\" not found");
  EXPECT_STREQ(ELuaLibraryMethodNotFound("a'b").what(), "Entry point \"'a''b'\" not found");
}

// A runtime lacking an entry point: the failure names it and leaves the runtime not loaded,
// so the next load starts afresh.
TEST(LuaRuntime, MissingEntryPointLeavesRuntimeUnloaded) {
  // Loaded first so that the resolver can look real addresses up through LuaImageEntry.
  LoadLuaLibrary();
  std::vector<std::string> asked;
  try {
    // The resolver fails only for lua_close, so resolving stops at that name: only the first two
    // names of the table's order are asked.
    InitLuaLibrary([&](std::string_view name) -> LuaProc {
      asked.emplace_back(name);
      return name == "lua_close" ? nullptr : LuaImageEntry(name);
    });
    FAIL() << "no exception";
  } catch (const ELuaLibraryMethodNotFound& e) {
    EXPECT_STREQ(e.what(), "Entry point \"'lua_close'\" not found");
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"lua_newstate", "lua_close"}));
  EXPECT_FALSE(LuaLibraryLoaded());
  // After the failure the image lookup finds nothing.
  EXPECT_EQ(LuaImageEntry("lua_newstate"), nullptr);  // the image went with it
  LoadLuaLibrary();
  EXPECT_TRUE(LuaLibraryLoaded());
  FreeLuaLibrary();
  EXPECT_FALSE(LuaLibraryLoaded());
  // The runtime is left loaded for the tests that follow.
  LoadLuaLibrary();
}

// Where the runtime is loaded at run time, only lua/lua_api.h turns the table's names into
// calls through the table: a source including Lua's headers itself, or a name without its
// route there, would call a function no library provides.
TEST(LuaRuntime, HostCodeReachesTheRuntimeThroughTheRoutingHeader) {
  namespace fs = std::filesystem;
  const fs::path root(KANDOREX_SOURCE_DIR);
  // Matches an include of any of the runtime's own headers, in angle brackets or quotes, with free
  // spacing around the hash.
  const std::regex luaInclude(R"(^\s*#\s*include\s*[<"](lua\.hpp|lua\.h|lauxlib\.h|lualib\.h)[>"])");
  // A route line maps a variadic lua macro onto KX_LUA_ROUTE. The check below requires the macro
  // name and the routed name to be the same.
  const std::regex route(R"(^#define (lua\w*)\(\.\.\.\) KX_LUA_ROUTE\((\w+)\)\(__VA_ARGS__\)$)");
  const fs::path api = root / "src/lua/lua_api.h";
  std::vector<std::string> routed;
  for (const char* folder : {"src", "tests", "bench"}) {
    if (!fs::exists(root / folder)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
      if (!e.is_regular_file()) continue;
      std::ifstream f(e.path());
      for (std::string line; std::getline(f, line);) {
        std::smatch m;
        // The routing header is the one file exempt from the include check, and the only file
        // whose route lines are collected.
        if (e.path() == api) {
          if (std::regex_match(line, m, route)) {
            EXPECT_EQ(m[1].str(), m[2].str()) << line;
            routed.push_back(m[1].str());
          }
        } else {
          EXPECT_FALSE(std::regex_search(line, luaInclude)) << e.path() << ": " << line;
        }
      }
    }
  }
  std::vector<std::string> names;
  for (const LuaEntryPoint& e : LuaEntryPoints()) names.emplace_back(e.name);
  // Collected in file order, the routes must equal the table's names in order, so each entry has
  // exactly one route.
  EXPECT_EQ(routed, names);
}

// Host code of the script libraries calls the runtime only through the table's names (and
// the header macros over them): no buffer functions, nothing a runtime image need not export.
TEST(LuaRuntime, HostObjectsUseOnlyTableEntryPoints) {
  std::set<std::string> table;
  for (const LuaEntryPoint& e : LuaEntryPoints()) table.emplace(e.name);
  // The file lists object paths one per line; empty lines are skipped.
  std::ifstream list(KX_LUA_HOST_OBJECTS);
  ASSERT_TRUE(list) << KX_LUA_HOST_OBJECTS;
  int objects = 0, uses = 0;
  for (std::string object; std::getline(list, object);) {
    if (object.empty()) continue;
    ++objects;
    // nm -u prints each undefined symbol of the object.
    const kxtest::RunResult nm = kxtest::Run({KX_NM, "-u", object});
    ASSERT_EQ(nm.status, 0) << object << ": " << nm.err;
    std::istringstream lines(nm.out);
    for (std::string line; std::getline(lines, line);) {
      const std::vector<std::string> w = Words(line);  // "U name"
      // Only two-word lines of the form U lua... count as calls into the runtime.
      if (w.size() != 2 || w[0] != "U" || !w[1].starts_with("lua")) continue;
      ++uses;
      EXPECT_TRUE(table.count(w[1])) << object << " uses " << w[1];
    }
  }
  EXPECT_GT(objects, 0);
#ifdef KX_LUA_FROM_TABLE
  // With KX_LUA_FROM_TABLE defined, objects must reference no lua symbol directly. Otherwise some
  // must, and every one of them must be in the table.
  EXPECT_EQ(uses, 0);  // no call passes by the table
#else
  EXPECT_GT(uses, 0);
#endif
}

}  // namespace
}  // namespace kx
