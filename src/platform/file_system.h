// The file system: find data and attributes, open folders, entry queries and paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include "platform/error.h"

namespace kx::platform {

// Attribute bits of find data.
inline constexpr uint32_t kAttrReadOnly = 0x1;
inline constexpr uint32_t kAttrHidden = 0x2;
inline constexpr uint32_t kAttrSystem = 0x4;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;
inline constexpr uint32_t kAttrTemporary = 0x100;
inline constexpr uint32_t kAttrReparsePoint = 0x400;
inline constexpr uint32_t kAttrCompressed = 0x800;
inline constexpr uint32_t kAttrOffline = 0x1000;
inline constexpr uint32_t kInvalidAttributes = 0xFFFFFFFFu;

// One directory entry. Times are 100 ns units since 1601-01-01 UTC; 0 = unknown.
struct TFindData {
  uint32_t Attributes = 0;
  uint64_t CreationTime = 0;
  uint64_t LastAccessTime = 0;
  uint64_t LastWriteTime = 0;
  uint32_t SizeHigh = 0;
  uint32_t SizeLow = 0;
  std::u16string Name;
  std::u16string ShortName;  // 8.3 name; always empty on Linux

  uint64_t Size() const { return (uint64_t(SizeHigh) << 32) | SizeLow; }
};


struct EntryLocation;
struct FileStamp;

// An open folder, held to reach the names below it without looking its whole path up
// again: the walk opens each folder relative to its parent, so neither depth nor path
// length matters. Movable, closes itself.
class Folder {
 public:
  Folder() = default;
  ~Folder() { Close(); }
  Folder(Folder&& other) noexcept { *this = std::move(other); }
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // Opens the folder `path` (following links, as any path lookup does).
  std::error_code Open(const std::u16string& path);
  // Opens the child folder `name`; a link is never followed.
  std::error_code OpenChild(std::u16string_view name, Folder& out) const;
  bool IsOpen() const { return handle_ >= 0; }
  // A second handle of the same folder (same serial), for another thread to hold.
  std::error_code Duplicate(Folder& out) const;
  void Close();
  // Differs for every opening of a folder in this process: what was learnt about the
  // folder's content holds while the serial stays.
  uint64_t Serial() const { return serial_; }

 private:
  static uint64_t NextSerial();
  friend class DirectorySearch;
  friend class InputFile;
  friend std::error_code QueryStamp(const EntryLocation& at, FileStamp& out);
  intptr_t handle_ = -1;
  uint64_t device_ = 0;  // of the folder itself
  uint64_t serial_ = 0;
  std::u16string path_;  // where a system without relative opening (Windows) finds the folder
};

// Where an entry is: its open folder and its name there when the caller has the folder,
// else its path alone.
struct EntryLocation {
  const Folder* folder = nullptr;
  std::u16string_view name;  // within `folder`
  std::u16string_view path;  // the full path; used when `folder` is null
};

// What identifies a file's content cheaply: a changed file has another stamp.
struct FileStamp {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of a regular file; an error for anything else.
std::error_code QueryStamp(const EntryLocation& at, FileStamp& out);

// Find data of exactly `path` (not following a final link).
std::error_code FindEntry(const std::u16string& path, TFindData& out);
uint32_t GetAttributes(const std::u16string& path);  // kInvalidAttributes when missing
bool DirectoryExists(const std::u16string& path);
bool FileExists(const std::u16string& path);  // exists and is not a directory

// Absolute path; resolves "." and ".." textually against the current directory. The empty
// text stays empty.
std::u16string FullPath(const std::u16string& path);

// The system's own combining and canonicalizing of path texts where it has them
// (PathCombineW and PathCanonicalizeW on Windows); nullopt when the operation fails. Without
// them (Linux) HasPathCombining() is false and callers apply their own lexical rules.
bool HasPathCombining();
std::optional<std::u16string> CombinePaths(const std::u16string& base, const std::u16string& part);
std::optional<std::u16string> CanonicalizePath(const std::u16string& path);
std::u16string CurrentDirectory();

// How paths are written: the separator put between components, the characters that end a
// directory part when the name part is taken, and whether "X:" starts a path as its drive.
// The drive colon ends a directory part but is no separator: "C:" + "x" names "x" in the
// drive's current folder, "C:\x" the one in its root.
struct PathStyle {
  char16_t separator;
  std::u16string_view delimiters;
  bool drives;
};
inline constexpr PathStyle kPosixPathStyle{u'/', u"/", false};
inline constexpr PathStyle kWindowsPathStyle{u'\\', u"\\:", true};
// The style of the system the program runs on.
const PathStyle& NativePathStyle();

}  // namespace kx::platform
