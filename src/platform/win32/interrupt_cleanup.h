// Internal to the Windows platform: what a run ended by Ctrl-C, Ctrl-Break or the closing of
// its console still undoes. The console's control handler (its own thread) writes the
// interrupt text and removes the guarded temporary files; the system's default handler then
// ends the process.
#pragma once

#include <string>

namespace kx::platform::win32 {

// Keeps one temporary file (opened with FILE_SHARE_DELETE) to be removed if the run is
// interrupted while the guard holds it. A path that does not fit, or a guard beyond the few
// that saves hold at once, is not guarded.
class TempFileGuard {
 public:
  TempFileGuard() = default;
  ~TempFileGuard() { Release(); }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  void Guard(const std::wstring& path);
  void Release();  // after the file is gone or has taken the target's place

 private:
  int slot_ = -1;
};

}  // namespace kx::platform::win32
