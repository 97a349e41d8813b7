// The pooled allocator of the host's states: contents survive every move between classes and
// malloc, a shrink into a class never moves or fails, and the pool gives back every block it
// got from malloc (the sanitizer run sees a leak or a double free).
#include "lua/lua_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "lua/lua_api.h"
#include "lua/lua_runtime.h"

namespace kx {
namespace {

// Fills a block with a pattern of its own, and checks the first `size` bytes of it.
void Fill(void* p, size_t size, unsigned char seed) {
  for (size_t i = 0; i < size; ++i) static_cast<unsigned char*>(p)[i] = static_cast<unsigned char>(seed + i);
}
bool Holds(const void* p, size_t size, unsigned char seed) {
  for (size_t i = 0; i < size; ++i)
    if (static_cast<const unsigned char*>(p)[i] != static_cast<unsigned char>(seed + i)) return false;
  return true;
}

TEST(LuaPool, ResizesKeepContentsAndCloseGivesEverythingBack) {
  // Each case: a block made with the first size, resized through the others, then freed.
  const std::vector<std::vector<size_t>> cases = {
      {1, 16, 17, 256},          // up through the classes
      {200, 40, 8},              // down within the pool: stays in place
      {24, 4000, 100000, 300},   // into malloc, grown there, back into a class
      {5000, 100, 250, 9000},    // a malloc block shrunk into a class, then moved out again
      {257, 256, 1},             // the border
  };
  {
    LuaPool pool;
    unsigned char seed = 1;
    for (const std::vector<size_t>& sizes : cases) {
      void* p = LuaPool::Allocate(&pool, nullptr, LUA_TSTRING, sizes[0]);
      ASSERT_NE(p, nullptr);
      Fill(p, sizes[0], seed);
      for (size_t i = 1; i < sizes.size(); ++i) {
        const size_t kept = std::min(sizes[i - 1], sizes[i]);
        void* q = LuaPool::Allocate(&pool, p, sizes[i - 1], sizes[i]);
        ASSERT_NE(q, nullptr);
        if (sizes[i] < sizes[i - 1] && sizes[i] <= LuaPool::kMaxSmall) {
          EXPECT_EQ(q, p) << "a shrink into a class moved the block";
        }
        EXPECT_TRUE(Holds(q, kept, seed)) << sizes[i - 1] << " -> " << sizes[i];
        Fill(q, sizes[i], seed);
        p = q;
      }
      EXPECT_EQ(LuaPool::Allocate(&pool, p, sizes.back(), 0), nullptr);
      ++seed;
    }
    // Freed blocks are handed out again, the adopted malloc blocks among them. Everything is
    // given back before the pool goes, as closing a state does.
    std::vector<std::pair<void*, size_t>> taken;
    for (int i = 0; i < 100; ++i) {
      const size_t size = 1 + (i * 37) % 256;
      void* p = LuaPool::Allocate(&pool, nullptr, LUA_TTABLE, size);
      ASSERT_NE(p, nullptr);
      Fill(p, size, 7);
      taken.emplace_back(p, size);
    }
    for (auto [p, size] : taken) LuaPool::Allocate(&pool, p, size, 0);
  }
}

TEST(LuaPool, PooledStateRunsAndCloses) {
  if (!LuaLibraryLoaded()) LoadLuaLibrary();  // a runtime loaded at run time comes first
  lua_State* L = NewPooledState();
  ASSERT_NE(L, nullptr);
  luaL_openlibs(L);
  const char* code =
      "local t = {} for i = 1, 20000 do t[i] = ('x'):rep(i % 300) end "
      "for i = 1, 20000 do t[i] = nil end collectgarbage() "
      "local closed = false setmetatable({}, {__gc = function() closed = true end}) collectgarbage() "
      "return #table.concat({'a', 'b'}) + (closed and 1 or 0)";
  ASSERT_EQ(luaL_dostring(L, code), LUA_OK) << lua_tostring(L, -1);
  EXPECT_EQ(lua_tointeger(L, -1), 3);
  ClosePooledState(L);
}

}  // namespace
}  // namespace kx
