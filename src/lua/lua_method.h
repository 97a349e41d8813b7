// Methods of host objects that scripts can call. A class publishes a table of them by name;
// a registration looks a name up and binds the method found to one object.
#pragma once

#include "lua/lua_api.h"
#include "lua/lua_protect.h"

#include <span>
#include <string_view>
#include <type_traits>

namespace kx {

class LuaObject;

struct LuaMethod {
  std::string_view name;
  int (*method)(LuaObject& self, lua_State* L) = nullptr;  // member function: needs an object
  lua_CFunction classFunction = nullptr;                    // class level: needs none
};

// One class's published methods; `parent` is its base class's table (searched after it).
struct LuaMethodTable {
  const LuaMethodTable* parent = nullptr;
  std::span<const LuaMethod> methods;
};

// A host object whose published methods scripts can call.
class LuaObject {
 public:
  virtual ~LuaObject() = default;
  virtual const LuaMethodTable& PublishedMethods() const;
};

// The method called `name` in `table` or the tables of its base classes; null when absent.
const LuaMethod* FindMethod(const LuaMethodTable& table, std::string_view name);

namespace detail {
template <class M>
struct MethodClass;
template <class C>
struct MethodClass<int (C::*)(lua_State*)> {
  using type = C;
};
}  // namespace detail

// A table entry for a member function int C::f(lua_State*) or a function int f(lua_State*);
// a class-level function is published under the protection wrapper (members get it when called).
template <auto F>
constexpr LuaMethod Published(std::string_view name) {
  if constexpr (std::is_member_function_pointer_v<decltype(F)>) {
    using C = typename detail::MethodClass<decltype(F)>::type;
    static_assert(std::is_base_of_v<LuaObject, C>, "published methods belong to a LuaObject");
    return {name, [](LuaObject& self, lua_State* L) { return (static_cast<C&>(self).*F)(L); }, nullptr};
  } else {
    return {name, nullptr, &Protected<F>};
  }
}

}  // namespace kx
