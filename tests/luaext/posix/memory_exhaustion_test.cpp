// Linux only: an address-space limit in a child process. Every host function of the script
// library answers a lack of memory with Lua's memory error, reading its arguments included.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "luaext/luaext_test_state.h"
#include "posix/test_support_posix.h"

namespace kx {
namespace {

// The address space the process holds now.
size_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages * size_t(sysconf(_SC_PAGESIZE));
}

// gcc says so with __SANITIZE_ADDRESS__, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define KX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_ADDRESS_SANITIZER 1
#endif
#endif

// Runs in the release lane: the sanitizer's allocator ends the process on any failed
// allocation instead of throwing, so there is nothing to observe under it.
TEST(MemoryExhaustion, EveryTableAnswersWithTheMemoryError) {
#if defined(KX_ADDRESS_SANITIZER)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit leaves";
#endif
  // One call of each table (two where a table has a function family of its own).
  const std::string calls[] = {
      "os.shellexecute(big)",
      "os.path.join(big, 'x')",
      "os.path.basename(big)",
      "os.path.isfile(big)",
      "os.path.remove(big)",
      "os.path.list(big)",
      "string.trim(big)",
      "string.split(big, ',')",
      "table.loadstrings(big)",
      "table.savestrings({big}, 'kx-never-written.txt')",
      "zip():open(big)",
      "print(big)",
  };
  std::string expected;
  for (const std::string& call : calls) expected += call + ": false, not enough memory\n";
  // math has nothing to copy: the argument is refused, nothing else.
  expected += "math.constrain(big, 1, 2): false, snippet:1: bad argument #1 to 'constrain' (number expected, got string)\n";
  expected += "after: 300000000\n";

  const std::string got = kxtest::RunInChild([&] {
    kxtest::BrixState lua;
    // The 300 MB string is made first; then only a little more address space is left.
    lua.Eval("big = string.rep('x', 300000000) collectgarbage()");
    const rlimit limit{AddressSpaceInUse() + (64u << 20), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return std::string("setrlimit failed");
    std::string out;
    auto run = [&](const std::string& call) {
      out += call + ": " + lua.Eval("return pcall(function() return (" + call + ") end)") + "\n";
    };
    for (const std::string& call : calls) run(call);
    run("math.constrain(big, 1, 2)");
    out += "after: " + lua.Eval("return #big") + "\n";
    return out;
  });
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace kx
