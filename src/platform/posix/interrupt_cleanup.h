// Internal to the POSIX platform: what a run ended by SIGINT, SIGTERM, SIGHUP or SIGXFSZ
// still undoes. The handler writes the interrupt text, removes the guarded temporary files,
// and ends the process by the same signal with its default action. A signal that was ignored
// when the first guard or text was set stays ignored (a write beyond the file size limit then
// fails with EFBIG, and the save's own failure removes its file).
#pragma once

namespace kx::platform::posix {

// Keeps one named temporary file (`name` in the open folder `folder`) to be removed if the run
// is interrupted while the guard holds it. A name that does not fit, or a guard beyond the
// few that saves hold at once, is not guarded.
class TempFileGuard {
 public:
  TempFileGuard() = default;
  ~TempFileGuard() { Release(); }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  void Guard(int folder, const char* name);
  // Call after the file is gone or renamed: the handler then removes nothing (or a name that
  // is gone already).
  void Release();

 private:
  int slot_ = -1;
};

}  // namespace kx::platform::posix
