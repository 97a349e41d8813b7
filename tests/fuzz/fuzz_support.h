// Helpers shared by the fuzz targets: a scratch folder per process, reading the input as a
// stream of small decisions, and stopping a target on a broken property.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kxfuzz {

// The process's scratch folder (absolute, UTF-8, no trailing "/"), created on first use below
// $TMPDIR and removed at exit. Work happens in scratch/work; Reset() empties that folder again
// and makes it the current folder.
const std::string& Scratch();
std::string ResetWork();  // the emptied work folder
// Every name in `folder` (not recursive), sorted.
std::string ListNames(const std::string& folder);
void WriteFile(const std::string& path, std::string_view bytes);

// A broken property: prints what and aborts, so libFuzzer keeps the input.
[[noreturn]] void Fail(const char* what, std::string_view detail = {});

// The input, taken apart from the front.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool Empty() const { return p_ == end_; }
  size_t Left() const { return size_t(end_ - p_); }
  uint8_t Byte() { return p_ == end_ ? 0 : *p_++; }
  uint64_t Bits64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | Byte();
    return v;
  }
  // Up to `max` bytes, their count taken from the next byte.
  std::string Bytes(size_t max) {
    size_t n = Byte() % (max + 1);
    if (n > Left()) n = Left();
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return s;
  }
  std::string Rest() {
    std::string s(reinterpret_cast<const char*>(p_), Left());
    p_ = end_;
    return s;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

}  // namespace kxfuzz
