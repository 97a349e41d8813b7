// The runtime as a DLL image in the executable's RCDATA resource "LUALIB", mapped from memory
// by the platform's module loader; its entry points are its exports.
#include "lua/lua_image.h"

#include "platform/module_loader.h"

namespace kx {
namespace {

// Ready before any static initialiser may open a state; destroyed at exit, after every state
// is closed: the runtime is freed at shutdown.
constinit platform::MemoryModule runtime;

}  // namespace

void OpenLuaImage(std::optional<std::span<const std::byte>> resource) {
  CloseLuaImage();
  if (!resource) throw ELuaLibraryNotFound();
  if (runtime.Load(*resource)) throw ELuaLibraryLoadError();  // the loader keeps its own copy
}

void OpenLuaImage() { OpenLuaImage(platform::ExecutableResource(u"LUALIB")); }

void CloseLuaImage() { runtime.Free(); }

LuaProc LuaImageEntry(std::string_view name) {
  for (std::string_view n : kLuaEntryNames)
    if (n == name) return reinterpret_cast<LuaProc>(runtime.Symbol(name));
  return nullptr;
}

}  // namespace kx
