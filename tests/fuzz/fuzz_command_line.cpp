// Command lines: TFileScan.Init on any argument vector (arguments separated by zero bytes).
// Standard input and output are empty (help pauses end at once), and no argument names a
// script: Init only reads settings, it never walks.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/file_scan.h"
#include "app/program.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!std::freopen("/dev/null", "r", stdin) || !std::freopen("/dev/null", "w", stdout))
    kxfuzz::Fail("cannot redirect the standard streams");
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
    scan.Init(kept);
  } catch (const kx::ProgramExit&) {
    // a wrong start folder ends the run: an answer, not a fault
  }
  return 0;
}
