#include "lua/lua_pool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace kx {

LuaPool::~LuaPool() {
  if (adopted_) {
    // Blocks that came from malloc sit in the free lists beside the chunks' own (every
    // block is free once the state is closed): those outside every chunk go back to malloc.
    std::sort(chunks_.begin(), chunks_.end());
    for (FreeBlock* head : free_) {
      for (FreeBlock* b = head; b;) {
        FreeBlock* next = b->next;
        const char* p = reinterpret_cast<const char*>(b);
        auto after = std::upper_bound(chunks_.begin(), chunks_.end(), p);
        if (after == chunks_.begin() || p >= *(after - 1) + kChunk) std::free(b);
        b = next;
      }
    }
  }
  for (char* chunk : chunks_) std::free(chunk);
}

void* LuaPool::Take(size_t cls) noexcept {
  if (FreeBlock* b = free_[cls]) {
    free_[cls] = b->next;
    return b;
  }
  const size_t size = (cls + 1) * kGrain;
  if (size_t(end_ - next_) < size) {
    char* chunk = static_cast<char*>(std::malloc(kChunk));
    if (!chunk) return nullptr;
    try {
      chunks_.push_back(chunk);
    } catch (const std::bad_alloc&) {
      std::free(chunk);
      return nullptr;
    }
    next_ = chunk;  // the old chunk's rest (less than one block of this class) stays unused
    end_ = chunk + kChunk;
  }
  void* block = next_;
  next_ += size;
  return block;
}

void LuaPool::Give(void* block, size_t cls) noexcept {
  auto* b = static_cast<FreeBlock*>(block);
  b->next = free_[cls];
  free_[cls] = b;
}

void* LuaPool::Allocate(void* ud, void* ptr, size_t osize, size_t nsize) noexcept {
  auto& pool = *static_cast<LuaPool*>(ud);
  if (nsize == 0) {  // free
    if (ptr) {
      if (osize <= kMaxSmall)
        pool.Give(ptr, ClassOf(osize));
      else
        std::free(ptr);
    }
    return nullptr;
  }
  if (!ptr) return nsize <= kMaxSmall ? pool.Take(ClassOf(nsize)) : std::malloc(nsize);  // osize: the kind
  if (osize > kMaxSmall) {
    if (nsize > kMaxSmall) return std::realloc(ptr, nsize);
    // Shrinks into a class: the block stays where it is and counts as one of that class from
    // now on, so this never fails (the runtime relies on that).
    pool.adopted_ = true;
    return ptr;
  }
  const size_t oldClass = ClassOf(osize);
  if (nsize <= kMaxSmall && ClassOf(nsize) <= oldClass) return ptr;  // same class, or a smaller one in a bigger block
  void* moved = nsize <= kMaxSmall ? pool.Take(ClassOf(nsize)) : std::malloc(nsize);
  if (!moved) return nullptr;
  std::memcpy(moved, ptr, osize);
  pool.Give(ptr, oldClass);
  return moved;
}

namespace {

// As the auxiliary library's own: the message, then the runtime aborts.
int Panic(lua_State* L) {
  const char* msg = lua_tostring(L, -1);
  std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", msg ? msg : "?");
  std::fflush(stderr);
  return 0;
}

}  // namespace

lua_State* NewPooledState() {
  std::unique_ptr<LuaPool> pool(new (std::nothrow) LuaPool);
  if (!pool) return nullptr;
  lua_State* L = lua_newstate(LuaPool::Allocate, pool.get());
  if (!L) return nullptr;
  pool.release();
  lua_atpanic(L, Panic);
  return L;
}

void ClosePooledState(lua_State* L) {
  void* pool = nullptr;
  lua_getallocf(L, &pool);
  lua_close(L);
  delete static_cast<LuaPool*>(pool);
}

}  // namespace kx
