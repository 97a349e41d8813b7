// Snapshots of a Lua state and the name lists drawn from them.
#include "lua/lua_introspection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "lua_test_state.h"
#include "platform/utf8.h"

namespace kx {
namespace {

using kxtest::LuaTestState;

// Converts each UTF-16 name to UTF-8 in list order, so gtest can compare and print the results.
std::vector<std::string> Names(const TStringList& list) {
  std::vector<std::string> out;
  for (const std::u16string& s : list) out.push_back(platform::ToUtf8(s));
  return out;
}

// Order-free view of a name list. Duplicates collapse here, so the function listing below also
// compares the set's size with the vector's.
std::set<std::string> NameSet(const TStringList& list) {
  std::vector<std::string> v = Names(list);
  return {v.begin(), v.end()};
}

TStringList List(std::initializer_list<const char16_t*> names) {
  TStringList l;
  for (const char16_t* n : names) l.Add(n);
  return l;
}

// Depth-first search by full name. A node is checked before its sub-items, in their stored order.
// Returns the first match, or null when no node has that name.
const TLua_ValueInfo* Find(const TLua_ValueInfo& root, const std::string& fullName) {
  if (root.FFullName == fullName) return &root;
  if (root.FSubItems)
    for (const TLua_ValueInfo& item : *root.FSubItems)
      if (const TLua_ValueInfo* found = Find(item, fullName)) return found;
  return nullptr;
}

// BaseTableNames is process-wide: every test leaves it as the start-up content.
class LuaIntrospection : public ::testing::Test {
 protected:
  // Tests clear or replace the process-wide names, so each one puts the start-up list back here.
  void TearDown() override { TLua_ValueInfo::SetBaseTableNames(&startup_); }
  // Besides taking the snapshot, checks that ReadGlobals leaves the Lua stack at the height it
  // found. The result may be null, as when _G is nil.
  std::unique_ptr<TLua_ValueInfo> Globals() {
    int top = lua_gettop(lua.L);
    auto root = TLua_ValueInfo::ReadGlobals(lua.L);
    EXPECT_EQ(lua_gettop(lua.L), top);
    return root;
  }
  // Matches what BaseTableNames holds at start-up. It also names windows, which the test state
  // lacks, so the cleared-names listing below has ten tables, not eleven.
  const TStringList startup_ = List({u"bit32", u"coroutine", u"debug", u"io", u"math", u"os", u"package", u"string",
                                     u"table", u"utf8", u"windows"});
  LuaTestState lua;
};

TEST_F(LuaIntrospection, BaseTableNamesStartWithTheLibraries) {
  EXPECT_EQ(Names(BaseTableNames()), Names(startup_));
  // Passing null leaves an empty list; it does not restore the start-up content.
  TLua_ValueInfo::SetBaseTableNames(nullptr);
  EXPECT_TRUE(BaseTableNames().Empty());
}

TEST_F(LuaIntrospection, DeferredBaseTableNamesAreMadeOnFirstRead) {
  int asked = 0;
  // The source counts its calls in asked. Its first call throws, and every later call returns the
  // single name mine.
  auto source = [&asked] {
    if (++asked == 1) throw std::runtime_error("no memory");
    return List({u"mine"});
  };
  // Replaced before it is read: never asked.
  TLua_ValueInfo::DeferBaseTableNames(source);
  // Setting names replaces a pending source, so the source is never called.
  TLua_ValueInfo::SetBaseTableNames(nullptr);
  EXPECT_TRUE(BaseTableNames().Empty());
  EXPECT_EQ(asked, 0);
  // A failed first read leaves the source in place; after that it is asked no more.
  TLua_ValueInfo::DeferBaseTableNames(source);
  EXPECT_EQ(asked, 0);
  // The first read calls the source (asked becomes 1) and lets its exception through.
  EXPECT_THROW(BaseTableNames(), std::runtime_error);
  // The retry calls the source again (asked becomes 2) and keeps its result.
  EXPECT_EQ(Names(BaseTableNames()), std::vector<std::string>{"mine"});
  // IsVar consults the kept names, so a table named mine is not a variable, and the source is not
  // called a third time.
  EXPECT_FALSE(TLua_ValueInfo("", "mine", LUA_TTABLE, LUA_TTABLE).IsVar());
  EXPECT_EQ(asked, 2);
  // An explicit list leaves the current names alone.
  auto root = Globals();
  ASSERT_TRUE(root);
  // The explicit list replaces the base names for this call only. With mine and string excluded,
  // math reappears at depth 1 and string stays out.
  const std::set<std::string> vars = NameSet(root->GetNameList(1, 1, true, false, List({u"mine", u"string"})));
  EXPECT_TRUE(vars.count("math"));
  EXPECT_FALSE(vars.count("string"));
  EXPECT_EQ(Names(BaseTableNames()), std::vector<std::string>{"mine"});
}

TEST_F(LuaIntrospection, NameListsOfAFreshState) {
  auto root = Globals();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->FFullName, "_G");
  EXPECT_EQ(root->FTyp, LUA_TTABLE);

