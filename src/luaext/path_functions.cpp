// os.path: paths split by the system's style ("\\" and drive parts on Windows, "/" alone and
// no drives on Linux, where the drive functions give "" and every path is on one "drive").
// join uses the system's own combining and canonicalizing where it has them.
#include "luaext/path_functions.h"

#include <string>
#include <system_error>
#include <vector>

#include "lua/lua_conventions.h"
#include "lua/lua_protect.h"
#include "platform/date_time.h"
#include "platform/directory_search.h"
#include "platform/environment.h"
#include "platform/file_access.h"
#include "platform/file_operations.h"
#include "platform/file_system.h"
#include "platform/input_file.h"
#include "text/case_tables.h"
#include "text/path.h"

namespace kx {
namespace {

char16_t Sep() { return platform::NativePathStyle().separator; }

// Absent rather than unreadable: the entry, or a folder on its way, is not there.
bool IsAbsence(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
         ec == std::errc::filename_too_long || ec == std::errc::invalid_argument ||
         ec == std::errc::too_many_symbolic_link_levels;
}

bool OpensForReading(const std::u16string& path) {
  platform::InputFile file;
  return !file.Open(path);
}

// A file time as the seconds of its local DOS date-time, through the date-time value.
int64_t DosSeconds(uint64_t fileTime) {
  platform::DosDateTime dos;
  if (!platform::FileTimeToLocalDos(fileTime, dos)) return kNoFileTime;
  return LocalTimeToUnixSeconds(DosDateTimeToValue(dos));
}

// "." and ".." resolved, repeated separators merged, without asking the file system. ".."
// above the root stays at the root; leading ".." of a relative path stay. A trailing
// separator stays: the path still names a folder. (Where the system has no canonicalizing.)
std::u16string Canonicalize(std::u16string_view path) {
  if (path.empty()) return {};
  const char16_t kSep = Sep();
  const bool rooted = path.front() == kSep;
  const bool trailing = path.back() == kSep;
  std::vector<std::u16string_view> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find(kSep, i);
    if (j == std::u16string_view::npos) j = path.size();
    const std::u16string_view c = path.substr(i, j - i);
    if (c.empty() || c == u".") {
    } else if (c == u"..") {
      if (!parts.empty() && parts.back() != u"..")
        parts.pop_back();
      else if (!rooted)
        parts.push_back(c);
    } else {
      parts.push_back(c);
    }
    i = j + 1;
  }
  std::u16string out;
  if (rooted) out += kSep;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += kSep;
    out += parts[k];
  }
  if (out.empty()) return u".";
  if (trailing && out.back() != kSep) out += kSep;
  return out;
}

// `part` onto `base`: an absolute part replaces it, any other goes below it.
std::u16string Combine(const std::u16string& base, const std::u16string& part) {
  if (base.empty()) return part;
  if (part.empty()) return base;
  if (part.front() == Sep()) return part;
  return AddTrailingSeparator(base) + part;
}

std::u16string RelativePath(std::u16string_view base, std::u16string_view path) {
  const char16_t kSep = Sep();
  std::u16string baseDir(base);
  if (baseDir.empty() || baseDir.back() != kSep) baseDir += kSep;
  if (LowerCase(DrivePart(baseDir)) != LowerCase(DrivePart(path))) return std::u16string(path);
  const size_t driveLength = DrivePart(path).size();
  // Components of the directory part, up to its last separator.
  auto components = [kSep](std::u16string_view dir) {
    std::vector<std::u16string> out;
    size_t i = 0;
    for (size_t j; (j = dir.find(kSep, i)) != std::u16string_view::npos; i = j + 1)
      out.push_back(LowerCase(dir.substr(i, j - i)));
    return out;
  };
  // Lower-cased for comparing only; the path's own components are copied as written.
  const std::u16string_view pathDir = DirectoryPrefix(path).substr(driveLength);
  const std::vector<std::u16string> b = components(DirectoryPrefix(baseDir).substr(driveLength));
  const std::vector<std::u16string> p = components(pathDir);
  size_t common = 0;
  while (common < b.size() && common < p.size() && b[common] == p[common]) ++common;
  std::u16string out;
  for (size_t k = common; k < b.size(); ++k) {
    out += u"..";
    out += kSep;
  }
  size_t i = 0;
  for (size_t k = 0; k < common; ++k) i = pathDir.find(kSep, i) + 1;
  out += pathDir.substr(i);
  out += NamePart(path);
  return out;
}

