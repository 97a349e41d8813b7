// The Lua runtime of the process: its entry-point table and whether it is loaded. Host code
// calls the runtime only through the names of this table (and the header macros built on
// them); a test holds every object file of the script libraries to that.
#pragma once

#include <functional>
#include <span>
#include <stdexcept>
#include <string_view>

namespace kx {

using LuaProc = void (*)();

struct LuaEntryPoint {
  std::string_view name;
  LuaProc address;  // null until resolved
};

// The 138 entry points in resolving order: 91 of the core, 11 library openers, 36 of the
// auxiliary library. Addresses are valid only while LuaLibraryLoaded().
std::span<const LuaEntryPoint> LuaEntryPoints();

// The address of an entry point in the runtime linked into this program; null for other names.
LuaProc LinkedLuaEntry(std::string_view name);

// Frees a runtime loaded earlier, then loads it and resolves its entry points.
void LoadLuaLibrary();
// Resolves every entry point through `lookup` (null: not exported). At the first name missing
// it throws ELuaLibraryMethodNotFound and leaves the runtime not loaded.
void InitLuaLibrary(const std::function<LuaProc(std::string_view name)>& lookup);
void FreeLuaLibrary();
bool LuaLibraryLoaded();

class ELuaLibraryNotFound : public std::runtime_error {
 public:
  ELuaLibraryNotFound();
};

class ELuaLibraryLoadError : public std::runtime_error {
 public:
  ELuaLibraryLoadError();
};

class ELuaLibraryMethodNotFound : public std::runtime_error {
 public:
  explicit ELuaLibraryMethodNotFound(std::string_view name);
};

}  // namespace kx