  // With the start-up names every library table is left out, and nothing else is a variable.
  EXPECT_TRUE(root->GetNameList(1, 1, true, false).Empty());
  // With no base names, each library table at depth 1 counts as a variable.
  TLua_ValueInfo::SetBaseTableNames(nullptr);
  EXPECT_EQ(NameSet(root->GetNameList(1, 1, true, false)),
            (std::set<std::string>{"bit32", "coroutine", "debug", "io", "math", "os", "package", "string", "table",
                                   "utf8"}));
  // The depth range 0..0 yields only the root itself.
  EXPECT_EQ(Names(root->GetNameList(0, 0, true, true)), std::vector<std::string>{"_G"});
  // A minimum depth above the maximum yields nothing.
  EXPECT_TRUE(root->GetNameList(2, 1, true, true).Empty());

  // A maximum of -1 sets no depth limit, so names such as package.searchers.1 at depth 3 appear.
  std::vector<std::string> funcs = Names(root->GetNameList(1, -1, false, true));
  std::set<std::string> funcSet(funcs.begin(), funcs.end());
  EXPECT_EQ(funcSet.size(), funcs.size());  // each function once: no way round through _G or loaded
  for (const char* f : {"print", "pcall", "string.format", "math.floor", "io.write", "os.time", "bit32.band",
                        "package.searchers.1"})
    EXPECT_TRUE(funcSet.count(f)) << f;
  for (const std::string& f : funcs) {
    // rfind at position 0 tests for a prefix, so no function may be reached through package.loaded
    // or through _G.
    EXPECT_EQ(f.rfind("package.loaded.", 0), std::string::npos) << f;
    EXPECT_EQ(f.rfind("_G.", 0), std::string::npos) << f;
  }
  // Depth 2 only: library members, no globals.
  std::set<std::string> level2 = NameSet(root->GetNameList(2, 2, true, true));
  for (const char* n : {"string.format", "math.pi", "math.maxinteger", "package.path", "package.loaded"})
    EXPECT_TRUE(level2.count(n)) << n;
  EXPECT_FALSE(level2.count("print"));
  EXPECT_FALSE(level2.count("package.searchers.1"));
  // The entries of package.loaded are not described.
  const TLua_ValueInfo* loaded = Find(*root, "package.loaded");
  ASSERT_TRUE(loaded && loaded->FSubItems);
  EXPECT_TRUE(loaded->FSubItems->empty());
}

// Each row gives an expression, the expected FTyp and FSubTyp, the type name, the text GetValue
// gives with a single quote as the quote mark, and IsVar. Integers and floats share FTyp 3 but
// differ in FSubTyp (19 against 3).
TEST_F(LuaIntrospection, ValuesAreCopiedByType) {
  const struct {
    const char* expr;
    int typ, subTyp;
    const char* typeName;
    const char* value;
    bool isVar;
  } cases[] = {
      {"nil", 0, 0, "Nil", "nil", true},
      {"false", 1, 1, "Boolean", "false", true},
      {"true", 1, 1, "Boolean", "true", true},
      {"7", 3, 19, "Number", "7", true},
      {"math.mininteger", 3, 19, "Number", "-9223372036854775808", true},
      {"2.5", 3, 3, "Number", "2.5", true},
      {"'abc'", 4, 4, "String", "'abc'", true},
      {"{1}", 5, 5, "Table", "", true},
      {"print", 6, 6, "Function", "", false},
      {"io.stdout", 7, 7, "UserData", "", true},
      {"coroutine.create(print)", 8, 8, "Thread", "", false},
  };
  for (const auto& c : cases) {
    lua.Push(c.expr);
    // The checks run after the pop, so type, value and name must already be held by info itself.
    TLua_ValueInfo info("t", "v", lua.L, -1);
    lua_pop(lua.L, 1);
    EXPECT_EQ(info.FTyp, c.typ) << c.expr;
    EXPECT_EQ(info.FSubTyp, c.subTyp) << c.expr;
    EXPECT_EQ(info.GetTypeName(), c.typeName) << c.expr;
    // Number text goes through UserDecimal, since the separator follows the user's locale: 2.5
    // becomes 2,5 under a comma locale.
    EXPECT_EQ(info.GetValue("'"), kxtest::UserDecimal(c.value)) << c.expr;
    EXPECT_EQ(info.IsVar(), c.isVar) << c.expr;
    EXPECT_EQ(info.FFullName, "t.v");
    // Only table values get a sub-item list, even when it is empty.
    EXPECT_EQ(bool(info.FSubItems), c.typ == LUA_TTABLE) << c.expr;
  }
  lua_pushlightuserdata(lua.L, &lua);
  TLua_ValueInfo light("", "p", lua.L, -1);
  EXPECT_EQ(light.GetTypeName(), "LightUserData");
  EXPECT_TRUE(light.IsVar());

  lua.Push("'a\\0b'");
  // The copy keeps the string's length, so the zero byte does not cut it and three bytes come
  // back.
  EXPECT_EQ(TLua_ValueInfo("", "s", lua.L, -1).FValueS, std::string("a\0b", 3));
  // No name, a name in parentheses, or no value: nothing is read.
  for (auto [name, index] : {std::pair{"", -1}, {"(temp)", -1}, {"v", 10}}) {
    TLua_ValueInfo none("", name, lua.L, index);
    EXPECT_EQ(none.FTyp, -1) << name;
    EXPECT_EQ(none.GetTypeName(), "") << name;
    EXPECT_FALSE(none.IsVar()) << name;
  }
}

TEST_F(LuaIntrospection, NamesAndKinds) {
  const struct {
    const char *table, *name, *fullName;
  } names[] = {{"_G", "x", "x"}, {"", "x", "x"}, {"a.b", "c", "a.b.c"}, {"a", "", "a"}};
  // Full names join table and name with a dot. A table of _G or an empty table adds no prefix, and
  // an empty name gives the table name alone.
  for (const auto& n : names) EXPECT_EQ(TLua_ValueInfo(n.table, n.name).FFullName, n.fullName) << n.table;

  // Same type, yet _VERSION is not reported as a variable while VERSION is.
  EXPECT_FALSE(TLua_ValueInfo("", "_VERSION", LUA_TSTRING, LUA_TSTRING).IsVar());
  EXPECT_TRUE(TLua_ValueInfo("", "VERSION", LUA_TSTRING, LUA_TSTRING).IsVar());
  // Built from a type alone, with no state, a table still gets an empty sub-item list.
  TLua_ValueInfo math("", "math", LUA_TTABLE, LUA_TTABLE);
  EXPECT_TRUE(math.FSubItems && math.FSubItems->empty());
  EXPECT_FALSE(math.IsVar());
  EXPECT_TRUE(TLua_ValueInfo("", "Math", LUA_TTABLE, LUA_TTABLE).IsVar());  // case counts
  TLua_ValueInfo::SetBaseTableNames(nullptr);
  // IsVar reads the base names at call time, not at construction, so the same math object turns
  // into a variable once the list is cleared.
  EXPECT_TRUE(math.IsVar());
  TStringList mine = List({u"Math"});
  TLua_ValueInfo::SetBaseTableNames(&mine);
  EXPECT_TRUE(math.IsVar());
  EXPECT_FALSE(TLua_ValueInfo("", "Math", LUA_TTABLE, LUA_TTABLE).IsVar());

  TLua_ValueInfo::TList items;
  for (const char* n : {"a", "b", "c"}) items.emplace_back("", n);
  // Index 3 of a three-item list and index -1 are out of range and change nothing. Index 1 removes
  // b, leaving a and c.
  TLua_ValueInfo::Delete(items, 3);
  TLua_ValueInfo::Delete(items, -1);
  TLua_ValueInfo::Delete(items, 1);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].FName, "c");
  TLua_ValueInfo::Clear(items);
  EXPECT_TRUE(items.empty());
}

