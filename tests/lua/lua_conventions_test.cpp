// Argument readers and result writers as a script sees them: host functions called from Lua
// through lua_pcall, their results and error messages compared as text.
#include "lua/lua_conventions.h"
#include "lua/script_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lua_test_state.h"
#include "test_support.h"

namespace kx {
namespace {

using kxtest::LuaTestState;

// Lua truthiness decides the value: per the cases, nil and false read as false, 0 and '' as true,
// and only a missing argument raises an error.
int CheckBool(lua_State* L) { return LuaReturnBoolean(L, LuaCheckBoolean(L, 1)); }
// optbool(default [, value]): the default comes as the first argument.
int OptBool(lua_State* L) { return LuaReturnBoolean(L, LuaOptBoolean(L, 2, lua_toboolean(L, 1))); }
// Returns the string read and its length, so embedded zeros show.
int CheckStr(lua_State* L) {
  // Numbers are accepted and turned into their text, so checkstr(1.5) reads "1.5" with length 3.
  std::string s = LuaCheckString(L, 1);
  // After clearing, the text and its length are the only values on the stack, which is what the
  // two results return.
  LuaClearStack(L);
  LuaPushText(L, s);
  // The byte count shows zero bytes the text hides: 'a\0b' comes back with length 3.
  lua_pushinteger(L, lua_Integer(s.size()));
  return 2;
}
// "dflt" stands in for both a missing argument and nil, while '' and 7 are used as given.
int OptStr(lua_State* L) { return LuaReturnString(L, LuaOptString(L, 1, "dflt")); }
int StrList(lua_State* L) {
  // The items 1..n are read raw, and a non-string item is reported as argument #-1, as the cases
  // show.
  TStringList list = LuaCheckStringList(L, 1);
  LuaClearStack(L);
  return LuaReturnStringList(L, list);
}

// Each writer, chosen by name.
int Writer(lua_State* L) {
  // The name picks one writer below; an unknown name returns no results.
  std::string which = LuaCheckString(L, 1);
  LuaClearStack(L);
  // Covers a negative value, zero and the largest 32-bit integer, which the intarray case expects
  // back unchanged.
  static const int32_t kInts[] = {-1, 0, 2147483647};
  TStringList list;
  list.Add(u"x");
  list.Add(u"");
  // The lone surrogate is expected to reach the script as the single byte 0xFF, as the list case
  // shows.
  list.Add(u"é\xDCFF");
  if (which == "boolean") return LuaReturnBoolean(L, true);
  // The smallest 64-bit integer checks that the integer subtype and full range survive.
  if (which == "integer") return LuaReturnInteger(L, INT64_MIN);
  if (which == "integers") return LuaReturnIntegers(L, 1, -2, 3);
  if (which == "intarray") return LuaReturnIntegerArray(L, kInts);
  if (which == "nil") return LuaReturnNil(L);
  // A whole value still comes back with the float subtype: the case expects float:2.0.
  if (which == "number") return LuaReturnNumber(L, 2);
  // Four bytes with a zero and 0xFF inside must pass through byte for byte.
  if (which == "narrow") return LuaReturnString(L, std::string_view("a\0b\xff", 4));
  if (which == "wide") return LuaReturnString(L, std::u16string_view(u"Grüße\xDCFF"));
  if (which == "strings") return LuaReturnStrings(L, u"A", u"ß");
  if (which == "list") return LuaReturnStringList(L, list);
  // An error result is nil plus the message, two values, as both error cases expect.
  if (which == "error") return LuaReturnError(L, std::u16string_view(u"/tmp/ä: No such directory"));
  if (which == "errorn") return LuaReturnError(L, std::string_view("x: Access denied"));
  return 0;
}

// Each test gets a new state holding the six host functions as globals and a describe helper that
// turns results into comparable text.
class LuaConventions : public ::testing::Test {
 protected:
  // describe prints the result count first, then each value as type:value, so a missing result and
  // an explicit nil differ.
  void SetUp() override {
    lua_register(lua.L, "checkbool", CheckBool);
    lua_register(lua.L, "optbool", OptBool);
    lua_register(lua.L, "checkstr", CheckStr);
    lua_register(lua.L, "optstr", OptStr);
    lua_register(lua.L, "strlist", StrList);
    lua_register(lua.L, "writer", Writer);
    // n, then type:value of each result (numbers with their subtype, tables by raw items).
    lua.Eval(R"(
      function describe(...)
        local out = {tostring(select('#', ...))}
        for i = 1, select('#', ...) do
          local v = select(i, ...)
          if math.type(v) then
            out[#out + 1] = math.type(v) .. ':' .. tostring(v)
          elseif type(v) == 'table' then
            local items = {}
            for k = 1, #v do items[k] = tostring(rawget(v, k)) end
            out[#out + 1] = 'table:' .. table.concat(items, ',')
          else
            out[#out + 1] = type(v) .. ':' .. tostring(v)
          end
        end
        return table.concat(out, ' ')
      end)");
  }
  LuaTestState lua;
};

// Error texts come back from Eval as "error: " plus the Lua message, so these cases also pin each
// message's wording.
TEST_F(LuaConventions, ReadersAcceptAndRefuseAsScriptsSee) {
  const struct {
    const char* code;
    std::string expected;
  } cases[] = {
      {"checkbool()", "error: snippet:1: bad argument #1 to 'checkbool' (value expected)"},
      {"checkbool(nil)", "1 boolean:false"},
      {"checkbool(false)", "1 boolean:false"},
      {"checkbool(0)", "1 boolean:true"},
      {"checkbool('')", "1 boolean:true"},
      // An explicit nil is false, also where the default is true.
      {"optbool(true)", "1 boolean:true"},
      {"optbool(false)", "1 boolean:false"},
      {"optbool(true, nil)", "1 boolean:false"},
      {"optbool(true, false)", "1 boolean:false"},
      {"optbool(false, 0)", "1 boolean:true"},
      {"optbool(false, '')", "1 boolean:true"},
      {"optbool(false, {})", "1 boolean:true"},
      {"checkstr('a\\0b')", std::string("2 string:a\0b integer:3", 22)},
      {"checkstr('\\xff\\xfe')", "2 string:\xff\xfe integer:2"},
      {"checkstr(12)", "2 string:12 integer:2"},
      {"checkstr(1.5)", "2 string:1.5 integer:3"},
      {"checkstr()", "error: snippet:1: bad argument #1 to 'checkstr' (string expected, got no value)"},
      {"checkstr({})", "error: snippet:1: bad argument #1 to 'checkstr' (string expected, got table)"},
      {"checkstr(nil)", "error: snippet:1: bad argument #1 to 'checkstr' (string expected, got nil)"},
      {"optstr()", "1 string:dflt"},
      {"optstr(nil)", "1 string:dflt"},
      {"optstr('')", "1 string:"},
      {"optstr(7)", "1 string:7"},
      {"optstr(true)", "error: snippet:1: bad argument #1 to 'optstr' (string expected, got boolean)"},
      {"strlist({'a', 2, 'c'})", "1 table:a,2,c"},
      {"strlist({})", "1 table:"},
      {"strlist({'a', x = 'b', [5] = 'e'})", "1 table:a"},
      {"strlist({'\\xff', 'ü'})", "1 table:\xff,ü"},  // bytes that are no UTF-8 survive
      // Raw access: neither __len nor __index is asked.
      {"strlist(setmetatable({}, {__len = function() return 2 end, __index = function() return 'z' end}))",
       "1 table:"},
      {"strlist({'a', {}, 'c'})", "error: snippet:1: bad argument #-1 to 'strlist' (string expected, got table)"},
      {"strlist({'a', true})", "error: snippet:1: bad argument #-1 to 'strlist' (string expected, got boolean)"},
      {"strlist('abc')", "error: snippet:1: bad argument #1 to 'strlist' (table expected)"},
      {"strlist()", "error: snippet:1: bad argument #1 to 'strlist' (table expected)"},
  };
  // Wrapping each call in describe shows the number of results as well as their types.
  for (const auto& c : cases)
    EXPECT_EQ(lua.Eval(std::string("return describe(") + c.code + ")"), c.expected) << c.code;
}

TEST_F(LuaConventions, WritersPushTheirResults) {
  const struct {
    const char* which;
    std::string expected;
  } cases[] = {
      {"boolean", "1 boolean:true"},
      {"integer", "1 integer:-9223372036854775808"},
      {"integers", "3 integer:1 integer:-2 integer:3"},
      {"intarray", "1 table:-1,0,2147483647"},
      {"nil", "1 nil:nil"},
      {"number", "1 float:2.0"},
      {"narrow", std::string("1 string:a\0b\xff", 13)},
      {"wide", kxtest::SystemNarrow("1 string:Grüße\xff")},
      {"strings", kxtest::SystemNarrow("2 string:A string:ß")},
      {"list", kxtest::SystemNarrow("1 table:x,,é\xff")},
      {"error", kxtest::SystemNarrow("2 nil:nil string:/tmp/ä: No such directory")},
      {"errorn", "2 nil:nil string:x: Access denied"},
  };
  // Each writer is reached through the registered global, so its results are seen exactly as a
  // script would see them.
  for (const auto& c : cases)
    EXPECT_EQ(lua.Eval(std::string("return describe(writer('") + c.which + "'))"), c.expected) << c.which;
}

TEST_F(LuaConventions, StackHelpers) {
  lua_State* L = lua.L;
  lua_pushinteger(L, 1);
  lua_pushinteger(L, 2);
  // Clearing sets the top to 0 whatever was pushed before.
  LuaClearStack(L);
  EXPECT_EQ(lua_gettop(L), 0);

  // Existing table, a global that is no table, a missing one.
  lua.Eval("notable = 5");
  // math is an existing table, notable a number and fresh missing; in every case one table should
  // be left on the stack, and it should be the global afterwards.
  for (const char* name : {"math", "notable", "fresh"}) {
    ASSERT_TRUE(LuaGetGlobalTable(L, name)) << name;
    EXPECT_EQ(lua_gettop(L), 1) << name;
    EXPECT_EQ(lua_type(L, 1), LUA_TTABLE) << name;
    lua_getglobal(L, name);
    EXPECT_TRUE(lua_rawequal(L, 1, 2)) << name;
    lua_settop(L, 0);
  }
  // math keeps its float pi, and notable has become an empty table, so next gives nil and the text
  // is "floatnil".
  EXPECT_EQ(lua.Eval("return math.type(math.pi) .. tostring(next(notable))"), "floatnil");
  // A global environment that refuses new entries.
  lua.Eval("setmetatable(_G, {__newindex = function() end})");
  // With __newindex swallowing the assignment the global cannot be made, so the call answers false
  // and leaves nothing on the stack.
  EXPECT_FALSE(LuaGetGlobalTable(L, "refused"));
  EXPECT_EQ(lua_gettop(L), 0);
  // The metatable is removed so the Eval calls that follow can assign globals again.
  lua.Eval("setmetatable(_G, nil)");

  // The setters go through the table's metamethods and leave the stack as it was.
  lua.Eval("t = setmetatable({}, {__newindex = function(t, k, v) rawset(t, k, tostring(v) .. '!') end})");
  lua_getglobal(L, "t");
  // The setters write into the table on top of the stack and leave it there, which is why the top
  // is still 1 after all four.
  LuaSetTableBoolean(L, "b", false);
  LuaSetTableInteger(L, "i", -7);
  LuaSetTableString(L, "s", std::string_view("x"));
  LuaSetTableString(L, "w", std::u16string_view(u"ä"));
  EXPECT_EQ(lua_gettop(L), 1);
  // Every stored value went through __newindex and gained "!"; the raw "i" entry is the string
  // "-7!", which is truthy, so "and 1" yields the integer 1.
  EXPECT_EQ(lua.Eval("return t.b .. t.i .. t.s .. t.w .. math.type(rawget(t, 'i') and 1)"),
            kxtest::SystemNarrow("false!-7!x!ä!integer"));
}


TEST_F(LuaConventions, ValueToStringWithPointSeparator) {
  // The separator is the user's: '.' of the C locale the tests pin on Linux.
  const struct {
    const char* expr;
    const char* withName;
    const char* withoutName;
  } cases[] = {
      {"true", "true", "true"},
      {"false", "false", "false"},
      {"42", "42", "42"},
      {"math.mininteger", "-9223372036854775808", "-9223372036854775808"},
      {"1.5", "1.5", "1.5"},
      {"100.0", "100", "100"},
      {"1/3", "0.333333333333333", "0.333333333333333"},
      {"2^53", "9.00719925474099e+15", "9.00719925474099e+15"},
      {"-0.25", "-0.25", "-0.25"},
      {"'1.50'", "1.5", "1.5"},  // numeric strings are read as floats
      {"'0x10'", "16", "16"},
      {"' 10 '", "10", "10"},
      {"'abc'", "abc", "abc"},
      {"''", "", ""},
      {"'1,5'", "1,5", "1,5"},
      {"{}", "table", ""},
      {"nil", "nil", ""},
      {"print", "function", ""},
      {"io.stdout", "userdata", ""},
  };
  for (const auto& c : cases) {
    // With names, values that have no text give their type name; without names they give an empty
    // string.
    EXPECT_EQ(lua.ValueText(c.expr, true), kxtest::UserDecimal(c.withName)) << c.expr;
    EXPECT_EQ(lua.ValueText(c.expr, false), kxtest::UserDecimal(c.withoutName)) << c.expr;
  }
  // Index 5 lies above the stack top, so it has no value.
  EXPECT_EQ(LuaTypeNameOf(lua.L, 5), "no value");
  // The value itself is not converted (lua_next needs its keys unchanged).
  lua.Push("12");
  // A number stays a number after conversion, and likewise a numeric string stays a string, even
  // though '1.50' reads as 1.5.
  LuaValueToString(lua.L, -1, true);
  EXPECT_EQ(lua_type(lua.L, -1), LUA_TNUMBER);
  lua.Push("'1.50'");
  LuaValueToString(lua.L, -1, true);
  EXPECT_EQ(lua_type(lua.L, -1), LUA_TSTRING);
}

TEST(LocalTimeToUnixSeconds, CountsWholeSecondsOnTheSameClock) {
  // The day count that puts the Unix epoch at a day value: 25569 × 86400 = 2209161600, the seconds
  // expected for day 0.
  constexpr double kEpoch = 25569;  // 1970-01-01
  // One second as a fraction of a day, so 1.5 × kSecond is one and a half seconds.
  constexpr double kSecond = 1.0 / 86400;
  const struct {
    double value;
    int64_t expected;
  } cases[] = {
      {kEpoch, 0},
      {kEpoch + 1.5, 129600},
      {kEpoch - 0.25, -21600},
      {kEpoch + 1.5 * kSecond, 1},         // truncated
      {kEpoch - 1.5 * kSecond, -1},        // truncated toward zero, sign kept
      {kEpoch + 0.9996 * kSecond, 1},      // taken to whole milliseconds first
      {kEpoch - 0.9996 * kSecond, -1},
      {kEpoch + 0.4 * kSecond, 0},
      {0, -2209161600},                    // 1899-12-30
      {45658.5, 1735732800},               // 2025-01-01 12:00
      {std::nan(""), 0},
  };
  // Worked example: kEpoch + 1.5 days is 1.5 × 86400 = 129600 seconds, and NaN comes out as 0.
  for (const auto& c : cases) EXPECT_EQ(LocalTimeToUnixSeconds(c.value), c.expected) << c.value;
}

// The seconds scripts get for a file time (os.path.time, listinfo, OnFile): the date-time route
// and the whole-number one agree, and a time the DOS format cannot hold is 1899-12-30.
TEST(ScriptFileTime, IsTheDateTimeOfTheLocalDosTimeInSeconds) {
  // The no-time value is day 0 in seconds: −25569 × 86400.
  EXPECT_EQ(kNoFileTime, -2209161600);
  for (int64_t unix : {int64_t(0), int64_t(86400 * 365), int64_t(315532800 + 2 * 86400), int64_t(1000000001),
                       int64_t(1623760497), int64_t(4000000000), int64_t(4500000000),
                       // the edges of the DOS range in UTC (the local edges move with the zone)
                       int64_t(315532799), int64_t(315532801), int64_t(4354819199), int64_t(4354819200)}) {
    // Turns Unix seconds into a file time with the platform epoch and units, so both routes start
    // from the same value.
    const uint64_t fileTime = platform::kUnixEpochAsFileTime + uint64_t(unix) * platform::kFileTimeUnitsPerSecond;
    platform::DosDateTime d;
    // held tells whether the local DOS date-time can hold this moment; near the range edges this
    // depends on the time zone.
    const bool held = platform::FileTimeToLocalDos(fileTime, d);
    EXPECT_EQ(ScriptFileTime(fileTime), held ? LocalTimeToUnixSeconds(FileTimeToDateTime(fileTime)) : kNoFileTime)
        << unix;
    // A date-time of 0 marks a time the DOS format cannot hold.
    EXPECT_EQ(FileTimeToDateTime(fileTime) == 0, !held) << unix;
    if (held) {
      // DOS times count seconds in steps of two, so any time that fits comes back as an even
      // number of seconds.
      EXPECT_EQ(ScriptFileTime(fileTime) % 2, 0) << unix;
    }
  }
  // File time 0 lies before the DOS range and gives the no-time value.
  EXPECT_EQ(ScriptFileTime(0), kNoFileTime);
}

}  // namespace
}  // namespace kx
