// Writing files safely: replaced through a temporary file where that keeps what the user sees.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace kx::platform {

// A file being written as the new content of a path: the one way a whole file is saved.
// Symbolic links at the end of the path are followed where the system would follow them for a
// plain save (Linux: the kernel's link protection; a dangling link's target is made only at
// Commit, and only where the kernel would follow that link) and stay links: the file they
// name gets the text. A file that exists and that the process cannot open for writing is
// refused (as a plain save would be), and stays as it was. Until Commit the old file stays as
// it was: the new content is built completely first, in a temporary file (Linux: one without
// a name where the file system allows, named only to be renamed) or, where no temporary file
// can be made anywhere, in memory. Commit renames a temporary file in the target's folder
// over it, with the old file's permission bits and its owner and group as far as the process
// may set them (Windows: ReplaceFileW). A file with more than one hard link, and a writable
// file in a folder that takes no temporary file or refuses the rename, keeps its place so
// that what the user sees of it stays: its room for the new content is reserved first (a full
// disk fails the save with the old content whole), then the content is written over the old
// and cut to length. A device or FIFO is written into, never replaced. No temporary file
// outlives a failure, Abandon, destruction without Commit, or a run interrupted by a signal
// (see interrupt.h).
class OutputFile {
 public:
  // Stream: written front to back. Random: goes back over what it wrote (Seek); devices and
  // FIFOs are refused.
  enum class Access { Stream, Random };

  OutputFile();
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  std::error_code Open(const std::u16string& path, Access use = Access::Stream);
  std::error_code Write(std::string_view data);
  // The position of the next Write in the new content; Seek moves it (Random only).
  std::error_code Seek(uint64_t offset);
  uint64_t Tell() const;
  std::error_code Commit();
  void Abandon();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kx::platform
