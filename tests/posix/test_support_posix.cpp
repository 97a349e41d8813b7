// POSIX side of the test helpers: fork and exec, pipes, terminals, other users.
#include "posix/test_support_posix.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <poll.h>
#include <sched.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kxtest {

const char kDirSep = '/';

// The third argument 1 of setenv replaces a value already set; an empty optional removes the
// variable instead.
void SetEnv(const std::string& name, const std::optional<std::string>& value) {
  if (value) setenv(name.c_str(), value->c_str(), 1);
  else unsetenv(name.c_str());
}

// tzset makes the C library read TZ again, so a zone set through SetEnv takes effect in later
// local-time conversions.
void PinZone() { tzset(); }

TempDir::TempDir(const std::string& parent) {
  // An empty parent means the system's temporary folder; mkdtemp replaces the six X's in place,
  // which is why the template lives in a writable std::string.
  std::string tmpl = ((parent.empty() ? fs::temp_directory_path() : fs::path(parent)) / "kxtest.XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed below " + tmpl);
  // mkdtemp creates the folder with mode 0700; 0755 lets other users, such as a child running as
  // another account, enter and list it.
  chmod(tmpl.c_str(), 0755);
  path_ = tmpl;
}

TempDir::~TempDir() {
  // Make everything removable again (tests may take permissions away).
  std::error_code ec;
  // The error_code overloads keep the destructor from throwing; folders that can't be opened are
  // skipped rather than ending the walk, and each folder met (a link to one is left alone) gets
  // write and search bits back so remove_all can delete what it holds.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
  }
  // If the top folder itself had lost its permissions, the recursive walk above found nothing;
  // once the top is restored, its direct entries are reachable and are restored here.
  chmod(path_.c_str(), 0755);
  for (auto& e : fs::directory_iterator(path_, ec)) chmod(e.path().c_str(), 0755);
  // Failures are left in ec rather than thrown, since a destructor must not throw.
  fs::remove_all(path_, ec);
}

unsigned HardLinkCount(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link reports its target's count; a path that can't be
  // stat'ed throws.
  if (stat(path.c_str(), &st) != 0) throw std::runtime_error("stat " + path);
  return unsigned(st.st_nlink);
}

void SetTimes(const std::string& path, long long mtime, long long atime) {
  // utimensat takes the access time first and the modification time second, in whole seconds with
  // zero nanoseconds; AT_SYMLINK_NOFOLLOW sets a symbolic link's own times rather than its
  // target's.
  struct timespec ts[2] = {{time_t(atime), 0}, {time_t(mtime), 0}};
  if (utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW) != 0)
    throw std::runtime_error("utimensat " + path);
}

namespace {

// In a child whose standard streams are set: folder and environment, then the program.
[[noreturn]] void ExecIn(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::vector<std::string>& env) {
  // 126 and 127 are the codes a shell reports for a program that can't be run or can't be found;
  // they reach the test as RunResult::status.
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
  // putenv keeps the pointer it is given, so each "NAME=value" is copied to memory that outlives
  // the loop's strings; the entries add to or replace the inherited environment that execvp passes
  // on.
  for (const auto& e : env) putenv(strdup(e.c_str()));
  std::vector<char*> a;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  // execvp searches PATH when argv[0] has no slash and returns only on failure.
  execvp(a[0], a.data());
  _exit(127);
}

RunResult RunOn(bool oneProcessor, const std::vector<std::string>& argv, const std::string& stdinText,
                const std::string& cwd, const std::vector<std::string>& env) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    // The child keeps only the lowest-numbered processor of its current mask, e.g. a mask of {2,
    // 3, 5} becomes {2}; the mask survives exec.
    if (oneProcessor) {  // the first processor this process may use
      cpu_set_t set;
      if (sched_getaffinity(0, sizeof set, &set) != 0) _exit(126);
      int first = 0;
      while (!CPU_ISSET(first, &set)) ++first;
      CPU_ZERO(&set);
      CPU_SET(first, &set);
      if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(126);
    }
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Leftover copies must go: an open in[1] in the child would keep its standard input from ever
    // ending, and stray write ends of out and err would keep the parent's reads from ever ending.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    ExecIn(argv, cwd, env);
  }
  // End of file on out[0] and err[0] arrives only once every write end is closed, so the parent
  // drops its copies too.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Feed standard input, then close it so that reads see its end.
  size_t off = 0;
  while (off < stdinText.size()) {
    ssize_t w = write(in[1], stdinText.data() + off, stdinText.size() - off);
    // A zero or failed write stops feeding; any text not yet written is dropped.
    if (w <= 0) break;
    off += size_t(w);
  }
  close(in[1]);
  RunResult r;
  // Both streams are polled together, so a child filling one pipe while the test waits on the
  // other can't stall.
  struct pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report only POLLHUP; the read that follows then returns 0.
      if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(p[i].fd, buf, sizeof buf);
      // End of file or an error closes that stream and sets its fd to -1, which poll skips; the
      // loop ends once both are closed.
      if (n <= 0) {
        close(p[i].fd);
        p[i].fd = -1;
        --open;
      } else {
        (i == 0 ? r.out : r.err).append(buf, size_t(n));
      }
    }
  }
  int st = 0;
  waitpid(pid, &st, 0);
  // A normal exit gives its code, death by a signal 128 plus the signal's number, e.g. SIGKILL (9)
  // gives 137.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

}  // namespace

