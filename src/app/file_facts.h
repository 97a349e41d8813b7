// Facts about a file that its find data does not hold: the description from the
// folder's description file, the CRC32 of its content, and the expansion of folder
// placeholders in start paths. Plain functions; nothing is kept between calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

// The description of the file or folder `path` from the 4DOS-style description file
// ("DESCRIPT.ION", else "descript.ion") beside it; empty when there is none.
std::u16string ReadDescription(std::u16string_view path);

// CRC32 (as zlib computes it) of the file's content; 0 when the file is missing, is not
// a regular file or cannot be read.
uint32_t FileCrc32(std::u16string_view path);

// `text` with every known folder placeholder ("%APPDATA%", "%TEMP%", ...; any case)
// replaced by its folder. Unknown placeholders stay as written.
std::u16string ExpandFolderNames(std::u16string_view text);

}  // namespace kx
