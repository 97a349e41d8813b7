/*
 * Answers existence questions about paths for the script library: files, folders, any entry,
 * rename endpoints and write access. Every test returns early for a path that holds a zero
 * character. Entries marked as links count only when a further open or check succeeds.
 */
#include "luaext/file_predicates.h"

#include <system_error>

#include "platform/file_access.h"
#include "platform/file_system.h"
#include "platform/input_file.h"

namespace kx {
namespace {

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

}  // namespace

bool HoldsZeroChar(std::u16string_view Path) { return Path.find(u'\0') != std::u16string_view::npos; }

bool IsExistingFile(const std::u16string& Path) {
  platform::TFindData d;
  if (HoldsZeroChar(Path) || platform::FindEntry(Path, d)) return false;  // the search for the exact path decided
  if (d.Attributes & platform::kAttrDirectory) return false;
  // A link counts as a file only when it can be opened for reading.
  if (d.Attributes & platform::kAttrReparsePoint) return OpensForReading(Path);
  return true;
}

bool IsExistingDirectory(const std::u16string& Path) {
  if (HoldsZeroChar(Path)) return false;
  platform::TFindData d;
  // A failed lookup that is not an absence, such as denied access, still answers true.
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
  if (HoldsZeroChar(Path) || platform::FindEntry(Path, d)) return false;
  if (d.Attributes & platform::kAttrReparsePoint) return OpensForReading(Path);
  return true;
}

bool HasDirectoryAttribute(const std::u16string& Path) {
  if (HoldsZeroChar(Path)) return false;
  const uint32_t a = platform::GetAttributes(Path);
  return a != platform::kInvalidAttributes && (a & platform::kAttrDirectory);
}

// True when opening for writing fails, and for any name with a zero character.
bool IsFileReadOnly(const std::u16string& Path) { return HoldsZeroChar(Path) || bool(platform::TryOpenForWriting(Path)); }

bool ExistsForRename(const std::u16string& Path) {
  if (HoldsZeroChar(Path)) return false;
  const uint32_t attr = platform::GetAttributes(Path);
  if (attr == platform::kInvalidAttributes) return false;
  // A link counts only when platform::FileExists also accepts the path.
  if (attr & platform::kAttrReparsePoint) return platform::FileExists(Path);
  return true;
}

}  // namespace kx
