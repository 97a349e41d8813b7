// Linux only: memory that runs out in the lister's own work is an error. Allocations fail
// from a chosen stage on (a library preloaded into the run, tests/posix/alloc_failure_preload.c)
// or under an address-space limit (ulimit -v).
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/lister_harness.h"

// The address and thread sanitizers bring allocators of their own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KX_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KX_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace {

namespace fs = std::filesystem;

const std::string kNoMemory = "Nicht genug Arbeitsspeicher!\n";

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> found;
  for (const auto& e : fs::directory_iterator(fs::path(dir))) found.insert(e.path().filename().string());
  return found;
}

// Three nested folders of 200 files each: a list of about 60 KB.
struct Tree {
  kxtest::TempDir t;
  kxtest::TempDir outDir;  // outside the scanned tree
  Tree() {
    std::string folder;
    for (const char* sub : {"", "one/", "one/two/"}) {
      folder += sub;
      for (int i = 0; i < 200; ++i)
        t.File(folder + "a-file-name-long-enough-to-make-a-list-of-some-size-" + std::to_string(i) + ".txt", "x");
    }
  }
};

// Each stage of a run, from the first allocation after its message on: the walk must not end
// as if nothing was found (status 0), and no later stage may abort on std::bad_alloc.
TEST(ListerMemory, EachStageEndsWithTheMessageAndStatus1) {
#if defined(KX_SANITIZER_ALLOCATOR)
  GTEST_SKIP() << "a sanitizer's allocator cannot be preloaded over; the release lane runs this";
#endif
  Tree tr;
  const std::string existing = tr.outDir / "old.txt", fresh = tr.outDir / "new.txt";
  kxtest::WriteFile(existing, "old");
  struct Case {
    const char* stage;
    std::vector<std::string> opts;
    const char* after;   // the message from which allocations fail
    const char* minimum;  // only allocations of at least this many bytes fail
  };
  const Case cases[] = {
      // A mask that matches nothing: only the walk allocates.
      {"walk", {"nothing.none", "/r"}, "Scanne: ", "0"},
      // Only the list's blocks are that large.
      {"collection", {"*", "/r"}, "Scanne: ", "131072"},
      {"formatting", {"*", "/r", "/g", "/ft"}, "Formatiere Liste ...", "0"},
      {"sort", {"*", "/r", "/fs"}, "Sortiere Liste ...", "0"},
      // Lines and fields are small; the buffer of standard output grows past 16 KB.
      {"standard output", {"*", "/r", "/g"}, "Formatiere Liste ...", "16384"},
      {"saving a new file, before it is opened", {"*", "/r", "/e" + fresh}, "Speichere Liste ...", "0"},
      // The temporary file is made by then; the text is gathered in blocks of some KB.
      {"saving over a file, while writing", {"*", "/r", "/e" + existing}, "Speichere Liste ...", "4096"},
      {"saving a new file, while writing", {"*", "/r", "/e" + fresh}, "Speichere Liste ...", "4096"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    std::vector<std::string> args{tr.t.path()};
    args.insert(args.end(), c.opts.begin(), c.opts.end());
    kxtest::RunResult r = kxtest::RunKandorex(args, "",
                                              {std::string("LD_PRELOAD=") + KX_ALLOC_FAILURE_LIB,
                                               std::string("KX_FAIL_ALLOC_AFTER=") + c.after,
                                               std::string("KX_FAIL_ALLOC_MIN=") + c.minimum});
    EXPECT_EQ(r.status, 1) << r.err;
    // The status line is cleared, then the message is the last line.
    const std::string tail = kxe2e::kClearStatus + kNoMemory;
    ASSERT_GE(r.err.size(), tail.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
    EXPECT_NE(r.err.find(c.after), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Fertig!"), std::string::npos) << r.err;
    // No output file is made or changed, and no temporary file is left.
    EXPECT_EQ(kxtest::ReadFile(existing), "old");
    EXPECT_EQ(Entries(tr.outDir.path()), std::set<std::string>{"old.txt"});
  }
}

// The run the fault was found with: an address-space limit the collection outgrows (the hex
// content of a 64 MB file is a line of 128 MB). With /q standard error holds the message alone.
TEST(ListerMemory, AnAddressSpaceLimitDuringTheWalk) {
#if defined(KX_SANITIZER_ALLOCATOR)
  GTEST_SKIP() << "the address and thread sanitizers cannot run under a virtual-memory limit; the release lane runs this";
#endif
  Tree tr;
  std::string big = tr.t / "big.bin";
  int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t(1) << 26), 0);  // sparse
  close(fd);
  const std::string out = tr.outDir / "l.txt";
  std::vector<std::string> argv{"/bin/sh", "-c", "ulimit -v 100000 && exec \"$0\" \"$@\"", KANDOREX_BIN,
                                tr.t.path(), "*", "/r", "/q", "/lx67108864", "/e" + out};
  kxtest::RunResult r = kxtest::Run(argv, "", "", kxe2e::Env());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, kNoMemory);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Entries(tr.outDir.path()), std::set<std::string>{});
}

}  // namespace
