// Standard streams.
#pragma once

#include <string_view>
#include <system_error>

namespace kx::platform {

// Standard output is buffered. A failed write drops what was buffered and returns its
// reason; so does the flush. A closed pipe ends the process the system's usual way (SIGPIPE
// on Linux); std::errc::broken_pipe comes back only where that signal is ignored.
std::error_code WriteStdout(std::string_view text);
std::error_code FlushStdout();
bool StdoutIsTerminal();
bool StderrIsTerminal();
void WriteStderr(std::string_view text);  // unbuffered; failures are not reported
// What ends a message line on the console (standard error, a script's print): LF on Linux,
// CR LF on Windows. List lines on standard output end with LF alone everywhere.
std::string_view ConsoleLineBreak();
// One character from standard input; -1 at its end or on error.
int ReadStdinChar();

}  // namespace kx::platform
