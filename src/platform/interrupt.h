// A run ended from outside: Ctrl-C, and on Linux also a request to end (SIGTERM), a lost
// terminal (SIGHUP) and the file size limit (SIGXFSZ). The run still ends the system's usual
// way (by that signal), but a save in progress leaves no temporary file (see OutputFile) and
// the text set here goes to standard error first.
#pragma once

#include <string_view>

namespace kx::platform {

// The text for standard error at such an end (the lister: the blank line that clears its
// status line); empty: none. At most 255 bytes are kept.
void SetInterruptText(std::string_view text);

}  // namespace kx::platform