bool IsEmptyDirectory(const std::u16string& dir) {
  platform::DirectorySearch search;
  // A folder that cannot be read is not known to be empty.
  return !search.Open(dir) && !search.Next();
}

// The probe "ROtmp<n>.tmp" is created and removed again: creating it is what writing into
// the folder means.
bool IsDirectoryReadOnly(const std::u16string& dir) {
  const std::u16string prefix = AddPathSeparator(dir) + u"ROtmp";
  std::u16string probe;
  for (int n = 0;; ++n) {
    std::string digits = std::to_string(n);
    probe = prefix + std::u16string(digits.begin(), digits.end()) + u".tmp";
    if (!IsExistingFile(probe)) break;
  }
  if (platform::CreateEmptyFile(probe)) return true;
  return bool(platform::RemoveFile(probe));
}

// --- Lua functions ------------------------------------------------------------------------

// One path in, computed text out.
template <std::u16string (*F)(std::u16string_view)>
int PathToText(lua_State* L) {
  const std::string path = LuaCheckString(L, 1);
  LuaClearStack(L);
  return LuaReturnString(L, F(LuaNarrowToWide(path)));
}

std::u16string BaseName(std::u16string_view p) { return std::u16string(NamePart(p)); }
std::u16string FileName(std::u16string_view p) { return std::u16string(WithoutExtension(NamePart(p))); }
std::u16string Extension(std::u16string_view p) { return std::u16string(ExtensionPart(p)); }
std::u16string DirName(std::u16string_view p) { return std::u16string(DirectoryPart(p)); }
std::u16string Drive(std::u16string_view p) { return std::u16string(DrivePart(p)); }
std::u16string FullPathOf(std::u16string_view p) { return platform::FullPath(std::u16string(p)); }

int path_split(lua_State* L) {
  const std::string path = LuaCheckString(L, 1);
  LuaClearStack(L);
  const std::u16string p = LuaNarrowToWide(path);
  return LuaReturnStrings(L, DirectoryPart(p), NamePart(p));
}

int path_splitdrive(lua_State* L) {
  const std::string path = LuaCheckString(L, 1);
  LuaClearStack(L);
  const std::u16string p = LuaNarrowToWide(path);
  const std::u16string_view drive = DrivePart(p);
  return LuaReturnStrings(L, drive, std::u16string_view(p).substr(drive.size()));
}

int path_splitext(lua_State* L) {
  const std::string path = LuaCheckString(L, 1);
  LuaClearStack(L);
  const std::u16string p = LuaNarrowToWide(path);
  return LuaReturnStrings(L, WithoutExtension(p), ExtensionPart(p));
}

int path_changeext(lua_State* L) {
  const std::string path = LuaCheckString(L, 1);
  const std::string ext = LuaOptString(L, 2, "");
  LuaClearStack(L);
  const std::u16string p = LuaNarrowToWide(path);
  return LuaReturnString(L, std::u16string(WithoutExtension(p)) + LuaNarrowToWide(ext));
}

int path_changedir(lua_State* L) {
  const std::string path = LuaCheckString(L, 1);
  const std::string dir = LuaCheckString(L, 2);
  LuaClearStack(L);
  std::u16string out = LuaNarrowToWide(dir);
  if (out.empty() || out.back() != Sep()) out += Sep();
  const std::u16string p = LuaNarrowToWide(path);
  return LuaReturnString(L, out + std::u16string(NamePart(p)));
}

