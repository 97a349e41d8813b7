// Snapshots of Lua values and the name lists drawn from them.
#include "lua/lua_introspection.h"

#include <algorithm>
#include <exception>

#include "lua/lua_conventions.h"

namespace kx {
namespace {

// Built once, at the first call, by the lambda. A table whose short name is in this list does not
// count as a variable in IsVar.
TStringList& BaseTables() {
  static TStringList names = [] {
    TStringList l;
    for (const char16_t* n : {u"bit32", u"coroutine", u"debug", u"io", u"math", u"os", u"package", u"string",
                              u"table", u"utf8", u"windows"})
      l.Add(n);
    return l;
  }();
  return names;
}

// Deeper tables are described without entries: the walk recurses on the C++ stack, and no
// sensible environment nests this deep (Lua's own limit for nested C calls is the same).
constexpr size_t kMaxDepth = 200;

// The source of names not yet made (DeferBaseTableNames).
std::function<TStringList()>& PendingBaseTables() {
  static std::function<TStringList()> source;
  return source;
}

}  // namespace

const TStringList& BaseTableNames() {
  std::function<TStringList()>& pending = PendingBaseTables();
  if (pending) {
    // The source is moved out and the slot set to null explicitly: a moved-from std::function has
    // an unspecified state, and a call to this function from inside source() must not run it
    // again.
    std::function<TStringList()> source = std::move(pending);
    pending = nullptr;
    try {
      BaseTables() = source();
    } catch (...) {
      pending = std::move(source);  // asked again at the next read
      throw;
    }
  }
  // The reference stays valid, but a later SetBaseTableNames or deferred source replaces what it
  // shows.
  return BaseTables();
}

// The tables whose entries are being read, outermost first: a table met again below itself
// is described without entries, so a cycle ends the descent instead of looping for ever.
struct TLua_ValueInfo::Walk {
  // Only the ancestors of the current table are held. A table reached along two different branches
  // is read each time; only a table inside itself stops the descent.
  std::vector<const void*> open;
};

TLua_ValueInfo::TLua_ValueInfo(std::string_view ATable, std::string_view AName) : FName(AName) {
  // Entries of the globals table get bare names. Example: ("_G", "print") gives "print", and
  // ("string", "format") gives "string.format".
  std::string_view prefix = ATable == "_G" ? std::string_view() : ATable;
  if (prefix.empty())
    FFullName = AName;
  else if (AName.empty())
    FFullName = prefix;
  else
    FFullName = std::string(prefix) + "." + std::string(AName);
}

TLua_ValueInfo::TLua_ValueInfo(std::string_view ATable, std::string_view AName, int32_t ATyp, int32_t ASubTyp)
    : TLua_ValueInfo(ATable, AName) {
  FTyp = ATyp;
  FSubTyp = ASubTyp;
  // A table gets an empty sub-item list, so CollectNames can still visit it.
  if (ATyp == LUA_TTABLE) FSubItems = std::make_unique<TList>();
}

TLua_ValueInfo::TLua_ValueInfo(std::string_view ATable, std::string_view AName, lua_State* L, int Arg)
    : TLua_ValueInfo(ATable, AName) {
  Walk walk;
  Read(L, Arg, walk);
}

void TLua_ValueInfo::Read(lua_State* L, int Arg, Walk& walk) {
  int idx = lua_absindex(L, Arg);
  // An empty name, a name starting with '(' and a missing value leave the type fields at their
  // initial values. ReadTableItems checks this for kUnknown.
  if (FName.empty() || FName.front() == '(' || lua_isnone(L, idx)) return;
  int type = lua_type(L, idx);
  switch (type) {
    case LUA_TBOOLEAN:
      FTyp = FSubTyp = type;
      FValueB = LuaCheckBoolean(L, idx);
      break;
    case LUA_TNUMBER:
      FTyp = type;
      if (lua_isinteger(L, idx)) {
        FSubTyp = kInteger;
        // The value is known to be an integer here, so this check cannot raise.
        FValueI = luaL_checkinteger(L, idx);
      } else {
        FSubTyp = kFloat;
        FValueN = luaL_checknumber(L, idx);
      }
      break;
    case LUA_TSTRING:
      FTyp = FSubTyp = type;
      FValueS = LuaCheckString(L, idx);
      break;
    case LUA_TTABLE: {
      FTyp = FSubTyp = type;
      FSubItems = std::make_unique<TList>();
      // package.loaded holds every library a second time.
      if (FName == "loaded") break;
      const void* self = lua_topointer(L, idx);
      // Past kMaxDepth ancestors, or when the table is already an ancestor, it keeps its empty
      // sub-item list.
      if (walk.open.size() >= kMaxDepth || std::find(walk.open.begin(), walk.open.end(), self) != walk.open.end())
        break;
      walk.open.push_back(self);
      // FFullName becomes the children's prefix, so nested names come out dotted, such as "a.b.c".
      ReadTableItems(FFullName, *FSubItems, L, idx, walk);
      walk.open.pop_back();
      break;
    }
    default:  // nil, light userdata, function, userdata, thread
      FTyp = FSubTyp = type;
      break;
  }
}

void TLua_ValueInfo::Clear(TList& ASubItems) { ASubItems.clear(); }

void TLua_ValueInfo::Delete(TList& ASubItems, int AIndex) {
  // An index out of range is ignored.
  if (AIndex >= 0 && size_t(AIndex) < ASubItems.size()) ASubItems.erase(ASubItems.begin() + AIndex);
}

std::string TLua_ValueInfo::GetTypeName() const {
  static const char* const kNames[] = {"Nil",   "Boolean",  "LightUserData", "Number", "String",
                                       "Table", "Function", "UserData",      "Thread", "NumTags"};
  // The indices follow Lua's type tags, from LUA_TNIL (0) through LUA_TTHREAD (8). LUA_TNONE (-1)
  // and any other value give "".
  return FTyp >= 0 && FTyp < 10 ? kNames[FTyp] : "";
}

std::string TLua_ValueInfo::GetValue(std::string_view StringQuotes) const {
  switch (FTyp) {
    case LUA_TNIL:
      return "nil";
    case LUA_TBOOLEAN:
      return FValueB ? "true" : "false";
    case LUA_TNUMBER:
      return FSubTyp == kInteger ? std::to_string(FValueI) : FormatLuaFloat(FValueN);
    case LUA_TSTRING: {
      // The quotes go on both sides as given; the text between them is not escaped.
      std::string out(StringQuotes);
      out += FValueS;
      out += StringQuotes;
      return out;
    }
    default:
      return "";
  }
}

bool TLua_ValueInfo::IsVar() const { return IsVar(BaseTableNames()); }

// The short name is compared, not the full one, so a nested table named "math" is excluded as
// well. Functions and threads are never variables.
bool TLua_ValueInfo::IsVar(const TStringList& BaseTables) const {
  switch (FTyp) {
    case LUA_TTABLE: {
      std::u16string name = platform::NarrowToWide(FName);
      return std::find(BaseTables.begin(), BaseTables.end(), name) == BaseTables.end();
    }
    case LUA_TSTRING:
      return FName != "_VERSION";
    case LUA_TNIL:
    case LUA_TBOOLEAN:
    case LUA_TLIGHTUSERDATA:
    case LUA_TNUMBER:
    case LUA_TUSERDATA:
      return true;
    default:
      return false;
  }
}

// The walk is pre-order and the root is depth 0. Example: with MinLevel 1 and MaxLevel 1, _G
// itself is skipped and each global is listed, but the globals are not descended into. A negative
// MaxLevel means no limit.
void TLua_ValueInfo::CollectNames(TStringList& out, int depth, int MinLevel, int MaxLevel, bool Vars, bool Funcs,
                                  const TStringList& BaseTables) const {
  if (depth >= MinLevel && ((Vars && IsVar(BaseTables)) || (Funcs && FTyp == LUA_TFUNCTION)))
    out.Add(platform::NarrowToWide(FFullName));
  if (FSubItems && (MaxLevel < 0 || depth < MaxLevel))
    for (const TLua_ValueInfo& item : *FSubItems)
      item.CollectNames(out, depth + 1, MinLevel, MaxLevel, Vars, Funcs, BaseTables);
}

TStringList TLua_ValueInfo::GetNameList(int MinLevel, int MaxLevel, bool Vars, bool Funcs) const {
  return GetNameList(MinLevel, MaxLevel, Vars, Funcs, BaseTableNames());
}

TStringList TLua_ValueInfo::GetNameList(int MinLevel, int MaxLevel, bool Vars, bool Funcs,
                                        const TStringList& BaseTables) const {
  TStringList out;
  // An empty level range gives an empty list.
  if (MaxLevel >= 0 && MaxLevel < MinLevel) return out;
  CollectNames(out, 0, MinLevel, MaxLevel, Vars, Funcs, BaseTables);
  return out;
}

void TLua_ValueInfo::SetBaseTableNames(const TStringList* List) {
  TStringList copy;
  // A null List leaves the names empty.
  if (List)
    for (const std::u16string& name : *List) copy.Add(name);
  // An explicit list overrides a deferred source that was not yet asked.
  PendingBaseTables() = nullptr;
  BaseTables() = std::move(copy);
}

void TLua_ValueInfo::DeferBaseTableNames(std::function<TStringList()> Source) {
  PendingBaseTables() = std::move(Source);
}

// The stack is restored to its height on entry on every path. The result is null when _G is not a
// table.
std::unique_ptr<TLua_ValueInfo> TLua_ValueInfo::ReadGlobals(lua_State* L) {
  int top = lua_gettop(L);
  std::unique_ptr<TLua_ValueInfo> root;
  try {
    // With an empty table prefix, the root is named "_G" and its entries get bare names.
    if (lua_getglobal(L, "_G") == LUA_TTABLE) root = std::make_unique<TLua_ValueInfo>("", "_G", L, -1);
  } catch (const std::exception&) {
    // A failure of the host (memory); a Lua error is left alone, its message lies on the
    // stack top and the catching pcall resets the stack itself.
    lua_settop(L, top);
    throw;
  }
  lua_settop(L, top);
  return root;
}

bool TLua_ValueInfo::ReadTableItems(std::string_view ATable, TList& List, lua_State* L, int Index) {
  Walk walk;
  return ReadTableItems(ATable, List, L, Index, walk);
}

bool TLua_ValueInfo::ReadTableItems(std::string_view ATable, TList& List, lua_State* L, int Index, Walk& walk) {
  int idx = lua_absindex(L, Index);
  // Each lua_next step needs two slots, for the key and the value.
  if (!lua_istable(L, idx) || !lua_checkstack(L, 2)) return false;
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    std::string key = LuaValueToString(L, -2, true);
    // Skipping the "_G" key keeps the globals table from being listed again inside itself.
    if (!key.empty() && key != "_G") {
      TLua_ValueInfo item(ATable, key);
      item.Read(L, -1, walk);
      if (item.FTyp == kUnknown) {
        lua_pop(L, 2);
        // One unreadable item discards the entries already read. Popping key and value keeps the
        // stack as it was on entry.
        Clear(List);
        return false;
      }
      List.push_back(std::move(item));
    }
    // Only the value is popped; lua_next needs the untouched key to find the next entry.
    lua_pop(L, 1);
  }
  return true;
}

}  // namespace kx
