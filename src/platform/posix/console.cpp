// Standard streams on Linux.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/console.h"
#include "platform/error.h"

namespace kx::platform {

namespace {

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
  if (b.data.size() >= (1u << 16)) return b.Flush();
  return {};
}

std::error_code FlushStdout() { return Out().Flush(); }

bool StdoutIsTerminal() { return isatty(1) == 1; }

bool StderrIsTerminal() { return isatty(2) == 1; }

void WriteStderr(std::string_view text) { WriteFd(2, text.data(), text.size()); }

int ReadStdinChar() {
  unsigned char c;
  for (;;) {
    ssize_t r = read(0, &c, 1);
    if (r == 1) return c;
    if (r < 0 && errno == EINTR) continue;
    return -1;
  }
}

std::string_view ConsoleLineBreak() { return "\n"; }

}  // namespace kx::platform
