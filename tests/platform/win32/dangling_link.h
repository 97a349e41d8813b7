// Makes a path answer a save as a symbolic link whose file is missing answers on Windows:
// Wine cannot make one (its symbolic links are made as nothing, and a host's dangling link
// is reported as missing).
#pragma once

#include <string>
#include <utility>

namespace kx::platform::win32 {
// Defined in src/platform/win32/save_target.cpp: from now on `path` (absolute; null: none)
// answers as a dangling link.
void AnswerAsDanglingLink(const wchar_t* path);
}  // namespace kx::platform::win32

namespace kxtest {

// `path` is a dangling link to saves while the object lives.
class DanglingLink {
 public:
  explicit DanglingLink(std::wstring path) : path_(std::move(path)) {
    kx::platform::win32::AnswerAsDanglingLink(path_.c_str());
  }
  ~DanglingLink() { kx::platform::win32::AnswerAsDanglingLink(nullptr); }
  DanglingLink(const DanglingLink&) = delete;
  DanglingLink& operator=(const DanglingLink&) = delete;

 private:
  std::wstring path_;
};

}  // namespace kxtest