RunResult Run(const std::vector<std::string>& argv, const std::string& stdinText, const std::string& cwd,
              const std::vector<std::string>& env) {
  return RunOn(false, argv, stdinText, cwd, env);
}

RunResult RunOnOneProcessor(const std::vector<std::string>& argv, const std::string& stdinText,
                            const std::string& cwd, const std::vector<std::string>& env) {
  return RunOn(true, argv, stdinText, cwd, env);
}

bool RunningAsRoot() { return geteuid() == 0; }

namespace {

// In the child: standard input empty, `out` and `err` as standard output and error, then exec.
[[noreturn]] void ExecWith(const std::vector<std::string>& argv, int out, int err, const std::string& cwd,
                           const std::vector<std::string>& env) {
  // Standard input is /dev/null, so the program's first read sees end of file.
  int in = open("/dev/null", O_RDONLY);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  // Closing 3 to 1023 leaves the child only 0, 1 and 2, including dropping the originals of out
  // and err and every terminal or pipe end the parent keeps.
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  ExecIn(argv, cwd, env);
}

// A pseudo-terminal in raw mode: fds[0] the master, fds[1] the terminal side.
void OpenRawTerminal(int fds[2]) {
  // O_NOCTTY keeps the master from becoming this process's controlling terminal; grantpt and
  // unlockpt must succeed before the terminal side can be opened through ptsname.
  int m = posix_openpt(O_RDWR | O_NOCTTY);
  if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) throw std::runtime_error("posix_openpt");
  int s = open(ptsname(m), O_RDWR | O_NOCTTY);
  struct termios t;
  if (s < 0 || tcgetattr(s, &t) != 0) throw std::runtime_error("pty");
  // cfmakeraw turns off echo, line editing and output processing such as "\n" becoming "\r\n", so
  // what the master reads is what the program wrote.
  cfmakeraw(&t);
  tcsetattr(s, TCSANOW, &t);
  fds[0] = m;
  fds[1] = s;
}

int ExitStatus(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st); }

}  // namespace

RunResult RunOnTerminal(const std::vector<std::string>& argv, bool stdoutTerminal, bool stderrTerminal,
                        const std::string& cwd, const std::vector<std::string>& env) {
  // For a terminal, slot 0 is the master and slot 1 the terminal side; for a pipe, the read and
  // write ends, in pipe()'s own order.
  int fds[2][2];  // per stream: the side read here, the child's side
  const bool tty[2] = {stdoutTerminal, stderrTerminal};
  for (int i = 0; i < 2; ++i) {
    if (tty[i])
      OpenRawTerminal(fds[i]);
    else if (pipe(fds[i]) != 0)
      throw std::runtime_error("pipe");
  }
  pid_t pid = fork();
  if (pid == 0) ExecWith(argv, fds[0][1], fds[1][1], cwd, env);
  // Once the child has closed its side, a terminal's master reads as EIO (after what is
  // still pending), a pipe as its end.
  for (int i = 0; i < 2; ++i) close(fds[i][1]);
  RunResult r;
  std::string* text[2] = {&r.out, &r.err};
  struct pollfd p[2] = {{fds[0][0], POLLIN, 0}, {fds[1][0], POLLIN, 0}};
  char buf[65536];
  for (int left = 2; left > 0;) {
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // POLLERR is accepted too, since a master whose terminal side is closed may report only
      // that.
      if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n > 0) {
        text[i]->append(buf, size_t(n));
      } else if (!(n < 0 && errno == EINTR)) {
        close(p[i].fd);
        p[i].fd = -1;
        --left;
      }
    }
  }
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = ExitStatus(st);
  return r;
}

