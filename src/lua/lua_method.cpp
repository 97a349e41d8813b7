/*
 * Supplies an empty default method table and finds a method by name, searching parent tables in
 * turn.
 */
#include "lua/lua_method.h"

namespace kx {

const LuaMethodTable& LuaObject::PublishedMethods() const {
  static const LuaMethodTable none;
  return none;
}

const LuaMethod* FindMethod(const LuaMethodTable& table, std::string_view name) {
  // The first match wins, so a class's entry hides a same-named base entry.
  for (const LuaMethodTable* t = &table; t; t = t->parent)
    for (const LuaMethod& m : t->methods)
      if (m.name == name) return &m;
  return nullptr;
}

}  // namespace kx
