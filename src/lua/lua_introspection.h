// Snapshots of Lua values: a TLua_ValueInfo for _G describes the whole global environment,
// and lists of full names ("string.format") are drawn from it by depth and kind.
#pragma once

#include "lua/lua_api.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/string_list.h"

namespace kx {

// Names of tables that are not counted as variables (the libraries of a fresh state).
// Starts with the standard library tables; SetBaseTableNames replaces them. Names set by
// DeferBaseTableNames are made here when first read (their source's exceptions pass).
const TStringList& BaseTableNames();

class TLua_ValueInfo {
 public:
  using TList = std::vector<TLua_ValueInfo>;

  // Type codes beyond Lua's own: -1 while not determined; the number variants of FSubTyp.
  static constexpr int32_t kUnknown = -1;
  static constexpr int32_t kFloat = 3;     // LUA_TNUMBER | (0 << 4)
  static constexpr int32_t kInteger = 19;  // LUA_TNUMBER | (1 << 4)

  // An empty description of the entry AName of the table ATable ("_G" or "" for globals).
  TLua_ValueInfo(std::string_view ATable, std::string_view AName);
  // As above with a type; a table gets an empty entry list.
  TLua_ValueInfo(std::string_view ATable, std::string_view AName, int32_t ATyp, int32_t ASubTyp);
  // Describes the value at Arg, a table with all its entries (Lua's stack is left as it is).
  // Nothing is read when AName is empty or begins with "(" or there is no value at Arg.
  TLua_ValueInfo(std::string_view ATable, std::string_view AName, lua_State* L, int Arg);

  static void Clear(TList& ASubItems);
  // Removes item AIndex when it exists.
  static void Delete(TList& ASubItems, int AIndex);

  // "Nil", "Boolean", … "NumTags" for the type codes 0..9, else empty.
  std::string GetTypeName() const;
  // nil, true/false, the number, the string between StringQuotes; empty for other types.
  std::string GetValue(std::string_view StringQuotes) const;
  // Scalars and tables outside BaseTableNames count, functions and threads do not.
  bool IsVar() const;
  // Full names of the items at depth MinLevel..MaxLevel (0 = this one; MaxLevel < 0: no
  // limit) that are variables (Vars) or functions (Funcs), depth first in list order.
  TStringList GetNameList(int MinLevel, int MaxLevel, bool Vars, bool Funcs) const;
  // The same with BaseTables in place of BaseTableNames.
  TStringList GetNameList(int MinLevel, int MaxLevel, bool Vars, bool Funcs, const TStringList& BaseTables) const;

  // Replaces BaseTableNames by the names of List (none: empties it).
  static void SetBaseTableNames(const TStringList* List);
  // BaseTableNames becomes the list Source gives, asked for only when BaseTableNames is first
  // read; a SetBaseTableNames before that replaces it unasked.
  static void DeferBaseTableNames(std::function<TStringList()> Source);
  // Snapshot of the global table; null when _G is no table.
  static std::unique_ptr<TLua_ValueInfo> ReadGlobals(lua_State* L);
  // Appends the entries of the table at Index to List, skipping the keys "_G" and those with
  // an empty text. False when Index holds no table or the stack cannot grow, and false with
  // List emptied when a key's text begins with "(".
  static bool ReadTableItems(std::string_view ATable, TList& List, lua_State* L, int Index);

  int32_t FTyp = kUnknown;
  int32_t FSubTyp = kUnknown;
  std::string FName;
  std::string FFullName;
  bool FValueB = false;
  int64_t FValueI = 0;
  double FValueN = 0;
  std::string FValueS;
  std::unique_ptr<TList> FSubItems;  // tables only

 private:
  struct Walk;
  void Read(lua_State* L, int Arg, Walk& walk);
  static bool ReadTableItems(std::string_view ATable, TList& List, lua_State* L, int Index, Walk& walk);
  bool IsVar(const TStringList& BaseTables) const;
  void CollectNames(TStringList& out, int depth, int MinLevel, int MaxLevel, bool Vars, bool Funcs,
                    const TStringList& BaseTables) const;
};

}  // namespace kx
