#include "lua/lua_protect.h"

namespace kx {
namespace {

// The state's own allocator, with every request for more memory refused. Frees and shrinks
// go through: the runtime counts on them, and its emergency collection frees memory.
struct RefusingAllocator {
  lua_Alloc alloc;
  void* ud;
};

void* RefuseGrowth(void* ud, void* ptr, size_t osize, size_t nsize) {
  const auto& a = *static_cast<RefusingAllocator*>(ud);
  if (nsize == 0 || (ptr && nsize <= osize)) return a.alloc(a.ud, ptr, osize, nsize);
  return nullptr;
}

// Puts the state's allocator back, also while the memory error unwinds past it.
struct AllocatorRestore {
  lua_State* L;
  const RefusingAllocator& saved;
  ~AllocatorRestore() { lua_setallocf(L, saved.alloc, saved.ud); }
};

}  // namespace

// The C API has no call that raises a memory error, but the runtime raises one for every
// allocation its allocator refuses.
void RaiseLuaMemoryError(lua_State* L) {
  lua_settop(L, 0);  // room for the one value below
  {
    RefusingAllocator saved{};
    saved.alloc = lua_getallocf(L, &saved.ud);
    AllocatorRestore restore{L, saved};
    lua_setallocf(L, RefuseGrowth, &saved);
    lua_newuserdata(L, 1);
  }
  // Not reached while the runtime raises as it does; the same message all the same.
  lua_pushliteral(L, "not enough memory");
  lua_error(L);
  std::terminate();
}

}  // namespace kx
