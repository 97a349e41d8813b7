// libzip's view of files, through the platform's file access: paths of any length, and an
// archive saved as every whole file is saved (see platform::OutputFile).
#pragma once

#include <zip.h>

#include <cstdint>
#include <memory>
#include <string>

struct libdeflate_compressor;

namespace kx {

// Opens the archive `file` with zip_open's flags. Writing builds the new archive completely in
// a temporary file while the old one is still read, and only then saves it over `file`. Null
// with `error` set on failure.
zip_t* OpenZipArchive(const std::u16string& file, int flags, zip_error_t& error);

// A source reading `file` when the archive is written; null on failure (the archive's error).
// `size`: the file's size when it was added, what libzip is told before the file is read.
zip_source_t* ZipFileSource(zip_t* za, const std::u16string& file, uint64_t size);

// The same for a file to be deflated that is small enough to be read whole: read and
// compressed at once, with `deflater` (from NewZipDeflater, shared by an archive's entries).
std::shared_ptr<libdeflate_compressor> NewZipDeflater(int level);
zip_source_t* ZipDeflatedFileSource(zip_t* za, const std::u16string& file, uint64_t size,
                                    std::shared_ptr<libdeflate_compressor> deflater);

}  // namespace kx
