// Test helpers that only POSIX systems have: terminals, signals, children that share this
// process's memory image, other users.
#pragma once

#include <sys/types.h>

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

// A program running beside the test, to be ended from outside at a point the test chooses:
// standard input is a pipe kept open until Finish, standard output and error are collected.
// Killed and reaped if it is still running when the object goes.
class RunningProgram {
 public:
  RunningProgram(const std::vector<std::string>& argv, const std::string& cwd = "",
                 const std::vector<std::string>& env = {});
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  pid_t pid() const { return pid_; }
  // Waits until `ready` holds (asked every few milliseconds, given standard error so far);
  // false when the program ended first or 60 seconds passed.
  bool WaitUntil(const std::function<bool(const std::string& err)>& ready);
  // Closes standard input, reads both streams to their end and waits for the program.
  RunResult Finish();

 private:
  void Drain(int timeoutMs);
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  RunResult result_;
};

// Holds every read of a file (fanotify's access permission, as root) until Release: a reader
// then waits in the kernel, at a point the test knows. Released when the object goes.
class ReadGate {
 public:
  explicit ReadGate(const std::string& path);
  ~ReadGate() { Release(); }
  ReadGate(const ReadGate&) = delete;
  ReadGate& operator=(const ReadGate&) = delete;
  // Waits (at most 60 seconds) until a process reads the file; false when none did.
  bool WaitForReader();
  void Release();

 private:
  int fd_ = -1;
  int held_ = -1;  // the reader's event, answered at Release
};

// A tmpfs of `bytes` mounted (by root) on a fresh folder below `parent`; unmounted when the
// object goes. For saves that meet a full disk.
class SmallTmpfs {
 public:
  SmallTmpfs(const std::string& parent, size_t bytes);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  const std::string& path() const { return path_; }
  // Fills it with a file until only about `bytes` stay free.
  void LeaveFree(size_t bytes) const;

 private:
  std::string path_;
};

}  // namespace kxtest
