// Test helpers that only POSIX systems have: terminals, signals, children that share this
// process's memory image, other users.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

namespace kxtest {

// Runs a program with standard output and/or standard error each on a pseudo-terminal of
// its own (raw: the bytes arrive as written), the other streams on pipes, standard input
// empty.
RunResult RunOnTerminal(const std::vector<std::string>& argv, bool stdoutTerminal, bool stderrTerminal,
                        const std::string& cwd = "", const std::vector<std::string>& env = {});
// Runs a program whose standard output is a pipe without reader, with SIGPIPE at its default
// or ignored (inherited as SIG_IGN). `out` stays empty.
RunResult RunIntoClosedPipe(const std::vector<std::string>& argv, bool ignoreSigpipe,
                            const std::string& cwd = "", const std::vector<std::string>& env = {});

// Runs `fn` in a child process as an unprivileged user (the account "nobody" when the tests
// run as root, the current user otherwise) and returns the text `fn` returned. Permission
// cases use it so that they are real under root too. Throws when the child fails.
std::string RunUnprivileged(const std::function<std::string()>& fn);
// Runs `fn` in a child process (as the unprivileged user when asked) and returns its text;
// throws when the child fails. For limits and identities the test process must not take on.
std::string RunInChild(const std::function<std::string()>& fn, bool unprivileged = false);

// Nested folders below `base` whose path is longer than one system call takes (at least
// `length` bytes), made folder by folder relative to open folders. Removed with all they
// hold when the object goes.
class DeepFolder {
 public:
  explicit DeepFolder(const std::string& base, size_t length = 5000);
  ~DeepFolder();
  DeepFolder(const DeepFolder&) = delete;
  DeepFolder& operator=(const DeepFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string top_, path_;
};

}  // namespace kxtest