int path_join(lua_State* L) {
  std::vector<std::string> parts{LuaCheckString(L, 1), LuaCheckString(L, 2)};
  for (int i = 3, top = lua_gettop(L); i <= top; ++i) parts.push_back(LuaCheckString(L, i));
  LuaClearStack(L);
  std::u16string result = LuaNarrowToWide(parts[0]);
  const bool system = platform::HasPathCombining();
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::u16string part = LuaNarrowToWide(parts[i]);
    if (!system || result.empty() || part.empty()) {
      result = Combine(result, part);
    } else if (auto combined = platform::CombinePaths(result, part)) {
      result = std::move(*combined);
    } else {
      return LuaReturnNil(L);
    }
  }
  if (!system) return LuaReturnString(L, Canonicalize(result));
  auto canonical = platform::CanonicalizePath(result);
  return canonical ? LuaReturnString(L, *canonical) : LuaReturnNil(L);
}

int path_relativepath(lua_State* L) {
  const std::string base = LuaCheckString(L, 1);
  const std::string path = LuaCheckString(L, 2);
  LuaClearStack(L);
  return LuaReturnString(L, RelativePath(LuaNarrowToWide(base), LuaNarrowToWide(path)));
}

int path_tmpdir(lua_State* L) {
  LuaClearStack(L);
  return LuaReturnString(L, platform::KnownFolderPath(platform::KnownFolder::Temp));
}

// One path in, a boolean out.
template <bool (*F)(const std::u16string&)>
int PathTest(lua_State* L) {
  const std::string path = LuaCheckString(L, 1);
  LuaClearStack(L);
  return LuaReturnBoolean(L, F(LuaNarrowToWide(path)));
}

bool IsLink(const std::u16string& p) {
  const uint32_t a = platform::GetAttributes(p);
  return a != platform::kInvalidAttributes && (a & platform::kAttrReparsePoint);
}
// Relative: no drive part and no leading separator.
bool IsRelativePath(const std::u16string& p) { return p.empty() || (DrivePart(p).empty() && p.front() != Sep()); }

int path_isreadonly(lua_State* L) {
  const std::string path = LuaCheckString(L, 1);
  LuaClearStack(L);
  const std::u16string p = LuaNarrowToWide(path);
  if (IsExistingFile(p)) return LuaReturnBoolean(L, IsFileReadOnly(p));
  if (IsExistingDirectory(p)) return LuaReturnBoolean(L, IsDirectoryReadOnly(p));
  return LuaReturnError(L, path + ": No such file or directory");
}

int path_isempty(lua_State* L) {
  const std::string dir = LuaCheckString(L, 1);
  LuaClearStack(L);
  const std::u16string d = LuaNarrowToWide(dir);
  if (!IsExistingDirectory(d)) return LuaReturnError(L, dir + ": No such directory");
  return LuaReturnBoolean(L, IsEmptyDirectory(d));
}

int path_flags(lua_State* L) {
  const std::string path = LuaCheckString(L, 1);
  LuaClearStack(L);
  return LuaReturnInteger(L, platform::GetAttributes(LuaNarrowToWide(path)));
}

int path_size(lua_State* L) {
  const std::string path = LuaCheckString(L, 1);
  LuaClearStack(L);
  const std::u16string p = LuaNarrowToWide(path);
  if (!IsExistingFile(p)) return LuaReturnError(L, path + ": No such file or directory");
  return LuaReturnInteger(L, ReadFileSize(p));
}

int path_time(lua_State* L) {
  const std::string path = LuaCheckString(L, 1);
  LuaClearStack(L);
  const std::u16string p = LuaNarrowToWide(path);
  if (!IsExistingFile(p)) return LuaReturnError(L, path + ": No such file or directory");
  const FileTimes t = ReadFileTime(p);
  return LuaReturnIntegers(L, t.LastWrite, t.Creation, t.LastAccess);
}

}  // namespace

