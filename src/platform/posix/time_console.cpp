// Time conversion, tick counter, console streams and the process environment on Linux.
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/platform.h"

namespace kx::platform {

// ---------------------------------------------------------------- time

void PrepareLocalTime() {
  // call_once makes tzset run a single time even when threads convert times at once.
  static std::once_flag once;
  std::call_once(once, [] { tzset(); });
}

bool FileTimeToLocalDos(uint64_t fileTime, DosDateTime& out) {
  if (fileTime == 0) return false;
  PrepareLocalTime();
  // localtime_r reads the zone data once (after tzset), unlike localtime.
  int64_t secs = int64_t(fileTime / 10000000ull) - 11644473600ll;
  // secs counts from the zero of time_t: a fileTime of 116444736000000000 gives 0.
  time_t t = time_t(secs);
  struct tm tm;
  if (!localtime_r(&t, &tm)) return false;
  int year = tm.tm_year + 1900;
  // Only years 1980 through 2107 fit the DOS date; others give false.
  if (year < 1980 || year > 2107) return false;
  // DOS time counts seconds in pairs, so an odd second is rounded down, 59 to 58.
  out = {year, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec & ~1};
  return true;
}

uint64_t TickCountMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // CLOCK_MONOTONIC does not jump when the wall clock is set.
  return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

void SleepMs(uint32_t ms) {
  // For 2500 ms this gives 2 seconds and 500000000 nanoseconds.
  struct timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
  // nanosleep stores what is left in ts, so after a signal only the remainder is slept.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// ---------------------------------------------------------------- console

namespace {

// Loops until every byte is written, since write may take only part.
std::error_code WriteFd(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A descriptor made non-blocking by whoever shares it: wait until it takes more.
        struct pollfd pfd{fd, POLLOUT, 0};
        poll(&pfd, 1, -1);
        continue;
      }
      // Other errors end the write with some bytes possibly already out.
      return LastError();
    }
    p += w;
    n -= size_t(w);
  }
  return {};
}

struct StdoutBuffer {
  std::string data;
  // Whatever is left at exit; the program flushes (and checks) before it ends.
  ~StdoutBuffer() { Flush(); }
  std::error_code Flush() {
    std::error_code error = WriteFd(1, data.data(), data.size());
    data.clear();  // after a failure the rest is dropped, never written twice
    return error;
  }
};

StdoutBuffer& Out() {
  static StdoutBuffer b;
  return b;
}

}  // namespace

std::error_code WriteStdout(std::string_view text) {
  StdoutBuffer& b = Out();
  b.data.append(text);
  // Text collects until 64 KiB, then all of it is written at once.
  if (b.data.size() >= (1u << 16)) return b.Flush();
  return {};
}

std::error_code FlushStdout() { return Out().Flush(); }

bool StdoutIsTerminal() { return isatty(1) == 1; }

bool StderrIsTerminal() { return isatty(2) == 1; }

// Unbuffered, and any write error is dropped.
void WriteStderr(std::string_view text) { WriteFd(2, text.data(), text.size()); }

// Returns one byte as 0 to 255, or -1 at end of input or on an error other than EINTR.
int ReadStdinChar() {
  unsigned char c;
  for (;;) {
    ssize_t r = read(0, &c, 1);
    if (r == 1) return c;
    if (r < 0 && errno == EINTR) continue;
    return -1;
  }
}

// ---------------------------------------------------------------- environment

std::optional<std::u16string> GetEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return Widen(v);
}

std::u16string HomeDirectory() {
  auto h = GetEnv("HOME");
  return h ? *h : std::u16string();
}

std::u16string XdgUserDir(const char* key) {
  // ~/.config/user-dirs.dirs holds lines such as XDG_DESKTOP_DIR="$HOME/Desktop".
  std::u16string home = HomeDirectory();
  auto cfg = GetEnv("XDG_CONFIG_HOME");
  std::u16string file = ((cfg && !cfg->empty()) ? *cfg : home + u"/.config") + u"/user-dirs.dirs";
  std::string text;
  // A missing or unreadable file yields an empty result.
  if (ReadWholeFile(file, text)) return {};
  std::string want = std::string("XDG_") + key + "_DIR=";
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::string line = text.substr(pos, eol - pos);
    pos = eol + 1;
    // rfind at 0 tests only the prefix, so only lines starting with XDG_KEY_DIR= match.
    if (line.rfind(want, 0) != 0) continue;
    std::string v = line.substr(want.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    std::u16string w = Widen(v);
    // "$HOME/Desktop" becomes home + "/Desktop".
    if (w.rfind(u"$HOME", 0) == 0) w = home + w.substr(5);
    return w;
  }
  return {};
}

std::u16string ExecutablePath() {
  std::string buf(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  // readlink adds no terminator, so the buffer is cut to the n bytes returned.
  if (n <= 0) return {};
  buf.resize(size_t(n));
  return Widen(buf);
}

}  // namespace kx::platform
