// Writes small ZIP archives byte by byte (stored entries, every header field as given), so
// tests can hand the zip module archives other tools make, hostile names included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kxtest {

struct StoredZipEntry {
  std::string name;  // bytes as stored
  std::string data;
  uint32_t dosDateTime = 0x46E4528F;  // 2015-07-04 10:20:30
  std::string comment = {};
  uint16_t madeBy = 0x031E;  // Unix, 3.0
  uint16_t needed = 20;
  uint16_t flags = 0;
  uint32_t externalAttributes = 0;
};

// Computes the CRC-32 that ZIP headers carry, bit by bit in reflected order; an empty string only
// has its start value inverted, giving 0.
inline uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : data) {
    crc ^= b;
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in only after a 1 is shifted out.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

inline std::string ZipArchiveBytes(const std::vector<StoredZipEntry>& entries, const std::string& comment = "") {
  // Fields go out little-endian; u16 keeps only the low 16 bits of what it is given.
  auto u16 = [](std::string& s, uint32_t v) { s += char(v & 0xFF), s += char((v >> 8) & 0xFF); };
  auto u32 = [&](std::string& s, uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
  std::string out, central;
  for (const StoredZipEntry& e : entries) {
    // The central record must point back to this local header's offset; both sizes are the same
    // because method 0 (stored) is written.
    const uint32_t offset = uint32_t(out.size()), crc = Crc32(e.data), size = uint32_t(e.data.size());
    u32(out, 0x04034b50);
    u16(out, e.needed), u16(out, e.flags), u16(out, 0), u32(out, e.dosDateTime);
    u32(out, crc), u32(out, size), u32(out, size);
    u16(out, uint32_t(e.name.size())), u16(out, 0);
    out += e.name + e.data;
    u32(central, 0x02014b50);
    u16(central, e.madeBy), u16(central, e.needed), u16(central, e.flags), u16(central, 0);
    u32(central, e.dosDateTime), u32(central, crc), u32(central, size), u32(central, size);
    u16(central, uint32_t(e.name.size())), u16(central, 0), u16(central, uint32_t(e.comment.size()));
    u16(central, 0), u16(central, 0), u32(central, e.externalAttributes), u32(central, offset);
    central += e.name + e.comment;
  }
  // The local header is 30 bytes and a central record 46, so one entry "a" holding "hi" puts the
  // central directory at 33, 47 bytes long.
  const uint32_t centralAt = uint32_t(out.size());
  out += central;
  u32(out, 0x06054b50);
  // A single-disk archive: both disk numbers are 0 and the entry count is written twice.
  u16(out, 0), u16(out, 0), u16(out, uint32_t(entries.size())), u16(out, uint32_t(entries.size()));
  u32(out, uint32_t(central.size())), u32(out, centralAt), u16(out, uint32_t(comment.size()));
  return out + comment;
}

}  // namespace kxtest
