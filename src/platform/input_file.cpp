// Reading a whole file, the same on every system over InputFile.
#include "platform/input_file.h"

namespace kx::platform {
namespace {

// Reads 64 KiB at a time until Read gives 0 bytes; on a read error, `out` keeps the bytes appended
// so far and the error is returned.
std::error_code ReadAll(InputFile& f, std::string& out) {
  out.clear();
  uint64_t size = 0;
  // A size query that fails, or a size of 0 or of 4 GiB and more, only skips the reservation;
  // reading still runs to the end.
  if (!f.Size(size) && size > 0 && size < (uint64_t(1) << 32)) out.reserve(size_t(size));
  char buf[65536];
  for (;;) {
    size_t got;
    if (auto ec = f.Read(buf, sizeof buf, got)) return ec;
    if (got == 0) return {};
    out.append(buf, got);
  }
}

}  // namespace

std::error_code ReadWholeFile(const std::u16string& path, std::string& out) {
  InputFile f;
  if (auto ec = f.Open(path)) return ec;
  return ReadAll(f, out);
}

std::error_code ReadWholeFile(const EntryLocation& at, std::string& out) {
  InputFile f;
  if (auto ec = f.Open(at)) return ec;
  return ReadAll(f, out);
}

}  // namespace kx::platform
