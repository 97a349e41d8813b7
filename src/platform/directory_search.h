// Reading one directory, with lazily filled find data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include "platform/file_system.h"

namespace kx::platform {

// What tells two folders apart, whatever path leads to them (device and inode here; volume
// serial and file index on Windows).
struct DirectoryId {
  uint64_t volume = 0, file = 0;
  auto operator<=>(const DirectoryId&) const = default;
};

class FolderCapture;

// Reads one directory. One open search at a time is the rule of the callers.
// Entries "." and ".." are never returned. Find data is filled lazily: the name and the
// cheap facts (directory, hidden, system) come from the listing itself; Data() asks the
// file system for the rest on first use.
class DirectorySearch {
 public:
  DirectorySearch();
  ~DirectorySearch();
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;

  // Whether Data() carries the entries' short (8.3) names, for the folders opened from now
  // on; on by default. Windows looks a short name up per entry, so a caller that shows none
  // turns this off. (There are none on Linux.)
  void SetShortNames(bool on);

  // Opens the folder `dir` (a start folder).
  std::error_code Open(const std::u16string& dir);
  // Opens the child folder `name` of `parent`, never through a link. `inode` is what
  // EntryInode gave for the folder's entry when its parent was listed.
  std::error_code OpenChild(const Folder& parent, std::u16string_view name, uint64_t inode);
  // What the listing tells of the current entry's identity: its inode, which on the parent's
  // file system is the folder's identity, so no query is needed (Linux); whether it is a
  // reparse point, whose identity is then asked on opening (Windows).
  uint64_t EntryInode() const;
  // Moves to the next entry; false at the end or on a read error.
  bool Next();
  // The position of the current entry in its folder (0 for the first).
  uint32_t Ordinal() const;
  // Why the last Next returned false: empty at the end of the folder, else the read error.
  std::error_code Error() const;
  void Close();
  // The open folder: entries are opened relative to it. Valid until Close.
  const Folder& Dir() const;
  // Hands the open folder over (as the parent of folders found in it) and closes the search.
  Folder TakeDir();

  // An identity of the open directory; used to enter a directory once. (On Windows a folder
  // that only its parent leads to, neither a start nor a reparse point, gets a unique one
  // without asking the system.)
  DirectoryId Identity() const;

  const std::u16string& Name() const;
  bool IsDirectory();   // of the link target for links
  bool IsLink() const;  // a symbolic link (never entered)
  bool IsHidden() const;
  bool IsRegular() const;  // the listing says: a regular file
  bool IsSystem();      // device, FIFO, socket
  const TFindData& Data();  // complete find data

  // Reading ahead: a search on another thread keeps what it reads of the folder just opened
  // (records and the find data asked for), up to about `maxBytes` of records: Next then
  // ends there as at the folder's end. TakeCapture hands the folder and what was kept over;
  // a search that adopts them walks the same entries without asking the system again and
  // then reads on where the other stopped.
  void Capture(size_t maxBytes);
  FolderCapture TakeCapture();
  void Adopt(FolderCapture&& capture);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A folder read by a capturing search, as one thread hands it to another.
class FolderCapture {
 public:
  FolderCapture();
  ~FolderCapture();
  FolderCapture(FolderCapture&&) noexcept;
  FolderCapture& operator=(FolderCapture&&) noexcept;
  // Whether the folder could be opened; then it is held open until adopted.
  bool Opened() const;
  const Folder& Dir() const;
  // Bytes of records kept.
  size_t Bytes() const;

 private:
  friend class DirectorySearch;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kx::platform
