// Linux only: a save ended by a signal, on the path of file systems without unnamed temporary
// files, where the new content has a name ".NAME.XXXXXX" beside the target until Commit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/output_file.h"
#include "platform/posix/temp_file.h"
#include "platform/utf8.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using kx::platform::FromUtf8;
using kx::platform::OutputFile;

size_t EntriesIn(const std::string& dir) {
  return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// The child saves a long text and is ended once its temporary file holds a part of it (the
// signal sent to itself, or SIGXFSZ by the kernel at the file size limit). It must die by
// that signal, leaving the old file whole and nothing beside it.
TEST(OutputFileSignals, NamedTemporaryFileIsRemoved) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
    SCOPED_TRACE(strsignal(sig));
    kxtest::TempDir t;
    const std::string target = t.File("t.txt", "old");
    const pid_t pid = fork();
    if (pid == 0) {
      kx::platform::posix::UseUnnamedTempFiles(false);
      OutputFile out;
      if (out.Open(FromUtf8(target))) _exit(3);
      if (sig == SIGXFSZ) {
        const rlimit limit{1 << 20, 1 << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      const std::string block(1 << 18, 'n');
      for (int i = 0; i < 8; ++i) {
        if (out.Write(block)) _exit(4);
        if (i == 2) {
          if (EntriesIn(t.path()) != 2) _exit(5);  // the temporary file is there, with a name
          if (sig != SIGXFSZ) raise(sig);
        }
      }
      _exit(6);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig) << "status " << st;
    EXPECT_EQ(EntriesIn(t.path()), 1u);
    EXPECT_EQ(kxtest::ReadFile(target), "old");
  }
}

}  // namespace
