// Writing files safely: replaced through a temporary file where that keeps what the user sees.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace kx::platform {

// A file being written as the new content of a path. Symbolic links at the end of the path
// are followed and stay links: the file they name gets the text (a dangling link's target is
// created). A regular file is replaced: the text goes to a temporary file in its folder, which
// Commit renames over it with the old file's permission bits, and its owner and group as far
// as the process may set them; until Commit the old file stays as it was. Written in place
// instead, as a plain save would, losing the old content when writing fails: a file with more
// than one hard link, and a writable file in a folder that takes no temporary file. A device
// or FIFO is written into, never replaced. No temporary file outlives a failure, Abandon or
// destruction without Commit.
class OutputFile {
 public:
  OutputFile();
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  std::error_code Open(const std::u16string& path);
  std::error_code Write(std::string_view data);
  std::error_code Commit();
  void Abandon();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kx::platform