RunResult RunIntoClosedPipe(const std::vector<std::string>& argv, bool ignoreSigpipe, const std::string& cwd,
                            const std::vector<std::string>& env) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  // With no reader from the start, the child's first write to standard output fails with EPIPE and
  // raises SIGPIPE.
  close(out[0]);  // no reader, from the start
  pid_t pid = fork();
  if (pid == 0) {
    // A signal set to SIG_IGN stays ignored across exec, so the program starts with SIGPIPE
    // ignored; SIG_DFL restores the default of ending the process.
    signal(SIGPIPE, ignoreSigpipe ? SIG_IGN : SIG_DFL);
    ExecWith(argv, out[1], err[1], cwd, env);
  }
  close(out[1]);
  close(err[1]);
  RunResult r;
  char buf[65536];
  // Only standard error is read, to its end, retrying reads cut by a signal.
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR);)
    if (n > 0) r.err.append(buf, size_t(n));
  close(err[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = ExitStatus(st);
  return r;
}

// fn runs in a forked copy of the test process, so identity, limits or memory it changes stay in
// the child; its text comes back through a pipe.
std::string RunInChild(const std::function<std::string()>& fn, bool unprivileged) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (unprivileged && RunningAsRoot()) {
      struct passwd* pw = getpwnam("nobody");
      // Groups are dropped before the group id, and both before the user id, since after setuid
      // the process can no longer change them; exit 3 marks a failed switch and exit 4 a failed
      // write, either of which makes the parent throw.
      if (!pw || setgroups(0, nullptr) != 0 || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0) _exit(3);
    }
    std::string out = fn();
    size_t off = 0;
    while (off < out.size()) {
      ssize_t w = write(fds[1], out.data() + off, out.size() - off);
      if (w <= 0) _exit(4);
      off += size_t(w);
    }
    // _exit skips the destructors and atexit handlers of the copied test process, which belong to
    // the parent.
    _exit(0);
  }
  close(fds[1]);
  std::string got;
  char buf[4096];
  // End of file arrives once the child exits and closes its write end; the parent's copy was
  // closed above.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  // An exception escaping fn ends the child through std::terminate, a signal, and so is reported
  // here too.
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) throw std::runtime_error("child failed");
  return got;
}

std::string RunUnprivileged(const std::function<std::string()>& fn) { return RunInChild(fn, true); }

// Each step makes one 200-byte folder relative to the descriptor of the one before, so no call
// sees the whole path; e.g. a 20-byte base and length 5000 take 25 steps, giving 20 + 25 × 201 =
// 5045 bytes.
DeepFolder::DeepFolder(const std::string& base, size_t length) : path_(base) {
  const std::string part(200, 'd');
  int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + base);
  while (path_.size() < length) {
    // EEXIST is accepted, so a chain left by an earlier object is reused.
    if (mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) throw std::runtime_error("mkdirat");
    fchmodat(fd, part.c_str(), 0777, 0);  // other users' cases write there too
    int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    if (next < 0) throw std::runtime_error("openat");
    fd = next;
    // top_ names the first folder made, the one the destructor removes; when base is already at
    // least `length` long, nothing is made and top_ stays empty.
    if (top_.empty()) top_ = base + "/" + part;
    path_ += "/" + part;
  }
  close(fd);
}

// rm works relative to open folders: paths of any length.
DeepFolder::~DeepFolder() {
  if (!top_.empty()) Run({"/bin/rm", "-rf", top_});
}

RunningProgram::RunningProgram(const std::vector<std::string>& argv, const std::string& cwd,
                               const std::vector<std::string>& env) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Closing 3 to 1023 drops the pipe originals and this process's other descriptors, so only 0,
    // 1 and 2 stay open.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    ExecIn(argv, cwd, env);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
}

RunningProgram::~RunningProgram() {
  if (pid_ > 0) {
    // Finish then reads both streams to their end and reaps the killed program.
    kill(pid_, SIGKILL);
    Finish();
  }
}

// Reads what the streams hold, waiting at most `timeoutMs` for the first of it.
void RunningProgram::Drain(int timeoutMs) {
  struct pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  // A timeout or poll error returns without reading; otherwise each ready stream gets one read of
  // at most 64 KiB.
  if (poll(p, 2, timeoutMs) <= 0) return;
  char buf[65536];
  for (int i = 0; i < 2; ++i) {
    int& fd = i == 0 ? out_ : err_;
    if (fd < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      (i == 0 ? result_.out : result_.err).append(buf, size_t(n));
    } else if (n == 0) {
      close(fd);
      fd = -1;
    }
  }
}

