#include "app/program.h"

#include "platform/platform.h"

namespace kx {

int RunProgram(int argc, char** argv) {
  platform::WriteStderr("\n");
  return 0;
}

}  // namespace kx
