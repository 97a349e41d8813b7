// Writing below a folder without leaving it: for unpacking archives, whose entry names come
// from outside. Nothing below the folder is reached through a symbolic link (or another
// redirection the system has), whether it was there before or an earlier file planted it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace kx::platform {

class ConfinedFolder {
 public:
  ConfinedFolder();
  ~ConfinedFolder();
  ConfinedFolder(ConfinedFolder&&) noexcept;
  ConfinedFolder& operator=(ConfinedFolder&&) noexcept;

  // The folder at `path` (links in `path` itself are followed: the caller chose it), made
  // with its missing parents. An empty path is the current directory.
  std::error_code Open(const std::u16string& path);
  // The folder `name` (one component) inside this one, made when missing; a link there, or
  // an entry that is no folder, is an error.
  std::error_code OpenChild(std::u16string_view name, ConfinedFolder& child) const;

 private:
  friend class ConfinedFile;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A file being written as `name` inside a confined folder, never through a link. Where an
// entry of that name exists, the bytes go to a temporary file there, which Commit gives the
// modification time and renames over `name`: a link is replaced, never followed, and the old
// file stays as it was until then. Where the name is free the file may be created there
// directly. No temporary or partly written file outlives a failure or destruction without
// Commit.
class ConfinedFile {
 public:
  ConfinedFile();
  ~ConfinedFile();
  ConfinedFile(const ConfinedFile&) = delete;
  ConfinedFile& operator=(const ConfinedFile&) = delete;

  std::error_code Create(const ConfinedFolder& folder, std::u16string_view name);
  std::error_code Write(std::string_view bytes);
  // `unixSeconds`: the modification time to set (seconds since 1970-01-01 UTC).
  std::error_code Commit(int64_t unixSeconds);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kx::platform
