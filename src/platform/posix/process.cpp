// Starting programs on Linux: posix_spawn, never a shell; os.shellexecute's requests without a
// desktop shell to ask.
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
  std::string name = ToUtf8(program);
  if (name.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  const bool search = name.find('/') == std::string::npos;
  // A relative path names the program from here, not from the child's folder.
  std::string path = !search && name[0] != '/' && !workDir.empty() ? ToUtf8(CurrentDirectory()) + "/" + name : name;

  std::vector<std::string> texts;
  texts.reserve(args.size() + 1);
  texts.push_back(name);
  for (const auto& a : args) texts.push_back(ToUtf8(a));
  std::vector<char*> argv;
  for (auto& t : texts) argv.push_back(t.data());
  argv.push_back(nullptr);

  SpawnSetup s;
  // Descriptors a library opened without O_CLOEXEC stay here.
  if (int rc = posix_spawn_file_actions_addclosefrom_np(&s.actions, 3)) return ErrnoCode(rc);
  std::string dir = ToUtf8(workDir);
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

namespace {

bool IsOpenVerb(std::u16string_view verb) {
  constexpr std::u16string_view kOpen = u"open";
  return verb.empty() || std::ranges::equal(verb, kOpen, [](char16_t a, char16_t b) {
           return (a >= u'A' && a <= u'Z' ? char16_t(a + 32) : a) == b;
         });
}

// "scheme:" as URLs begin (RFC 3986): a letter, then letters, digits, "+", "-" or ".".
bool HasUrlScheme(std::u16string_view text) {
  auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  const size_t colon = text.find(u':');
  if (colon == std::u16string_view::npos || colon < 2 || !letter(text[0])) return false;
  return std::all_of(text.begin() + 1, text.begin() + colon, [&](char16_t c) {
    return letter(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
  });
}

}  // namespace

bool ExecuteShellRequest(const ShellRequest& r) {
  if (!IsOpenVerb(r.operation)) return false;
  if (!r.directory.empty() && !DirectoryExists(r.directory)) return false;
  const std::error_code ec = StartProgram(r.file, r.arguments, r.directory);
  if (!ec) return true;
  bool document;
  if (ec == std::errc::permission_denied || ec == std::errc::executable_format_error)
    document = true;  // there, but no program: a document or a folder
  else if (ec == std::errc::no_such_file_or_directory)
    document = GetAttributes(r.file) != kInvalidAttributes || HasUrlScheme(r.file);
  else
    document = false;
  return document && !OpenWithDefaultApplication(r.file);
}

}  // namespace kx::platform
