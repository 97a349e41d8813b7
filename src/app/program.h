// The program entry: banner, help, the run sequence and the exit status.
#pragma once

#include "scan/dir_scan.h"

namespace kx {

// Ends the program with an exit status, from anywhere in the run (also from inside a walk).
struct ProgramExit : WalkAbort {
  explicit ProgramExit(int s) : status(s) {}
  int status;
};

int RunProgram(int argc, char** argv);

}  // namespace kx
