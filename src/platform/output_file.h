// Writing files safely: replaced through a temporary file where that keeps what the user sees.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace kx::platform {

// A file being written as the new content of a path: the one way a whole file is saved.
// Symbolic links at the end of the path are followed and stay links: the file they name gets
// the text (a dangling link's target is created). A file that exists and that the process
// cannot open for writing is refused (as a plain save would be), and stays as it was.
// Otherwise the text goes to a temporary file, and until Commit the old file stays as it was.
// Commit renames a temporary file in the target's folder over it, with the old file's
// permission bits and its owner and group as far as the process may set them (Windows:
// ReplaceFileW). Copied into the file instead, so that what the user sees of it stays: a file
// with more than one hard link, and a writable file in a folder that takes no temporary file
// or refuses the rename (the temporary file is then made in the temporary folder). Windows
// writes a Stream into such a file directly, as Linux does where no temporary file can be
// made at all: as a plain save would. A device or FIFO is written into, never replaced. No
// temporary file outlives a failure, Abandon or destruction without Commit.
class OutputFile {
 public:
  // Stream: written front to back. Random: goes back over what it wrote (Seek), so the whole
  // new content is built before the target is touched; devices and FIFOs are refused.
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
