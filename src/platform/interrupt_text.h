// Internal to the platform layer: what the handler of an interrupted run reads, and that
// handler, installed once (by the first text set or temporary file guarded).
#pragma once

#include <string_view>

namespace kx::platform {

// The text set by SetInterruptText, in a fixed buffer: safe to read in a signal handler.
std::string_view InterruptText();
// Installs the system's handler of an interrupted run (posix/ and win32/); once.
void InstallInterruptHandler();

}  // namespace kx::platform