bool RunningProgram::WaitUntil(const std::function<bool(const std::string& err)>& ready) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    // ready is asked first, so text already collected can satisfy it before the program's exit is
    // noticed.
    if (ready(result_.err)) return true;
    int st;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      result_.status = ExitStatus(st);
      // The negated pid fails the pid_ > 0 checks in Finish and the destructor, so the reaped
      // process is neither waited for again nor sent SIGKILL.
      pid_ = -pid_;  // reaped
      return false;
    }
    // A 2 ms poll both collects standard error for ready and paces the loop; once both streams are
    // closed, a 2 ms sleep paces it instead.
    if (out_ >= 0 || err_ >= 0)
      Drain(2);
    else
      usleep(2000);
  }
  return false;
}

RunResult RunningProgram::Finish() {
  // Closing standard input first lets a program that reads until end of input finish; both streams
  // are then read with no timeout until they end.
  if (in_ >= 0) close(in_);
  in_ = -1;
  while (out_ >= 0 || err_ >= 0) Drain(-1);
  if (pid_ > 0) {
    int st = 0;
    waitpid(pid_, &st, 0);
    result_.status = ExitStatus(st);
  }
  // pid_ set to -1 keeps the destructor from killing or waiting again.
  pid_ = -1;
  return result_;
}

ReadGate::ReadGate(const std::string& path) {
  // FAN_CLASS_CONTENT is a class that may receive permission events; fanotify_init needs
  // CAP_SYS_ADMIN.
  fd_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
  // FAN_ACCESS_PERM makes each read of the file wait in the kernel until this group answers.
  if (fd_ < 0 || fanotify_mark(fd_, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, path.c_str()) != 0)
    throw std::runtime_error("fanotify (needs root): " + std::string(strerror(errno)));
}

bool ReadGate::WaitForReader() {
  struct pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, 60000) != 1) return false;
  fanotify_event_metadata event;
  // The event's fd both opens the file and names the waiting read in the answer; only one event is
  // taken.
  if (read(fd_, &event, sizeof event) < ssize_t(sizeof event)) return false;
  held_ = event.fd;
  return true;
}

void ReadGate::Release() {
  if (held_ >= 0) {
    // The answer must carry the event's descriptor; FAN_ALLOW lets the held read go on.
    const fanotify_response allow{held_, FAN_ALLOW};
    if (write(fd_, &allow, sizeof allow) < 0) {
      // Closing the group below lets the reader go on anyway.
    }
    close(held_);
    held_ = -1;
  }
  // A second call finds both descriptors at -1 and does nothing, so the destructor may follow an
  // explicit Release.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

SmallTmpfs::SmallTmpfs(const std::string& parent, size_t bytes) {
  std::string tmpl = parent + "/tmpfs.XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp below " + parent);
  // size= caps the bytes the tmpfs holds; mode=0777 lets unprivileged children write there.
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
  if (mount("tmpfs", tmpl.c_str(), "tmpfs", 0, options.c_str()) != 0)
    throw std::runtime_error("cannot mount a tmpfs (needs root): " + std::string(strerror(errno)));
  path_ = tmpl;
}

SmallTmpfs::~SmallTmpfs() {
  // MNT_DETACH unmounts even while files are still open; rmdir then removes the mount point left
  // empty.
  umount2(path_.c_str(), MNT_DETACH);
  rmdir(path_.c_str());
}

void SmallTmpfs::LeaveFree(size_t bytes) const {
  struct statvfs vfs;
  if (statvfs(path_.c_str(), &vfs) != 0) throw std::runtime_error("statvfs");
  // f_bavail blocks of f_frsize bytes are what an unprivileged writer may still use; e.g.
  // 1,048,576 free and bytes 4096 write 1,044,480 bytes; the filler's own block rounding makes the
  // result approximate.
  const size_t free = size_t(vfs.f_bavail) * vfs.f_frsize;
  if (free <= bytes) return;
  // Written here rather than through WriteFile: the fuzz targets link this file alone.
  std::ofstream f(path_ + "/filler", std::ios::binary);
  if (!f) throw std::runtime_error("cannot write " + path_ + "/filler");
  f << std::string(free - bytes, 'f');
}

}  // namespace kxtest
