// Starting other programs. Never through a shell: each argument reaches the program as given.
#pragma once

#include <cstdint>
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

// What a script asks the desktop shell for (os.shellexecute): an operation ("open", "edit" …)
// on a file, folder, program or URL, with parameters, the started program's folder and a
// show-window code. `arguments` holds `parameters` split as a command line by the caller, for
// systems that start the program themselves.
struct ShellRequest {
  std::u16string operation, file, parameters, directory;
  std::vector<std::u16string> arguments;
  int32_t show = 1;
};

// Performs the request and tells whether it succeeded. Windows asks its shell (ShellExecuteW:
// empty parameters and folder are passed as absent). Linux has no such shell: only "open" (or
// no verb) has a counterpart there, the show code none; a program is started directly with
// `arguments`, and a document, folder or URL goes to the desktop's default application. The
// file is taken from the current folder; `directory` is only the started program's.
bool ExecuteShellRequest(const ShellRequest& request);

// Opens a file, folder or URL with the application the desktop associates with it
// (xdg-open here).
std::error_code OpenWithDefaultApplication(const std::u16string& target);

}  // namespace kx::platform
