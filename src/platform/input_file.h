// Reading files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include "platform/file_system.h"

namespace kx::platform {

// Sequential reading of a file. Opening never blocks (FIFOs and devices are refused).
class InputFile {
 public:
  InputFile();
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  std::error_code Open(const std::u16string& path);  // regular files only
  // `knownRegular`: the folder's listing said the entry is a regular file (no link), which
  // spares the query of its type.
  std::error_code Open(const EntryLocation& at, bool knownRegular = false);
  // The size of the open file.
  std::error_code Size(uint64_t& out) const;
  // What the system says of the open file now, in one query.
  struct Facts {
    uint64_t size = 0;
    uint32_t unixMode = 0;       // type and permission bits; 0 on systems without them
    uint64_t lastWriteTime = 0;  // file time (100 ns units since 1601, UTC)
  };
  std::error_code GetFacts(Facts& out) const;
  // Reads up to `size` bytes in one call (fewer is no end); `got` 0 at the end.
  std::error_code Read(void* buffer, size_t size, size_t& got);
  // Reads up to `size` bytes from `offset` on (fewer is no end), leaving the position alone.
  std::error_code ReadAt(uint64_t offset, void* buffer, size_t size, size_t& got);
  void Close();

 private:
  intptr_t handle_ = -1;  // the system's handle of the open file
};

// Reads the whole file (regular files only).
std::error_code ReadWholeFile(const std::u16string& path, std::string& out);
std::error_code ReadWholeFile(const EntryLocation& at, std::string& out);

}  // namespace kx::platform
