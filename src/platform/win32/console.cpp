// Standard streams on Windows. A console takes wide text (WriteConsoleW): the narrow text
// goes there as the characters it stands for, whatever the console's own code page. A file
// or pipe gets the bytes as they are.
#include "platform/console.h"

#include <algorithm>
#include <string>

#include "platform/error.h"
#include "platform/narrow_text.h"
#include "platform/win32/windows_api.h"

namespace kx::platform {

namespace {

bool IsConsole(HANDLE h) {
  DWORD mode;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

std::error_code WriteHandle(DWORD which, std::string_view text) {
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return {};  // no such stream: nothing to write to
  if (IsConsole(h)) {
    std::u16string wide = NarrowToWide(text);
    for (size_t done = 0; done < wide.size();) {
      DWORD n = 0;
      DWORD chunk = DWORD(std::min<size_t>(wide.size() - done, 1u << 14));
      if (!WriteConsoleW(h, wide.data() + done, chunk, &n, nullptr)) return LastError();
      done += n;
    }
    return {};
  }
  while (!text.empty()) {
    DWORD n = 0;
    if (!WriteFile(h, text.data(), DWORD(std::min<size_t>(text.size(), 1u << 30)), &n, nullptr)) return LastError();
    text.remove_prefix(n);
  }
  return {};
}

struct StdoutBuffer {
  std::string data;
  // Whatever is left at exit; the program flushes (and checks) before it ends.
  ~StdoutBuffer() { Flush(data.size()); }
  // Writes the first `n` bytes and keeps the rest.
  std::error_code Flush(size_t n) {
    std::error_code error = WriteHandle(STD_OUTPUT_HANDLE, std::string_view(data).substr(0, n));
    data.erase(0, error ? data.size() : n);  // after a failure the rest is dropped, never written twice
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
  if (b.data.size() < (1u << 16)) return {};
  // A console gets whole lines: a character of a double-byte code page cut in two by the
  // buffer's end would come out as two wrong ones.
  size_t n = b.data.size();
  if (StdoutIsTerminal()) {
    size_t eol = b.data.rfind('\n');
    if (eol != std::string::npos) n = eol + 1;
  }
  return b.Flush(n);
}

std::error_code FlushStdout() { return Out().Flush(Out().data.size()); }

bool StdoutIsTerminal() { return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)); }

bool StderrIsTerminal() { return IsConsole(GetStdHandle(STD_ERROR_HANDLE)); }

void WriteStderr(std::string_view text) { WriteHandle(STD_ERROR_HANDLE, text); }

int ReadStdinChar() {
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  unsigned char c;
  DWORD n = 0;
  if (h == nullptr || h == INVALID_HANDLE_VALUE || !ReadFile(h, &c, 1, &n, nullptr) || n != 1) return -1;
  return c;
}

std::string_view ConsoleLineBreak() { return "\r\n"; }

}  // namespace kx::platform