bool IsExistingFile(const std::u16string& Path) {
  platform::TFindData d;
  if (platform::FindEntry(Path, d)) return false;  // the search for the exact path decided
  if (d.Attributes & platform::kAttrDirectory) return false;
  if (d.Attributes & platform::kAttrReparsePoint) return OpensForReading(Path);
  return true;
}

bool IsExistingDirectory(const std::u16string& Path) {
  platform::TFindData d;
  if (const std::error_code ec = platform::FindEntry(Path, d)) return !IsAbsence(ec);
  if (!(d.Attributes & platform::kAttrDirectory)) return false;
  if (d.Attributes & platform::kAttrReparsePoint) {
    platform::Folder folder;
    return !folder.Open(Path);
  }
  return true;
}

bool IsExistingEntry(const std::u16string& Path) {
  platform::TFindData d;
  if (platform::FindEntry(Path, d)) return false;
  if (d.Attributes & platform::kAttrReparsePoint) return OpensForReading(Path);
  return true;
}

bool HasDirectoryAttribute(const std::u16string& Path) {
  const uint32_t a = platform::GetAttributes(Path);
  return a != platform::kInvalidAttributes && (a & platform::kAttrDirectory);
}

bool IsFileReadOnly(const std::u16string& Path) { return bool(platform::TryOpenForWriting(Path)); }

// Unchanged when empty or ending in a delimiter (separator or drive colon); a lone drive
// letter gets its colon first, where paths have drives.
std::u16string AddPathSeparator(std::u16string_view Text) {
  const platform::PathStyle& style = platform::NativePathStyle();
  std::u16string out(Text);
  if (out.empty() || style.delimiters.find(out.back()) != std::u16string_view::npos) return out;
  const char16_t c = out[0];
  if (style.drives && out.size() == 1 && ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))) out += u':';
  out += style.separator;
  return out;
}

int64_t ReadFileSize(const std::u16string& Path) {
  platform::TFindData d;
  if (platform::FindEntry(Path, d) || (d.Attributes & platform::kAttrDirectory)) return -1;
  return int64_t(d.Size());
}

FileTimes ReadFileTime(const std::u16string& Path) {
  platform::TFindData d;
  if (platform::FindEntry(Path, d)) return {};
  return {DosSeconds(d.LastWriteTime), DosSeconds(d.CreationTime), DosSeconds(d.LastAccessTime)};
}

// Installed through kProtectedTable: each function runs whole under the protection wrapper.
constexpr luaL_Reg kPathEntries[] = {
    {"basename", PathToText<BaseName>},
    {"changedir", path_changedir},
    {"changeext", path_changeext},
    {"dirname", PathToText<DirName>},
    {"drive", PathToText<Drive>},
    {"exists", PathTest<IsExistingEntry>},
    {"extension", PathToText<Extension>},
    {"filename", PathToText<FileName>},
    {"flags", path_flags},
    {"fullpath", PathToText<FullPathOf>},
    {"isdir", PathTest<IsExistingDirectory>},
    {"isempty", path_isempty},
    {"isfile", PathTest<IsExistingFile>},
    {"islink", PathTest<IsLink>},
    {"isreadonly", path_isreadonly},
    {"isrelativepath", PathTest<IsRelativePath>},
    {"join", path_join},
    {"joinpath", path_join},
    {"relativepath", path_relativepath},
    {"size", path_size},
    {"split", path_split},
    {"splitdrive", path_splitdrive},
    {"splitext", path_splitext},
    {"splitpath", path_split},
    {"time", path_time},
    {"tmpdir", path_tmpdir},
    {nullptr, nullptr},
};
const luaL_Reg* const kPathFunctions = kProtectedTable<kPathEntries>.data();

}  // namespace kx
