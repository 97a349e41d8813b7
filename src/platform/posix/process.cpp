// Starting programs on Linux: posix_spawn, never a shell.
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/error.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/utf8.h"

extern char** environ;

namespace kx::platform {
namespace {

std::error_code ErrnoCode(int e) {
  errno = e;
  return LastError();
}

// Started children nobody waits for. Each one that ended stays a zombie until reaped here;
// only these pids are waited for, so other waiters in the process keep their children.
std::mutex gChildrenMutex;
std::vector<pid_t> gChildren;

void ReapEndedChildren() {
  std::erase_if(gChildren, [](pid_t pid) {
    int status;
    pid_t r = waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

// Owns what posix_spawn needs besides the arguments.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

}  // namespace

std::error_code StartProgram(const std::u16string& program, const std::vector<std::u16string>& args,
                             const std::u16string& workDir) {
  std::string name = Narrow(program);
  if (name.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  const bool search = name.find('/') == std::string::npos;
  // A relative path names the program from here, not from the child's folder.
  std::string path = !search && name[0] != '/' && !workDir.empty() ? Narrow(CurrentDirectory()) + "/" + name : name;

  std::vector<std::string> texts;
  texts.reserve(args.size() + 1);
  texts.push_back(name);
  for (const auto& a : args) texts.push_back(Narrow(a));
  std::vector<char*> argv;
  for (auto& t : texts) argv.push_back(t.data());
  argv.push_back(nullptr);

  SpawnSetup s;
  // Descriptors a library opened without O_CLOEXEC stay here.
  if (int rc = posix_spawn_file_actions_addclosefrom_np(&s.actions, 3)) return ErrnoCode(rc);
  std::string dir = Narrow(workDir);
  if (!dir.empty())
    if (int rc = posix_spawn_file_actions_addchdir_np(&s.actions, dir.c_str())) return ErrnoCode(rc);
  // The child starts as from a fresh shell: no blocked signals, none ignored.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setsigdefault(&s.attr, &all);
  posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid;
  int rc = search ? posix_spawnp(&pid, path.c_str(), &s.actions, &s.attr, argv.data(), environ)
                  : posix_spawn(&pid, path.c_str(), &s.actions, &s.attr, argv.data(), environ);
  std::lock_guard lock(gChildrenMutex);
  ReapEndedChildren();
  if (rc != 0) return ErrnoCode(rc);
  gChildren.push_back(pid);
  return {};
}

std::error_code OpenWithDefaultApplication(const std::u16string& target) {
  if (target.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  // xdg-open would read a leading '-' as an option.
  return StartProgram(u"xdg-open", {target[0] == u'-' ? u"./" + target : target});
}

std::optional<bool> RunShellOperation(const std::u16string&, const std::u16string&, const std::u16string&,
                                      const std::u16string&, int32_t) {
  return std::nullopt;
}

}  // namespace kx::platform
