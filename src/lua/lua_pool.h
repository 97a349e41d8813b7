// The memory of the host's Lua states: small blocks (strings, closures, table parts) come from
// free lists by size class, carved out of larger chunks, so the many short-lived values a
// script makes per call cost a list push and pop instead of a trip through malloc and free.
// Larger blocks go to malloc. Chunks are given back when the state is closed.
#pragma once

#include "lua/lua_api.h"

#include <cstddef>
#include <vector>

namespace kx {

class LuaPool {
 public:
  static constexpr size_t kGrain = 16;      // class sizes are multiples of this (malloc's alignment)
  static constexpr size_t kMaxSmall = 256;  // larger blocks are malloc's
  static constexpr size_t kChunk = 32 * 1024;

  LuaPool() = default;
  LuaPool(const LuaPool&) = delete;
  LuaPool& operator=(const LuaPool&) = delete;
  // Every block must have been given back (lua_close does so).
  ~LuaPool();

  // The state's allocator (lua_Alloc) with a LuaPool as its user data. A block never
  // fails to shrink: one that shrinks keeps its place (within a chunk or malloc's).
  static void* Allocate(void* ud, void* ptr, size_t osize, size_t nsize) noexcept;

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  static size_t ClassOf(size_t size) { return (size - 1) / kGrain; }
  void* Take(size_t cls) noexcept;
  void Give(void* block, size_t cls) noexcept;

  FreeBlock* free_[kMaxSmall / kGrain] = {};
  char* next_ = nullptr;  // the unused rest of the newest chunk
  char* end_ = nullptr;
  std::vector<char*> chunks_;
  bool adopted_ = false;  // a malloc block shrank into a class: its free list holds it then
};

// A new state as luaL_newstate makes it (same panic handler), its memory from a pool of its
// own; null when there is no memory for it.
lua_State* NewPooledState();
// Closes a state made by NewPooledState, its pool with it.
void ClosePooledState(lua_State* L);

}  // namespace kx
