// The program entry: banner, help, the run sequence and the exit status.
#pragma once

namespace kx {

int RunProgram(int argc, char** argv);

}  // namespace kx
