// Linux only: limits set with ulimit, folders made relative to open ones, /proc. Hostile
// sizes: trees deeper than any path the kernel takes in one call, counts far beyond a file's
// size, files whose size says nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/lister_harness.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KX_SANITIZER_MAPS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KX_SANITIZER_MAPS 1
#endif
#endif

namespace {

using kxe2e::Kx;

void WriteAt(int dirfd, const char* name, const std::string& content) {
  int fd = openat(dirfd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << name;
  ASSERT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
  close(fd);
}

std::string Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t k = text.find(what); k != std::string::npos; k = text.find(what, k + 1)) ++n;
  return std::to_string(n);
}

// 3000 folders deep (paths of ~90 000 bytes), with a file, its description and its
// checksum at the top, the middle and the bottom; listed under a limit of 64 descriptors.
TEST(ListerLimits, DeepTreeUnderADescriptorLimit) {
  kxtest::TempDir t;
  const std::string seg = "folder_with_a_longish_name_";
  int fd = open(t.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string deepest = t.path();
  for (int i = 0; i < 3000; ++i) {
    if (i == 0 || i == 1500 || i == 2999) {
      std::string name = "f";
      name.append(std::to_string(i)).append(".txt");
      WriteAt(fd, name.c_str(), "123456789");
      WriteAt(fd, "DESCRIPT.ION", name + " Tiefe " + std::to_string(i) + "\r\n");
    }
    std::string d = seg + std::to_string(i);
    ASSERT_EQ(mkdirat(fd, d.c_str(), 0755), 0);
    int next = openat(fd, d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(next, 0);
    close(fd);
    fd = next;
    if (i < 2999) deepest += "/" + d;
  }
  close(fd);

  std::vector<std::string> argv{"/bin/sh", "-c", "ulimit -n 64 && exec \"$0\" \"$1\" '*.txt' /r /q /c /b",
                                KANDOREX_BIN, t.path()};
  kxtest::RunResult r = kxtest::Run(argv, "", "", kxe2e::Env());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Count(r.out, "\n"), "3");
  EXPECT_EQ(Count(r.out, "CBF43926"), "3") << "every file checksummed";
  for (int i : {0, 1500, 2999}) {
    std::string line = "CBF43926  Tiefe " + std::to_string(i);
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  }
  EXPECT_NE(r.out.find(deepest + "/f2999.txt "), std::string::npos);

  // A start path longer than one system call takes is a path like any other.
  ASSERT_GT(deepest.size(), 4096u);
  r = Kx({deepest, "*.txt", "/q", "/c"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, deepest + "/f2999.txt  CBF43926\n");
  // rm works relative to open folders; the temporary folder's own clean-up uses paths.
  EXPECT_EQ(kxtest::Run({"/bin/rm", "-rf", t / (seg + "0")}).status, 0);
}

// A byte count far beyond the file's size fails at once, without reading the file or
// reserving the count: under a memory limit the list is still written.
TEST(ListerLimits, ContentCountBeyondTheFileReadsNothing) {
#if defined(KX_SANITIZER_MAPS)
  GTEST_SKIP() << "the address and thread sanitizers cannot run under a virtual-memory limit";
#else
  kxtest::TempDir t;
  t.File("f.txt", "AB");
  // A sparse file of 1 GiB: reading it would cost the memory the limit refuses.
  std::string big = t / "big.bin";
  int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t(1) << 30), 0);
  close(fd);
  std::vector<std::string> argv{"/bin/sh", "-c",
                                "ulimit -v 400000 && exec \"$0\" . 'f.txt;big.bin' /l2000000000 /q", KANDOREX_BIN};
  kxtest::RunResult r = kxtest::Run(argv, "", t.path(), kxe2e::Env());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(t / "f.txt" + "    <Lesefehler>\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(t / "big.bin" + "  <Lesefehler>\n"), std::string::npos) << r.out;
#endif
}

// Files that report the size 0 but have content are read up to the count.
TEST(ListerLimits, FilesOfSizeZeroAreStillRead) {
  kxtest::RunResult r = Kx({"/proc/self", "status", "/q", "/l5"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "/proc/self/status  Name:\n");
}

}  // namespace
