/*
 * Exercises TLua, the host's wrapper around one Lua state. print is checked to deliver one UTF-16
 * line per call to FOnPrint, or to an overriding DoPrint. DoCall and Run are checked to leave
 * results or a message (with traceback for Run), DoString and DoFile to open the state on demand
 * and report Lua status codes, and Open and Close to keep or replace the state. Host code is
 * published as plain functions, as object methods looked up by name through chained
 * LuaMethodTables, and as packages that require loads once. Recording collects the printed lines,
 * and Counter and Countdown show method lookup walking from a class's table to its base.
 */
#include "lua/tlua.h"

#include "platform/utf8.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kx {
namespace {

// A TLua whose print lines are collected.
struct Recording : TLua {
  std::vector<std::u16string> lines;
  Recording() {
    // Collects each line print hands over, in order.
    FOnPrint = [this](const std::u16string& msg) { lines.push_back(msg); };
  }
  std::string Top() const {
    // Reads the top of the stack, which holds an error message after a failed call. Anything that
    // is not a string gives a placeholder, so failure output stays printable.
    const char* s = lua_tostring(FLuaState, -1);
    return s ? s : "(not a string)";
  }
};

TEST(TLua, PrintHandsOneLinePerCall) {
  struct Case {
    const char* script;
    std::vector<std::u16string> lines;
  };
  // print separates pieces with tabs, calls the global tostring for each argument (a replaced
  // tostring giving 7 turns every argument into 7), uses __tostring, and ends a piece at a zero
  // byte: 'a\0b' prints as a.
  const std::vector<Case> cases = {
      {"print()", {u""}},
      {"print(nil, true, 12, 1.5)", {u"nil\ttrue\t12\t1.5"}},
      {"print('a\\0b', 'c')", {u"a\tc"}},  // a zero byte ends its piece
      {"print('x') print('y', '')", {u"x", u"y\t"}},
      {"print('gr\xC3\xBC\xC3\x9F')", {u"gr\u00FC\u00DF"}},
      {"print(setmetatable({}, {__tostring = function() return 'T' end}))", {u"T"}},
      {"tostring = function(v) return 7 end print(1, 2)", {u"7\t7"}},
  };
  for (const Case& c : cases) {
    // A fresh Recording per case keeps lines from accumulating.
    Recording lua;
    EXPECT_EQ(lua.DoString(platform::FromUtf8(c.script)), 0)
        << c.script << ": " << lua.Top();
    EXPECT_EQ(lua.lines, c.lines) << c.script;
  }
}

// Widens each byte to a char16_t, which is right only for ASCII text such as temporary paths.
std::u16string U(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

TEST(TLua, PrintFailsWhenTostringGivesNoString) {
  Recording lua;
  EXPECT_EQ(lua.DoString(u"tostring = function() return {} end print(1)"), LUA_ERRRUN);
  // The message carries the chunk's position prefix, and nothing was printed.
  EXPECT_EQ(lua.Top(),
            "[string \"tostring = function() return {} end print(1)\"]:1: "
            "\"tostring\" must return a string to \"print\"");
  EXPECT_TRUE(lua.lines.empty());
  // An error inside tostring reaches the caller of print as it is.
  lua_settop(lua.LuaState(), 0);
  EXPECT_EQ(lua.DoString(u"tostring = function() error('inner', 0) end print(1)"), LUA_ERRRUN);
  // Level 0 adds no position, so the inner message arrives unchanged.
  EXPECT_EQ(lua.Top(), "inner");
}

TEST(TLua, DerivedDoPrintReceivesTheLine) {
  struct Own : TLua {
    std::u16string got;
    void DoPrint(const std::u16string& msg) override { got = msg; }
  } lua;
  // Fails if the base DoPrint runs, since the override must receive the line instead.
  lua.FOnPrint = [](const std::u16string&) { FAIL() << "base DoPrint used"; };
  ASSERT_EQ(lua.DoString(u"print('a', 1)"), 0);
  EXPECT_EQ(lua.got, u"a\t1");
}

TEST(TLua, DoCallAppendsTracebackToMessage) {
  struct Case {
    const char* chunk;
    std::string head;
    bool traceback;
  };
  // Non-string error objects get a head naming their type, followed by a traceback. An object with
  // __tostring becomes that text alone, without a traceback.
  const std::vector<Case> cases = {
      {"error({})", "(error object is a table value)", true},
      {"error()", "(error object is a nil value)", true},
      {"error('plain', 0)", "plain", true},
      {"error(setmetatable({}, {__tostring = function() return 'x' end}))", "x", false},
  };
  for (const Case& c : cases) {
    Recording lua;
    lua.Open();
    lua_State* L = lua.LuaState();
    ASSERT_EQ(luaL_loadstring(L, c.chunk), 0);
    EXPECT_EQ(lua.Run(), LUA_ERRRUN) << c.chunk;
    const std::string msg = lua.Top();
    if (c.traceback)
      EXPECT_EQ(msg.rfind(c.head + "\nstack traceback:\n", 0), 0u) << msg;
    else
      EXPECT_EQ(msg, c.head);
    EXPECT_EQ(lua_gettop(L), 1) << c.chunk;  // the handler is gone, the message stays
  }
}

TEST(TLua, DoCallPassesArgumentsAndResults) {
  Recording lua;
  lua.Open();
  lua_State* L = lua.LuaState();
  lua_pushinteger(L, 99);  // below the call: untouched
  ASSERT_EQ(luaL_loadstring(L, "return function(a, b) return a + b, a * b end"), 0);
  // Calls the chunk, leaving its returned function above the 99.
  ASSERT_EQ(lua.DoCall(L, 0, 1), 0);
  lua_pushinteger(L, 3);
  lua_pushinteger(L, 4);
  // Two arguments in, two results out: 3 + 4 = 7 and 3 * 4 = 12.
  ASSERT_EQ(lua.DoCall(L, 2, 2), 0);
  ASSERT_EQ(lua_gettop(L), 3);
  EXPECT_EQ(lua_tointeger(L, 1), 99);
  EXPECT_EQ(lua_tointeger(L, 2), 7);
  EXPECT_EQ(lua_tointeger(L, 3), 12);
}

TEST(TLua, DoStringKeepsResultsAndStatuses) {
  Recording lua;
  EXPECT_FALSE(lua.Opened());
  // Every result stays on the stack, so both values are there.
  ASSERT_EQ(lua.DoString(u"return 1, 'two'"), 0);  // opens on demand
  lua_State* L = lua.LuaState();
  ASSERT_EQ(lua_gettop(L), 2);
  EXPECT_STREQ(lua_tostring(L, 2), "two");
  lua_settop(L, 0);
  // A parse failure reports LUA_ERRSYNTAX.
  EXPECT_EQ(lua.DoString(u"return +"), LUA_ERRSYNTAX);
  lua_settop(L, 0);
  EXPECT_EQ(lua.DoString(u"error('e', 0)"), LUA_ERRRUN);
  EXPECT_EQ(lua.Top(), "e");  // no traceback handler here
}

TEST(TLua, DoFileOpensOnDemandAndReportsMissingFile) {
  kxtest::TempDir dir;
  Recording lua;
  const std::string missing = dir / "missing.lua";
  // A missing file reports LUA_ERRFILE, yet the state has been opened by then.
  EXPECT_EQ(lua.DoFile(U(missing)), LUA_ERRFILE);
  EXPECT_TRUE(lua.Opened());
  EXPECT_EQ(lua.Top().rfind("cannot open " + missing, 0), 0u) << lua.Top();
  lua_settop(lua.LuaState(), 0);

  dir.File("s.lua", "print('ran', ...)");
  // FFilePath is prefixed to the relative name, so the trailing slash is supplied here. The chunk
  // gets no varargs, so print shows ran alone.
  lua.FFilePath = U(dir.path() + "/");
  EXPECT_EQ(lua.DoFile(u"s.lua"), 0) << lua.Top();
  EXPECT_EQ(lua.lines, std::vector<std::u16string>{u"ran"});
}

TEST(TLua, LifecycleSecondOpenKeepsStateAndPrint) {
  Recording lua;
  // Close on a state that was never opened does nothing.
  lua.Close();  // not open: nothing
  lua.Open();
  lua_State* first = lua.LuaState();
  ASSERT_EQ(lua.DoString(u"marker = 1 print = function() end"), 0);
  // A second Open keeps the state and its globals, including the silenced print, so no line is
  // recorded.
  lua.Open();
  EXPECT_EQ(lua.LuaState(), first);
  ASSERT_EQ(lua.DoString(u"print('silent') return marker"), 0);
  EXPECT_EQ(lua_tointeger(first, -1), 1);
  EXPECT_TRUE(lua.lines.empty());
  lua.Close();
  EXPECT_FALSE(lua.Opened());
  lua.Close();
  // After Close, DoString opens a new state in which marker is nil.
  ASSERT_EQ(lua.DoString(u"return marker"), 0);  // a fresh state
  EXPECT_TRUE(lua_isnil(lua.LuaState(), -1));
}

TEST(TLua, StandardLibrariesWithCompatibility) {
  Recording lua;
  // Checks bit32 and the math compatibility functions: 6 & 3 = 2, 2^10 = 1024, log10(100) = 2.
  // Results 4 to 9 are the library tables.
  ASSERT_EQ(lua.DoString(u"return bit32.band(6, 3), math.pow(2, 10), math.log10(100), "
                         u"type(coroutine), type(utf8), type(io), type(os), type(debug), type(package)"),
            0)
      << lua.Top();
  lua_State* L = lua.LuaState();
  EXPECT_EQ(lua_tointeger(L, 1), 2);
  EXPECT_EQ(lua_tonumber(L, 2), 1024.0);
  EXPECT_EQ(lua_tonumber(L, 3), 2.0);
  for (int i = 4; i <= 9; ++i) EXPECT_STREQ(lua_tostring(L, i), "table") << i;
}

// Host frames between the runtime and an error: a Lua error unwinds them (destructors run),
// and a host exception becomes a Lua error instead of escaping into the runtime.
int destroyed = 0;
struct Sentinel {
  ~Sentinel() { ++destroyed; }
};

// luaL_checknumber raises the error while s is alive, so the count of 1 proves the destructor ran.
int CheckNumber(lua_State* L) {
  Sentinel s;
  lua_pushnumber(L, luaL_checknumber(L, 1) * 2);
  return 1;
}

class Counter : public LuaObject {
 public:
  explicit Counter(int step) : step_(step) {}
  int Next(lua_State* L) {
    // Each call advances by step_, so Counter(1) gives 1, 2, ... and Counter(10) gives 10 first.
    value_ += step_;
    lua_pushinteger(L, value_);
    return 1;
  }
  int Fail(lua_State*) {
    Sentinel s;
    throw std::runtime_error("host failure");
  }
  // Static and needs no object, so it can also be registered at class level.
  static int Twice(lua_State* L) {
    lua_pushinteger(L, 2 * luaL_checkinteger(L, 1));
    return 1;
  }
  static const LuaMethodTable kMethods;
  // Virtual, so lookup starts at the table of the object's dynamic class.
  const LuaMethodTable& PublishedMethods() const override { return kMethods; }

 private:
  int step_;
  int value_ = 0;
};
constexpr LuaMethod kCounterMethods[] = {
    Published<&Counter::Next>("next"), Published<&Counter::Fail>("fail"), Published<&Counter::Twice>("twice")};
// A null base ends the chain of tables.
const LuaMethodTable Counter::kMethods{nullptr, kCounterMethods};

// Publishes its own "next" and inherits the rest.
class Countdown : public Counter {
 public:
  Countdown() : Counter(1) {}
  int Down(lua_State* L) {
    // Counts down from left_, giving 99 on the first call.
    lua_pushinteger(L, --left_);
    return 1;
  }
  static const LuaMethodTable kMethods;
  const LuaMethodTable& PublishedMethods() const override { return kMethods; }

 private:
  int left_ = 100;
};
// Published under next, so it hides Counter::Next for a Countdown.
constexpr LuaMethod kCountdownMethods[] = {Published<&Countdown::Down>("next")};
// Points at Counter's table, so fail and twice are found there when Countdown's table lacks them.
const LuaMethodTable Countdown::kMethods{&Counter::kMethods, kCountdownMethods};

TEST(TLua, ErrorsUnwindHostFrames) {
  struct Case {
    const char* call;
    std::string message;  // contained in pcall's message
  };
  const std::vector<Case> cases = {
      {"pcall(check, 'x')", "bad argument #1 to 'check' (number expected, got string)"},
      {"pcall(fail)", "host failure"},
  };
  for (const Case& c : cases) {
    Recording lua;
    lua.Open();
    Counter counter(1);
    lua.RegisterFunction(&CheckNumber, u"check");
    lua.RegisterFunction(counter, u"fail");
    // Reset after setup, so only the destructor run during the call is counted.
    destroyed = 0;
    ASSERT_EQ(lua.DoString(U(std::string("return ") + c.call)), 0) << lua.Top();
    lua_State* L = lua.LuaState();
    EXPECT_EQ(destroyed, 1) << c.call;
    EXPECT_FALSE(lua_toboolean(L, 1)) << c.call;
    // pcall's message only has to contain the expected text.
    EXPECT_NE(std::string(lua_tostring(L, 2)).find(c.message), std::string::npos) << lua_tostring(L, 2);
  }
}

TEST(TLua, PublishedMethodsBoundToTheirObjects) {
  Recording lua;
  lua.Open();
  Counter ones(1), tens(10);
  Countdown down;
  lua.RegisterFunction(ones, u"next", u"ones");
  lua.RegisterFunction(tens, u"next", u"tens");
  // Lookup finds Countdown's next before the base's, giving 99.
  lua.RegisterFunction(down, u"next", u"down");         // the class's own, not the base's
  lua.RegisterFunction(down, u"fail");                  // inherited, under its own name
  lua.RegisterFunction(Counter::kMethods, u"twice");   // class level: no object
  lua.RegisterClassFunction(lua.LuaState(), down, u"twice", u"twice2");
  // Registration succeeds for a name with no method. Only the call fails, with the message checked
  // at index 7.
  lua.RegisterFunction(ones, u"absent");
  lua.RegisterFunction(u"print", u"echo");              // this object's own print
  ASSERT_EQ(lua.DoString(u"return ones(), ones(), tens(), down(), twice(21), twice2(4), "
                         u"select(2, pcall(absent)), select(2, pcall(fail)), echo('e')"),
            0)
      << lua.Top();
  lua_State* L = lua.LuaState();
  EXPECT_EQ(lua_tointeger(L, 1), 1);
  EXPECT_EQ(lua_tointeger(L, 2), 2);
  EXPECT_EQ(lua_tointeger(L, 3), 10);
  EXPECT_EQ(lua_tointeger(L, 4), 99);
  EXPECT_EQ(lua_tointeger(L, 5), 42);
  EXPECT_EQ(lua_tointeger(L, 6), 8);
  EXPECT_STREQ(lua_tostring(L, 7), "no published method to call");
  EXPECT_STREQ(lua_tostring(L, 8), "host failure");
  EXPECT_EQ(lua.lines, std::vector<std::u16string>{u"e"});
}

int LoadPackage(lua_State* L) {
  // require passes the module name as argument 1, and it is returned in the table's name field.
  lua_createtable(L, 0, 1);
  lua_pushstring(L, luaL_checkstring(L, 1));
  lua_setfield(L, -2, "name");
  return 1;
}

TEST(TLua, PackagesLoadOnRequire) {
  Recording lua;
  lua.Open();
  Counter counter(5);
  lua.RegisterPackage(u"plain", &LoadPackage);
  // Binds one found method of counter as the package loader, so counter advances to 5 on the first
  // load.
  TLua::RegisterPackage(lua.LuaState(), &counter, FindMethod(Counter::kMethods, "next"), u"counted");
  ASSERT_EQ(lua.DoString(u"return require('plain').name, require('counted'), require('counted')"), 0)
      << lua.Top();
  lua_State* L = lua.LuaState();
  EXPECT_STREQ(lua_tostring(L, 1), "plain");
  EXPECT_EQ(lua_tointeger(L, 2), 5);
  // require caches the module, so the loader does not run again (running it twice would give 10).
  EXPECT_EQ(lua_tointeger(L, 3), 5);  // loaded once
  EXPECT_EQ(lua_gettop(L), 3);
}

}  // namespace
}  // namespace kx
