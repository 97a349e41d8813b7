// Starting other programs. Never through a shell: each argument reaches the program as given.
#pragma once

#include <cstdint>
#include <optional>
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

// Asks the desktop shell to perform `operation` on `file` (ShellExecuteW: empty `parameters`
// and `directory` are passed as absent, `show` is the show-window code) and tells whether it
// reports success. nullopt where the system has no such shell (Linux): the caller then starts
// programs and opens documents itself.
std::optional<bool> RunShellOperation(const std::u16string& operation, const std::u16string& file,
                                      const std::u16string& parameters, const std::u16string& directory,
                                      int32_t show);

// Opens a file, folder or URL with the application the desktop associates with it
// (xdg-open here).
std::error_code OpenWithDefaultApplication(const std::u16string& target);

}  // namespace kx::platform