TEST_F(LuaIntrospection, WalkOfScriptTables) {
  // keys mixes integer, float, boolean and string keys with an empty-string key and a key named
  // _G. shared hangs under two paths without a cycle. ring refers back to itself directly and
  // through inner. bad holds a key in parentheses.
  lua.Eval(R"(
    keys = {10, 20, [2.5] = 'f', [true] = 1, [''] = 'skipped', _G = {inner = 1}, s = 'x'}
    shared = {x = 1}
    twice = {p = shared, q = shared}
    ring = {}; ring.self = ring; ring.inner = {back = ring}
    bad = {a = 1, ['(b)'] = 2}
  )");
  // With no base names, only the walk's own rules decide what is listed.
  TLua_ValueInfo::SetBaseTableNames(nullptr);
  auto root = Globals();
  ASSERT_TRUE(root);
  std::set<std::string> vars = NameSet(root->GetNameList(1, -1, true, false));
  // Number keys keep their type while the walk goes on (lua_next would fail otherwise).
  for (const std::string& n : std::vector<std::string>{"keys.1", "keys.2", "keys." + kxtest::UserDecimal("2.5"),
                                                       "keys.true", "keys.s", "twice.p.x", "twice.q.x", "ring.self",
                                                       "ring.inner.back", "bad"})
    EXPECT_TRUE(vars.count(n)) << n;
  // Of seven keys, the empty string and _G are dropped, leaving 1, 2, 2.5, true and s.
  EXPECT_EQ(Find(*root, "keys")->FSubItems->size(), 5u);  // the empty key and _G are skipped
  for (const char* n : {"keys._G", "keys._G.inner", "bad.a", "ring.self.self", "ring.inner.back.self"})
    EXPECT_FALSE(vars.count(n)) << n;
  // A key in parentheses drops every entry of its table.
  EXPECT_TRUE(Find(*root, "bad")->FSubItems->empty());
  // A table met again inside itself is described without entries.
  EXPECT_TRUE(Find(*root, "ring.self")->FSubItems->empty());
  // keys.1 keeps its integer value 10.
  EXPECT_EQ(Find(*root, "keys.1")->FValueI, 10);

  // The same key at the top level leaves the whole snapshot empty.
  lua.Eval("_G['(x)'] = 1");
  root = Globals();
  // The root itself survives, with a present but empty sub-item list.
  ASSERT_TRUE(root && root->FSubItems);
  EXPECT_TRUE(root->FSubItems->empty());
}

TEST_F(LuaIntrospection, ReadingStopsAtNoTableAndAtGreatDepth) {
  TLua_ValueInfo::TList list;
  lua_pushinteger(lua.L, 1);
  // A value that is not a table gives false. The test pops the integer itself.
  EXPECT_FALSE(TLua_ValueInfo::ReadTableItems("", list, lua.L, -1));
  lua_pop(lua.L, 1);
  // A long chain must not exhaust the C++ stack.
  lua.Eval("local t = {}; chain = t; for i = 1, 100000 do t.n = {}; t = t.n end");
  auto root = Globals();
  ASSERT_TRUE(root);
  size_t chain = 0;
  // Counts listed names beginning with chain; each level of the chain listed adds one.
  for (const std::string& n : Names(root->GetNameList(1, -1, true, false))) chain += n.rfind("chain", 0) == 0;
  // The walk stops at some depth: more than ten levels are listed, but far fewer than the 100000
  // built.
  EXPECT_GT(chain, 10u);
  EXPECT_LT(chain, 100000u);

  lua.Eval("_G = nil");
  // Globals still checks the stack height before returning null.
  EXPECT_FALSE(Globals());
}

}  // namespace
}  // namespace kx
