// The console: the fixed texts (banner, help, the pause between help pages), the messages
// on standard error and what may reach a terminal.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace kx {

// Tests once for the run whether standard output and standard error are terminals; call
// before anything is written.
void DetectTerminals();
bool StdoutToTerminal();
bool StderrToTerminal();

// `text` (UTF-8) as it may be shown on a terminal: every control character (C0, DEL, C1)
// and every byte that is not part of well-formed UTF-8 (a name's escaped raw byte) becomes
// one '?', as ls shows them; the width in UTF-16 units stays the same. Returns `text`
// itself when nothing needs replacing, else the copy made in `scratch`.
std::string_view TerminalSafe(std::string_view text, std::string& scratch);
// TerminalSafe when standard error is a terminal; `text` unchanged otherwise.
std::string_view ForStderr(std::string_view text, std::string& scratch);

// Written over the status line when the walk is done (and when the run is interrupted): 70
// blanks and a carriage return.
inline constexpr std::string_view kClearStatusLine =
    "                                                                      \r";
static_assert(kClearStatusLine.size() == 71);
// Overwrites the status line with blanks (no line feed). Allocates nothing: it also runs
// when memory has run out.
void ClearStatusLine();
// Writes one line (with the platform line break) to standard error.
void WriteErrLine(std::string_view text);
// Reports a failed write to standard output: nothing for a closed pipe (its reader wants
// no more), the reason otherwise.
void ReportStdoutFailure(std::error_code error);
// Reports it and ends the run with status 1.
[[noreturn]] void StdoutFailed(std::error_code error);
void Banner(bool withContact);
void HelpText(bool full);
void Pause();

}  // namespace kx
