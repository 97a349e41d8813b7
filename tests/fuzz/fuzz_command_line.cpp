// Command lines: TFileScan.Init on any argument vector (arguments separated by zero bytes).
// Standard input and output are empty (help pauses end at once), and no argument names a
// script: Init only reads settings, it never walks. The program's messages (the banner and
// usage text of nearly every input) go to /dev/null while Init runs; the sanitizers report
// to the real standard error.
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/file_scan.h"
#include "app/program.h"
#include "fuzz_support.h"

namespace {

int realStderr = -1, nullFd = -1;

// Standard error goes to /dev/null while it lives, and back to where it was after.
struct Silenced {
  Silenced() { dup2(nullFd, 2); }
  ~Silenced() { dup2(realStderr, 2); }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!std::freopen("/dev/null", "r", stdin) || !std::freopen("/dev/null", "w", stdout))
    kxfuzz::Fail("cannot redirect the standard streams");
  realStderr = fcntl(2, F_DUPFD_CLOEXEC, 3);
  nullFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (realStderr < 0 || nullFd < 0) kxfuzz::Fail("cannot redirect the standard streams");
  __sanitizer_set_report_fd(reinterpret_cast<void*>(intptr_t(realStderr)));
  kxfuzz::ResetWork();  // relative start paths resolve inside the scratch folder
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += char(data[i]);
    }
  }
  std::vector<std::string> kept;
  for (const std::string& a : args) {
    const bool script = a.size() >= 2 && (a[0] == '/' || a[0] == '-') && std::toupper(static_cast<unsigned char>(a[1])) == 'S';
    if (!script) kept.push_back(a);
  }
  kx::TFileScan scan;
  try {
    Silenced quiet;
    scan.Init(kept);
  } catch (const kx::ProgramExit&) {
    // a wrong start folder ends the run: an answer, not a fault
  }
  return 0;
}
