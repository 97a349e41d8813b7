// os.path: paths split by the system's style ("\\" and drive parts on Windows, "/" alone and
// no drives on Linux, where the drive functions give "" and every path is on one "drive").
// join uses the system's own combining and canonicalizing where it has them.
#include "luaext/path_functions.h"

#include <string>
#include <system_error>
#include <vector>

#include "lua/lua_conventions.h"
#include "lua/lua_protect.h"
#include "luaext/file_predicates.h"
#include "platform/directory_search.h"
#include "platform/environment.h"
#include "platform/file_access.h"
#include "platform/file_operations.h"
#include "platform/file_system.h"
#include "text/path.h"

namespace kx {
namespace {

// Read on each call, not cached; it is the separator that path_changedir appends and
// IsRelativePath looks for at the front.
char16_t Sep() { return platform::NativePathStyle().separator; }

// Open gives a non-zero result on failure, so only a folder that opened can count as empty, and a
// single call to Next decides it.
bool IsEmptyDirectory(const std::u16string& dir) {
  platform::DirectorySearch search;
  search.SetShortNames(false);
  // A folder that cannot be read is not known to be empty.
  return !search.Open(dir) && !search.Next();
}

// The probe "ROtmp<n>.tmp" is created and removed again: creating it is what writing into
// the folder means. Any entry of the probe's name (a folder, a dangling link too) is passed
// over for the next number, never taken for a refusal to write.
bool IsDirectoryReadOnly(const std::u16string& dir) {
  const std::u16string prefix = AddPathSeparator(dir) + u"ROtmp";
  // The loop has no upper bound: it ends only at a name no entry holds, once a create attempt does
  // not report file_exists.
  for (uint64_t n = 0;; ++n) {
    const std::string digits = std::to_string(n);
    const std::u16string probe = prefix + std::u16string(digits.begin(), digits.end()) + u".tmp";
    platform::TFindData there;
    // FindEntry gives zero when it finds an entry, so a taken name moves on to n + 1; checking
    // first means no existing entry is overwritten or removed by the probe.
    if (!platform::FindEntry(probe, there)) continue;
    const std::error_code ec = platform::CreateEmptyFile(probe);
    if (ec == std::errc::file_exists) continue;  // made meanwhile
    // Read-only when creation fails for any other reason, or when the probe cannot be removed
    // again; both calls report failure as a true value.
    return ec || platform::RemoveFile(probe);
  }
}

// --- Lua functions ------------------------------------------------------------------------

// One path in, computed text out.
template <std::u16string (*F)(std::u16string_view)>
int PathToText(lua_State* L) {
  // The argument is read before LuaClearStack empties the stack, and the computed text is the only
  // value pushed.
  const std::string path = LuaCheckString(L, 1);
  LuaClearStack(L);
  return LuaReturnString(L, F(platform::NarrowToWide(path)));
}

// These adapters give PathToText its single signature; each copies the view returned by the
// text/path helper into an owned string while the source text still lives.
std::u16string BaseName(std::u16string_view p) { return std::u16string(NamePart(p)); }
std::u16string FileName(std::u16string_view p) { return std::u16string(WithoutExtension(NamePart(p))); }
std::u16string Extension(std::u16string_view p) { return std::u16string(ExtensionPart(p)); }
std::u16string DirNameOf(std::u16string_view p) { return std::u16string(DirName(p)); }
std::u16string Drive(std::u16string_view p) { return std::u16string(DrivePart(p)); }
// A path the system cannot be given resolves to nothing, as a failed resolution does.
std::u16string FullPathOf(std::u16string_view p) {
  return HoldsZeroChar(p) ? std::u16string() : platform::FullPath(std::u16string(p));
}

int path_split(lua_State* L) {
  const std::string path = LuaCheckString(L, 1);
  LuaClearStack(L);
  const std::u16string p = platform::NarrowToWide(path);
  // Two results: the folder part first, then the name part, both views into p, which outlives the
  // push.
  return LuaReturnStrings(L, DirName(p), NamePart(p));
}

int path_splitdrive(lua_State* L) {
  const std::string path = LuaCheckString(L, 1);
  LuaClearStack(L);
  const std::u16string p = platform::NarrowToWide(path);
  const std::u16string_view drive = DrivePart(p);
  // The rest is the text after the drive part, so the two results joined give the whole path back;
  // on Linux the drive is empty and the rest is the whole path.
  return LuaReturnStrings(L, drive, std::u16string_view(p).substr(drive.size()));
}

int path_splitext(lua_State* L) {
  const std::string path = LuaCheckString(L, 1);
  LuaClearStack(L);
  const std::u16string p = platform::NarrowToWide(path);
  return LuaReturnStrings(L, WithoutExtension(p), ExtensionPart(p));
}

int path_changeext(lua_State* L) {
  const std::string path = LuaCheckString(L, 1);
  const std::string ext = LuaOptString(L, 2, "");
  LuaClearStack(L);
  const std::u16string p = platform::NarrowToWide(path);
  // The new extension is appended exactly as given; when it is omitted, the path is left without
  // an extension.
  return LuaReturnString(L, std::u16string(WithoutExtension(p)) + platform::NarrowToWide(ext));
}

int path_changedir(lua_State* L) {
  const std::string path = LuaCheckString(L, 1);
  const std::string dir = LuaCheckString(L, 2);
  LuaClearStack(L);
  std::u16string out = platform::NarrowToWide(dir);
  // A separator is added only when it is missing, so "c" and "c\" both give "c\b.txt" for the name
  // "b.txt" on Windows; an empty folder gives the name behind a bare separator.
  if (out.empty() || out.back() != Sep()) out += Sep();
  const std::u16string p = platform::NarrowToWide(path);
  return LuaReturnString(L, out + std::u16string(NamePart(p)));
}

int path_join(lua_State* L) {
  // At least two parts are required; any further arguments are read up to the top of the stack.
  std::vector<std::string> parts{LuaCheckString(L, 1), LuaCheckString(L, 2)};
  for (int i = 3, top = lua_gettop(L); i <= top; ++i) parts.push_back(LuaCheckString(L, i));
  LuaClearStack(L);
  std::u16string result = platform::NarrowToWide(parts[0]);
  const bool system = platform::HasPathCombining();
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::u16string part = platform::NarrowToWide(parts[i]);
    // An empty part on either side, or a system without combining, goes through Combine from
    // text/path; only two non-empty texts are handed to the system.
    if (!system || result.empty() || part.empty()) {
      result = Combine(result, part);
    } else if (auto combined = platform::CombinePaths(result, part)) {
      result = std::move(*combined);
    } else {
      // A failed system combine makes the whole join nil, with no partial result.
      return LuaReturnNil(L);
    }
  }
  // Canonicalizing is applied once to the finished path, not after each step; a failed system
  // canonicalization also gives nil.
  if (!system) return LuaReturnString(L, Canonicalize(result));
  auto canonical = platform::CanonicalizePath(result);
  return canonical ? LuaReturnString(L, *canonical) : LuaReturnNil(L);
}

int path_relativepath(lua_State* L) {
  const std::string base = LuaCheckString(L, 1);
  const std::string path = LuaCheckString(L, 2);
  LuaClearStack(L);
  return LuaReturnString(L, RelativePath(platform::NarrowToWide(base), platform::NarrowToWide(path)));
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
  return LuaReturnBoolean(L, F(platform::NarrowToWide(path)));
}

// A link here is any entry whose attributes carry the reparse-point bit; a failed lookup or a path
// holding a zero character is never one.
bool IsLink(const std::u16string& p) {
  if (HoldsZeroChar(p)) return false;
  const uint32_t a = platform::GetAttributes(p);
  return a != platform::kInvalidAttributes && (a & platform::kAttrReparsePoint);
}
// Relative: no drive part and no leading separator.
bool IsRelativePath(const std::u16string& p) { return p.empty() || (DrivePart(p).empty() && p.front() != Sep()); }

int path_isreadonly(lua_State* L) {
  const std::string path = LuaCheckString(L, 1);
  LuaClearStack(L);
  const std::u16string p = platform::NarrowToWide(path);
  // Files are tested first; anything else IsExistingDirectory accepts, even an entry that could
  // not be looked at, is probed by creating a file in it.
  if (IsExistingFile(p)) return LuaReturnBoolean(L, IsFileReadOnly(p));
  if (IsExistingDirectory(p)) return LuaReturnBoolean(L, IsDirectoryReadOnly(p));
  return LuaReturnError(L, path + ": No such file or directory");
}

int path_isempty(lua_State* L) {
  const std::string dir = LuaCheckString(L, 1);
  LuaClearStack(L);
  const std::u16string d = platform::NarrowToWide(dir);
  // Only folders are asked; an existing file gets the same error as a missing path.
  if (!IsExistingDirectory(d)) return LuaReturnError(L, dir + ": No such directory");
  return LuaReturnBoolean(L, IsEmptyDirectory(d));
}

int path_flags(lua_State* L) {
  const std::string path = LuaCheckString(L, 1);
  LuaClearStack(L);
  const std::u16string p = platform::NarrowToWide(path);
  // A zero-character path gets the same kInvalidAttributes value that a failed lookup gives.
  return LuaReturnInteger(L, HoldsZeroChar(p) ? platform::kInvalidAttributes : platform::GetAttributes(p));
}

int path_size(lua_State* L) {
  const std::string path = LuaCheckString(L, 1);
  LuaClearStack(L);
  const std::u16string p = platform::NarrowToWide(path);
  // IsExistingFile rules out folders and missing entries first; ReadFileSize then measures the
  // entry itself.
  if (!IsExistingFile(p)) return LuaReturnError(L, path + ": No such file or directory");
  return LuaReturnInteger(L, ReadFileSize(p));
}

int path_time(lua_State* L) {
  const std::string path = LuaCheckString(L, 1);
  LuaClearStack(L);
  const std::u16string p = platform::NarrowToWide(path);
  if (!IsExistingFile(p)) return LuaReturnError(L, path + ": No such file or directory");
  const FileTimes t = ReadFileTime(p);
  // Pushed in the struct's order; any unknown time arrives as kNoFileTime.
  return LuaReturnIntegers(L, t.LastWrite, t.Creation, t.LastAccess);
}

}  // namespace

int64_t ReadFileSize(const std::u16string& Path) {
  platform::TFindData d;
  // FindEntry gives non-zero on failure, so a failed lookup, a folder or a zero-character path all
  // end in -1.
  if (HoldsZeroChar(Path) || platform::FindEntry(Path, d) || (d.Attributes & platform::kAttrDirectory)) return -1;
  return int64_t(d.Size());
}

FileTimes ReadFileTime(const std::u16string& Path) {
  platform::TFindData d;
  // On failure every time keeps its kNoFileTime default from FileTimes.
  if (HoldsZeroChar(Path) || platform::FindEntry(Path, d)) return {};
  return {ScriptFileTime(d.LastWriteTime), ScriptFileTime(d.CreationTime), ScriptFileTime(d.LastAccessTime)};
}

// Installed through kProtectedTable: each function runs whole under the protection wrapper.
constexpr luaL_Reg kPathEntries[] = {
    {"basename", PathToText<BaseName>},
    {"changedir", path_changedir},
    {"changeext", path_changeext},
    {"dirname", PathToText<DirNameOf>},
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
// Some names share one function: join and joinpath, split and splitpath.
const luaL_Reg* const kPathFunctions = kProtectedTable<kPathEntries>.data();

}  // namespace kx
