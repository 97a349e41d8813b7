// Makes the platform's questions by information class refused, as file systems other than
// NTFS refuse some (FAT32 and exFAT: FileAttributeTagInfo), while Wine answers them all.
#pragma once

#include <windows.h>

#include <vector>

namespace kx::platform::win32 {
// Defined in src/platform/win32/information_query.cpp: from now on `cls` is refused with
// `error` after `answered` more questions; error 0 answers it again.
void RefuseInformationClass(FILE_INFO_BY_HANDLE_CLASS cls, DWORD error, long answered);
}  // namespace kx::platform::win32

namespace kxtest {

// The classes given are refused (with `error`, after `answered` questions each) while it lives.
class RefusedInformation {
 public:
  RefusedInformation(std::vector<FILE_INFO_BY_HANDLE_CLASS> classes, DWORD error, long answered = 0)
      : classes_(classes) {
    for (auto c : classes_) kx::platform::win32::RefuseInformationClass(c, error, answered);
  }
  ~RefusedInformation() {
    for (auto c : classes_) kx::platform::win32::RefuseInformationClass(c, 0, 0);
  }
  RefusedInformation(const RefusedInformation&) = delete;
  RefusedInformation& operator=(const RefusedInformation&) = delete;

 private:
  std::vector<FILE_INFO_BY_HANDLE_CLASS> classes_;
};

}  // namespace kxtest
