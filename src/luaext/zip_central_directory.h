// The central-directory fields of a ZIP file exactly as stored: libzip keeps them to itself
// (or normalises them), and scripts want the raw words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kx {

struct ZipCentralEntry {
  uint16_t madeBy = 0, needed = 0, flags = 0, method = 0;
  uint32_t dosDateTime = 0;  // time in the low 16 bits, date in the high 16 bits
  uint32_t crc = 0, compressedSize = 0, uncompressedSize = 0;
};

// The headers in archive order; nullopt when the file is no ZIP archive or is damaged.
std::optional<std::vector<ZipCentralEntry>> ReadZipCentralDirectory(const std::u16string& file);

}  // namespace kx
