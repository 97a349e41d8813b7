// Starting other programs. Never through a shell: each argument reaches the program as given.
#pragma once

#include <string>
#include <system_error>
#include <vector>

#include "platform/error.h"

namespace kx::platform {

// Starts `program` with the arguments `args` (the program's own name comes first by itself)
// and returns once it runs (or failed to start); nobody waits for it to end. A name without
// a separator is looked up in PATH; a relative path counts from the current folder, also
// when `workDir` (the child's current folder, empty: this process's) is given. The child
// gets standard input, output and error and no other open file of this process. A missing
// program or work folder: errc::no_such_file_or_directory.
std::error_code StartProgram(const std::u16string& program, const std::vector<std::u16string>& args,
                             const std::u16string& workDir = {});

// Opens a file, folder or URL with the application the desktop associates with it
// (xdg-open here).
std::error_code OpenWithDefaultApplication(const std::u16string& target);

}  // namespace kx::platform
