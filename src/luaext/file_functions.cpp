/*
 * Implements the os.path Lua functions that change the file system or list folders. Each function
 * reads its arguments, clears the stack, converts the narrow Lua strings to wide paths and calls
 * the platform or listing code. Success returns true, and failure goes through Fail, which puts
 * the path as the script gave it in front of a fixed message. The table at the end names each
 * function, and kProtectedTable wraps the functions for installation.
 */
#include "luaext/file_functions.h"

#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "lua/lua_conventions.h"
#include "lua/lua_protect.h"
#include "lua/script_time.h"
#include "luaext/directory_listing.h"
#include "luaext/file_predicates.h"
#include "platform/file_operations.h"
#include "platform/file_system.h"

namespace kx {
namespace {

// A folder, or a link to one: the link goes itself (as Windows' folder removal takes folder
// links), never its target or what that holds.
std::error_code RemoveFolder(const std::u16string& path) {
  const uint32_t attr = platform::GetAttributes(path);
  // A link whose attributes can be read is removed as a file, so the link goes and its target
  // stays. Anything else, including unreadable attributes, goes to RemoveDirectory, which reports
  // its own error.
  if (attr != platform::kInvalidAttributes && (attr & platform::kAttrReparsePoint)) return platform::RemoveFile(path);
  return platform::RemoveDirectory(path);
}

// nil and the path as the script gave it, followed by `text`.
int Fail(lua_State* L, const std::string& path, std::string_view text) {
  // Path tmp with text ": No such directory" gives "tmp: No such directory".
  return LuaReturnError(L, path + std::string(text));
}

int path_chdir(lua_State* L) {
  const std::string dir = LuaCheckString(L, 1);
  // The arguments are already copied into std::string, so clearing the stack loses nothing, and
  // results are pushed onto an empty stack.
  LuaClearStack(L);
  const std::u16string wide = platform::NarrowToWide(dir);
  // A Lua string may hold zero bytes; a path with one is reported as missing rather than handed to
  // the platform cut short.
  if (HoldsZeroChar(wide) || !platform::DirectoryExists(wide)) return Fail(L, dir, ": No such directory");
  // These platform calls return an error code that tests true on failure.
  if (platform::SetCurrentDirectory(wide)) return Fail(L, dir, ": Cannot set directory");
  return LuaReturnBoolean(L, true);
}

int path_copy(lua_State* L) {
  const std::string source = LuaCheckString(L, 1);
  const std::string target = LuaCheckString(L, 2);
  const bool failIfExists = LuaOptBoolean(L, 3, false);
  LuaClearStack(L);
  const std::u16string from = platform::NarrowToWide(source), to = platform::NarrowToWide(target);
  if (HoldsZeroChar(from) || !platform::FileExists(from)) return Fail(L, source, ": No such file or directory");
  if (HoldsZeroChar(to) || platform::CopyFile(from, to, failIfExists)) return Fail(L, source, ": Cannot copy file");
  return LuaReturnBoolean(L, true);
}

int path_currentdir(lua_State* L) {
  return LuaReturnString(L, platform::CurrentDirectory());
}

int path_mkdir(lua_State* L) {
  const std::string dir = LuaCheckString(L, 1);
  LuaClearStack(L);
  const std::u16string wide = platform::NarrowToWide(dir);
  // ForceDirectory creates missing parents too, and a folder that already exists counts as
  // success.
  if (HoldsZeroChar(wide) || !ForceDirectory(wide)) return Fail(L, dir, ": Cannot create directory");
  return LuaReturnBoolean(L, true);
}

int path_move(lua_State* L) {
  const std::string source = LuaCheckString(L, 1);
  const std::string target = LuaCheckString(L, 2);
  LuaClearStack(L);
  const std::u16string from = platform::NarrowToWide(source), to = platform::NarrowToWide(target);
  if (HoldsZeroChar(from) || !platform::FileExists(from)) return Fail(L, source, ": No such file or directory");
  if (HoldsZeroChar(to) || platform::MoveFile(from, to)) return Fail(L, source, ": Cannot move file");
  return LuaReturnBoolean(L, true);
}

int path_remove(lua_State* L) {
  const std::string path = LuaCheckString(L, 1);
  LuaClearStack(L);
  const std::u16string wide = platform::NarrowToWide(path);
  const bool named = !HoldsZeroChar(wide);
  // Files are tried before folders. A path with a zero character, or one that is neither a file
  // nor a folder, gets the not-found message.
  if (named && platform::FileExists(wide)) {
    if (platform::RemoveFile(wide)) return Fail(L, path, ": Cannot remove file");
  } else if (named && platform::DirectoryExists(wide)) {
    if (RemoveFolder(wide)) return Fail(L, path, ": Cannot remove directory");
  } else {
    return Fail(L, path, ": No such file or directory");
  }
  return LuaReturnBoolean(L, true);
}

int path_rename(lua_State* L) {
  const std::string oldPath = LuaCheckString(L, 1);
  const std::string newPath = LuaCheckString(L, 2);
  LuaClearStack(L);
  const std::u16string from = platform::NarrowToWide(oldPath), to = platform::NarrowToWide(newPath);
  // Both ends go through ExistsForRename, which also answers false for a zero character. An
  // existing target is refused rather than replaced.
  if (!ExistsForRename(from)) return Fail(L, oldPath, ": No such file or directory");
  if (ExistsForRename(to)) return Fail(L, newPath, ": File or directory already exist");
  if (HoldsZeroChar(to) || platform::MoveFile(from, to)) return Fail(L, oldPath, ": Cannot rename file or directory");
  return LuaReturnBoolean(L, true);
}

int path_rmdir(lua_State* L) {
  const std::string dir = LuaCheckString(L, 1);
  LuaClearStack(L);
  const std::u16string wide = platform::NarrowToWide(dir);
  // Only the directory attribute is tested; the folder is not opened.
  if (!HasDirectoryAttribute(wide)) return Fail(L, dir, ": No such directory");
  if (RemoveFolder(wide)) return Fail(L, dir, ": Cannot remove directory");
  return LuaReturnBoolean(L, true);
}

struct ListArgs {
  std::u16string mask;
  bool recursive, hidden, files, dirs;
};

ListArgs ReadListArgs(lua_State* L) {
  ListArgs a;
  a.mask = platform::NarrowToWide(LuaCheckString(L, 1));
  a.recursive = LuaOptBoolean(L, 2, false);
  a.hidden = LuaOptBoolean(L, 3, false);
  a.files = LuaOptBoolean(L, 4, true);
  // Defaults: not recursive, no hidden or system entries, files listed, folders not.
  a.dirs = LuaOptBoolean(L, 5, false);
  LuaClearStack(L);
  return a;
}

int path_list(lua_State* L) {
  const ListArgs a = ReadListArgs(L);
  return LuaReturnStringList(L, ListDirectory(a.mask, a.recursive, a.hidden, a.files, a.dirs));
}

int path_listinfo(lua_State* L) {
  const ListArgs a = ReadListArgs(L);
  const std::unique_ptr<TFileEntryList> list = ListDirectoryEntries(a.mask, a.recursive, a.hidden, a.files, a.dirs);
  // ListDirectoryEntries always returns a list, possibly empty. The outer table is sized as an
  // array of its count, and each record is preallocated for nine fields and stored at the 1-based
  // index i + 1.
  lua_createtable(L, static_cast<int>(list->Count()), 0);
  for (size_t i = 0; i < list->Count(); ++i) {
    const TFileEntryItem& e = *list->GetItem(i);
    lua_createtable(L, 0, 9);
    LuaSetTableString(L, "name", std::u16string_view(e.FileName));
    LuaSetTableString(L, "path", std::u16string_view(e.FilePath));
    LuaSetTableString(L, "shortname", std::u16string_view(e.ShortFileName));
    // The listing's local date-times become Unix seconds.
    LuaSetTableInteger(L, "created", LocalTimeToUnixSeconds(e.CreationTime));
    LuaSetTableInteger(L, "lastaccess", LocalTimeToUnixSeconds(e.LastAccessTime));
    LuaSetTableInteger(L, "lastwrite", LocalTimeToUnixSeconds(e.LastWriteTime));
    LuaSetTableInteger(L, "size", e.FileSize);
    LuaSetTableInteger(L, "attributes", e.FileAttributes);
    LuaSetTableBoolean(L, "dir", e.IsDir);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

}  // namespace

// Installed through kProtectedTable: each function runs whole under the protection wrapper.
constexpr luaL_Reg kFileEntries[] = {
    {"chdir", path_chdir},
    {"copy", path_copy},
    {"currentdir", path_currentdir},
    {"mkdir", path_mkdir},
    {"move", path_move},
    {"remove", path_remove},
    {"rename", path_rename},
    {"rmdir", path_rmdir},
    {"list", path_list},
    {"listinfo", path_listinfo},
    {nullptr, nullptr},
};
const luaL_Reg* const kFileFunctions = kProtectedTable<kFileEntries>.data();

}  // namespace kx
