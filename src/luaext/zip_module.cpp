#include "luaext/zip_module.h"

#include <algorithm>
#include <memory>

#include "lua/lua_conventions.h"
#include "lua/lua_protect.h"
#include "luaext/file_predicates.h"
#include "platform/file_system.h"
#include "platform/utf8.h"
#include "text/string_list.h"

namespace kx {

bool TLuaZipFile::Open(const std::string& AFileName, bool AReadOnly) {
  Close();
  if (AFileName.empty() || AFileName.find('\0') != std::string::npos) return false;
  const std::u16string file = platform::NarrowToWide(AFileName);
  try {
    if (!IsExistingFile(file)) {
      if (AReadOnly) return false;
      fArchive.Open(file, TZipArchive::Mode::Write);
    } else {
      fArchive.Open(file, AReadOnly || IsFileReadOnly(file) ? TZipArchive::Mode::Read : TZipArchive::Mode::ReadWrite);
    }
  } catch (const EZipError&) {
    return false;
  }
  fZipFileName = AFileName;
  fIsOpen = true;
  return true;
}

bool TLuaZipFile::Close() {
  bool written = true;
  try {
    fArchive.Close();
  } catch (const EZipError&) {
    written = false;
  }
  fZipFileName.clear();
  fIsOpen = false;
  return written;
}

namespace {

constexpr const char* kObjectMeta = "brixlib.zip";
constexpr const char* kModuleMeta = "brixlib.module.zip";
constexpr const char* kNotOpen = "no zip file open";

// Entry names and comments: narrow text in scripts, UTF-8 in the archive.
std::string ToArchive(std::string_view narrow) { return platform::ToUtf8(platform::NarrowToWide(narrow)); }
// An entry name a script gives: the system's folder separator in it ("\\" on Windows) means
// "/", the only one the format knows. Replaced in the wide text, where no code page's
// character can hold it as a second byte.
std::string EntryNameToArchive(std::string_view narrow) {
  std::u16string wide = platform::NarrowToWide(narrow);
  std::replace(wide.begin(), wide.end(), platform::NativePathStyle().separator, u'/');
  return platform::ToUtf8(wide);
}
std::string FromArchive(std::string_view utf8) { return platform::WideToNarrow(platform::FromUtf8(utf8)); }

TLuaZipFile*& Slot(lua_State* L) {
  return *static_cast<TLuaZipFile**>(luaL_checkudata(L, 1, kObjectMeta));
}

// The archive of the object at argument 1. An object whose archive was released by calling
// its __gc raises an argument error: there is nothing left to answer for.
TLuaZipFile& CheckZipFile(lua_State* L) {
  TLuaZipFile* z = Slot(L);
  if (!z) luaL_argerror(L, 1, "zip object released");
  return *z;
}

// The 0-based index of the 1-based `position` (argument 2), range-checked before anything
// is computed from it: math.mininteger is out of range, not an overflow.
size_t CheckPosition(lua_State* L, lua_Integer position, TZipArchive& a) {
  luaL_argcheck(L, position >= 1 && lua_Unsigned(position) <= a.FileCount(), 2, "index out of range");
  return size_t(position - 1);
}

// The entry argument (2) of fileinfo and the comment functions: an integer is a 1-based
// index, anything else a name, looked up exactly.
size_t CheckEntryIndex(lua_State* L, TZipArchive& a) {
  if (lua_isinteger(L, 2)) return CheckPosition(L, lua_tointeger(L, 2), a);
  const auto found = a.IndexOf(EntryNameToArchive(LuaCheckString(L, 2)));
  luaL_argcheck(L, found.has_value(), 2, "index out of range");
  return *found;
}

int zip_create(lua_State* L) {
  LuaClearStack(L);
  auto slot = static_cast<TLuaZipFile**>(lua_newuserdata(L, sizeof(TLuaZipFile*)));
  *slot = nullptr;
  luaL_getmetatable(L, kObjectMeta);
  lua_setmetatable(L, -2);
  *slot = std::make_unique<TLuaZipFile>().release();  // owned by the userdata; freed by __gc
  return 1;
}

int zip_gc(lua_State* L) {
  TLuaZipFile*& slot = Slot(L);
  std::unique_ptr<TLuaZipFile> z(slot);
  slot = nullptr;
  if (z) z->Close();
  LuaClearStack(L);
  return 0;
}

// Present in both metatables: getmetatable answers this function, setmetatable fails, and
// assigning a field the table lacks changes nothing.
int zip_ignore(lua_State* L) {
  LuaClearStack(L);
  return LuaReturnNil(L);
}

int zip_tostring(lua_State* L) {
  TLuaZipFile& z = CheckZipFile(L);
  LuaClearStack(L);
  lua_pushliteral(L, "zip");
  LuaPushText(L, z.ZipFileName());
  lua_pushboolean(L, z.IsOpen());
  return 3;
}

int zip_open(lua_State* L) {
  TLuaZipFile& z = CheckZipFile(L);
  const std::string name = LuaCheckString(L, 2);
  const bool readOnly = LuaOptBoolean(L, 3, false);
  LuaClearStack(L);
  if (name.empty()) return LuaReturnError(L, "no filename given");
  if (z.Open(name, readOnly)) return LuaReturnBoolean(L, true);
  return LuaReturnError(L, "cannot create or open zip file \"" + name + "\"");
}

// No results; nil and a message when the archive could not be written, which would
// otherwise lose every change silently.
int zip_close(lua_State* L) {
  TLuaZipFile& z = CheckZipFile(L);
  LuaClearStack(L);
  return z.Close() ? 0 : LuaReturnError(L, "cannot write zip file");
}

int zip_add(lua_State* L) {
  TLuaZipFile& z = CheckZipFile(L);
  if (!z.IsOpen()) return LuaReturnError(L, kNotOpen);
  const std::string file = LuaCheckString(L, 2);
  const std::string entry = LuaOptString(L, 3, "");
  const bool stored = LuaOptBoolean(L, 4, false);
  LuaClearStack(L);
  try {
    z.Archive().Add(platform::NarrowToWide(file), EntryNameToArchive(entry), stored ? 0 : 8);
  } catch (const EZipError&) {
    return LuaReturnError(L, "cannot add file");
  }
  return LuaReturnBoolean(L, true);
}

int zip_extract(lua_State* L) {
  TLuaZipFile& z = CheckZipFile(L);
  if (!z.IsOpen()) return LuaReturnError(L, kNotOpen);
  std::optional<size_t> index;
  std::string name;
  if (lua_isinteger(L, 2)) {
    index = CheckPosition(L, lua_tointeger(L, 2), z.Archive());
  } else {
    name = LuaCheckString(L, 2);
  }
  const std::string path = LuaOptString(L, 3, "");
  const bool subdirs = LuaOptBoolean(L, 4, true);
  LuaClearStack(L);
  try {
    if (!index) index = z.Archive().IndexOf(EntryNameToArchive(name));
    if (!index) return LuaReturnError(L, "cannot extract file");
    z.Archive().Extract(*index, platform::NarrowToWide(path), subdirs);
  } catch (const EZipError&) {
    return LuaReturnError(L, "cannot extract file");
  }
  return LuaReturnBoolean(L, true);
}

int zip_extractall(lua_State* L) {
  TLuaZipFile& z = CheckZipFile(L);
  if (!z.IsOpen()) return LuaReturnError(L, kNotOpen);
  const std::string path = LuaOptString(L, 2, "");
  LuaClearStack(L);
  try {
    z.Archive().ExtractAll(platform::NarrowToWide(path));
  } catch (const EZipError&) {
    return LuaReturnError(L, "cannot extract files");
  }
  return LuaReturnBoolean(L, true);
}

int zip_filecount(lua_State* L) {
  TLuaZipFile& z = CheckZipFile(L);
  LuaClearStack(L);
  if (!z.IsOpen()) return LuaReturnError(L, kNotOpen);
  return LuaReturnInteger(L, int64_t(z.Archive().FileCount()));
}

int zip_fileinfo(lua_State* L) {
  TLuaZipFile& z = CheckZipFile(L);
  if (!z.IsOpen()) return LuaReturnError(L, kNotOpen);
  const size_t index = CheckEntryIndex(L, z.Archive());
  LuaClearStack(L);
  const ZipCentralEntry h = z.Archive().Header(index);
  lua_createtable(L, 0, 8);
  LuaSetTableInteger(L, "MadeByVersion", h.madeBy);
  LuaSetTableInteger(L, "RequiredVersion", h.needed);
  LuaSetTableInteger(L, "Flag", h.flags);
  LuaSetTableInteger(L, "CompressionMethod", h.method);
  LuaSetTableInteger(L, "ModifiedDateTime", h.dosDateTime);
  LuaSetTableInteger(L, "CRC32", h.crc);
  LuaSetTableInteger(L, "CompressedSize", h.compressedSize);
  LuaSetTableInteger(L, "UncompressedSize", h.uncompressedSize);
  return 1;
}

int zip_filename(lua_State* L) {
  TLuaZipFile& z = CheckZipFile(L);
  if (!z.IsOpen()) return LuaReturnError(L, kNotOpen);
  const size_t i = CheckPosition(L, luaL_checkinteger(L, 2), z.Archive());
  LuaClearStack(L);
  return LuaReturnString(L, FromArchive(z.Archive().FileName(i)));
}

int zip_filenames(lua_State* L) {
  TLuaZipFile& z = CheckZipFile(L);
  LuaClearStack(L);
  if (!z.IsOpen()) return LuaReturnError(L, kNotOpen);
  const std::vector<std::string> names = z.Archive().FileNames();
  lua_createtable(L, int(names.size()), 0);
  for (size_t i = 0; i < names.size(); ++i) {
    LuaPushText(L, FromArchive(names[i]));
    lua_rawseti(L, -2, lua_Integer(i + 1));
  }
  return 1;
}

int zip_indexof(lua_State* L) {
  TLuaZipFile& z = CheckZipFile(L);
  if (!z.IsOpen()) return LuaReturnError(L, kNotOpen);
  const std::string name = LuaCheckString(L, 2);
  LuaClearStack(L);
  const auto found = z.Archive().IndexOf(EntryNameToArchive(name));
  return LuaReturnInteger(L, found ? int64_t(*found) + 1 : 0);
}

int zip_getcomment(lua_State* L) {
  TLuaZipFile& z = CheckZipFile(L);
  LuaClearStack(L);
  if (!z.IsOpen()) return LuaReturnError(L, kNotOpen);
  return LuaReturnString(L, FromArchive(z.Archive().Comment()));
}

// No results either way: a read-only archive keeps its comment.
int zip_setcomment(lua_State* L) {
  TLuaZipFile& z = CheckZipFile(L);
  if (!z.IsOpen()) return LuaReturnError(L, kNotOpen);
  const std::string text = LuaOptString(L, 2, "");
  LuaClearStack(L);
  try {
    z.Archive().SetComment(ToArchive(text));
  } catch (const EZipError&) {
  }
  return 0;
}

int zip_getfilecomment(lua_State* L) {
  TLuaZipFile& z = CheckZipFile(L);
  if (!z.IsOpen()) return LuaReturnError(L, kNotOpen);
  const size_t index = CheckEntryIndex(L, z.Archive());
  LuaClearStack(L);
  return LuaReturnString(L, FromArchive(z.Archive().FileComment(index)));
}

int zip_setfilecomment(lua_State* L) {
  TLuaZipFile& z = CheckZipFile(L);
  if (!z.IsOpen()) return LuaReturnError(L, kNotOpen);
  const size_t index = CheckEntryIndex(L, z.Archive());
  const std::string text = LuaOptString(L, 3, "");
  LuaClearStack(L);
  try {
    z.Archive().SetFileComment(index, ToArchive(text));
  } catch (const EZipError&) {
  }
  return 0;
}

// Installed through kProtectedTable: each function runs whole under the protection wrapper.
constexpr luaL_Reg kObjectEntries[] = {
    {"__gc", zip_gc},
    {"__len", zip_filecount},
    {"__metatable", zip_ignore},
    {"__newindex", zip_ignore},
    {"__tostring", zip_tostring},
    {"open", zip_open},
    {"close", zip_close},
    {"add", zip_add},
    {"extract", zip_extract},
    {"extractall", zip_extractall},
    {"filecount", zip_filecount},
    {"fileinfo", zip_fileinfo},
    {"filename", zip_filename},
    {"filenames", zip_filenames},
    {"indexof", zip_indexof},
    {"getcomment", zip_getcomment},
    {"setcomment", zip_setcomment},
    {"getfilecomment", zip_getfilecomment},
    {"setfilecomment", zip_setfilecomment},
    {nullptr, nullptr},
};
const luaL_Reg* const kObjectFunctions = kProtectedTable<kObjectEntries>.data();

// The module table has no __index: scripts make objects by calling `zip()`.
// Installed through kProtectedTable: each function runs whole under the protection wrapper.
constexpr luaL_Reg kModuleEntries[] = {
    {"__call", zip_create},
    {"__metatable", zip_ignore},
    {"__newindex", zip_ignore},
    {"create", zip_create},
    {nullptr, nullptr},
};
const luaL_Reg* const kModuleFunctions = kProtectedTable<kModuleEntries>.data();

}  // namespace

void RegisterZipModule(lua_State* L) {
  luaL_newmetatable(L, kObjectMeta);
  lua_pushliteral(L, "__index");
  lua_pushvalue(L, -2);
  lua_settable(L, -3);
  luaL_setfuncs(L, kObjectFunctions, 0);
  lua_pop(L, 1);
  if (!LuaGetGlobalTable(L, "zip")) return;
  luaL_newmetatable(L, kModuleMeta);
  luaL_setfuncs(L, kModuleFunctions, 0);
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
}

}  // namespace kx
