#include "luaext/zip_central_directory.h"

#include <algorithm>

#include "platform/input_file.h"

namespace kx {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr size_t kEndSize = 22, kLocatorSize = 20, kZip64EndSize = 56, kCentralSize = 46;
constexpr uint64_t kMaxCentralBytes = uint64_t(1) << 31;  // what any sane archive fits

uint16_t U16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const unsigned char* p) { return uint32_t(U16(p)) | uint32_t(U16(p + 2)) << 16; }
uint64_t U64(const unsigned char* p) { return uint64_t(U32(p)) | uint64_t(U32(p + 4)) << 32; }

bool ReadExactly(platform::InputFile& in, uint64_t at, void* buf, size_t size) {
  size_t got = 0;
  return !in.ReadAt(at, buf, size, got) && got == size;
}

}  // namespace

std::optional<std::vector<ZipCentralEntry>> ReadZipCentralDirectory(const std::u16string& file) {
  platform::InputFile in;
  uint64_t size = 0;
  if (in.Open(file) || in.Size(size) || size < kEndSize) return std::nullopt;

  // The end record is the last signature in the final 64 KiB + 22 bytes whose comment length
  // reaches exactly to the end of the file.
  const uint64_t tailSize = std::min<uint64_t>(size, 0xFFFF + kEndSize);
  std::vector<unsigned char> tail(tailSize);
  if (!ReadExactly(in, size - tailSize, tail.data(), tail.size())) return std::nullopt;
  std::optional<size_t> end;
  for (size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
    if (U32(&tail[i]) == kEndSignature && i + kEndSize + U16(&tail[i + 20]) == tail.size()) {
      end = i;
      break;
    }
  }
  if (!end) return std::nullopt;
  const unsigned char* e = &tail[*end];
  const uint64_t endPos = size - tailSize + *end;
  uint64_t count = U16(e + 10), cdSize = U32(e + 12), cdOffset = 0;

  // ZIP64: the locator sits right before the end record and points to the 64-bit record,
  // whose values stand for the classic ones (which may then hold 0xFFFF... markers).
  bool zip64 = false;
  if (endPos >= kLocatorSize) {
    unsigned char loc[kLocatorSize];
    if (ReadExactly(in, endPos - kLocatorSize, loc, sizeof loc) && U32(loc) == kZip64LocatorSignature) {
      unsigned char rec[kZip64EndSize];
      if (!ReadExactly(in, U64(loc + 8), rec, sizeof rec) || U32(rec) != kZip64EndSignature) return std::nullopt;
      count = U64(rec + 32);
      cdSize = U64(rec + 40);
      cdOffset = U64(rec + 48);
      zip64 = true;
    }
  }
  if (!zip64) {
    // Counted back from the end record, so data put before the archive (a self-extracting
    // stub) does not matter.
    if (cdSize > endPos) return std::nullopt;
    cdOffset = endPos - cdSize;
  }
  if (cdSize > kMaxCentralBytes || cdOffset > size || cdSize > size - cdOffset) return std::nullopt;

  std::vector<unsigned char> cd(cdSize);
  if (!cd.empty() && !ReadExactly(in, cdOffset, cd.data(), cd.size())) return std::nullopt;
  std::vector<ZipCentralEntry> out;
  size_t at = 0;
  for (uint64_t i = 0; i < count; ++i) {
    if (cd.size() - at < kCentralSize) return std::nullopt;
    const unsigned char* h = &cd[at];
    if (U32(h) != kCentralSignature) return std::nullopt;
    ZipCentralEntry entry;
    entry.madeBy = U16(h + 4);
    entry.needed = U16(h + 6);
    entry.flags = U16(h + 8);
    entry.method = U16(h + 10);
    entry.dosDateTime = U32(h + 12);
    entry.crc = U32(h + 16);
    entry.compressedSize = U32(h + 20);
    entry.uncompressedSize = U32(h + 24);
    const size_t variable = size_t(U16(h + 28)) + U16(h + 30) + U16(h + 32);
    if (cd.size() - at - kCentralSize < variable) return std::nullopt;
    at += kCentralSize + variable;
    out.push_back(entry);
  }
  return out;
}

}  // namespace kx
