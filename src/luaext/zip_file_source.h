// libzip's view of files, through the platform's file access: paths of any length, and an
// archive saved as every whole file is saved (see platform::OutputFile).
#pragma once

#include <zip.h>

#include <string>

namespace kx {

// Opens the archive `file` with zip_open's flags. Writing builds the new archive completely in
// a temporary file while the old one is still read, and only then saves it over `file`. Null
// with `error` set on failure.
zip_t* OpenZipArchive(const std::u16string& file, int flags, zip_error_t& error);

// A source reading `file` when the archive is written; null on failure (the archive's error).
zip_source_t* ZipFileSource(zip_t* za, const std::u16string& file);

}  // namespace kx
