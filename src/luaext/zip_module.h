// The zip module of the script library: `zip()` gives an archive object with the methods of
// the metatable "brixlib.zip".
#pragma once

#include "lua/lua_api.h"

#include <string>

#include "luaext/zip_archive.h"

namespace kx {

// One archive, open or closed, as a script object holds it: the archive with the name the
// script opened it by.
class TLuaZipFile {
 public:
  // Closes the current archive first (writing it when opened for writing). A missing file is
  // created unless `AReadOnly`; an existing one opens read-only when asked or when it cannot
  // be written. False, closed, on any failure (a name holding a zero byte included).
  bool Open(const std::string& AFileName, bool AReadOnly);
  // False when an archive opened for writing could not be written (it is closed anyway).
  bool Close();

  const std::string& ZipFileName() const { return fZipFileName; }
  bool IsOpen() const { return fIsOpen; }
  TZipArchive& Archive() { return fArchive; }

 private:
  TZipArchive fArchive;
  std::string fZipFileName;  // narrow text, as the script gave it
  bool fIsOpen = false;
};

// The metatables "brixlib.zip" and "brixlib.module.zip", and the global `zip`.
void RegisterZipModule(lua_State* L);

}  // namespace kx
