// Records what a directory walk reports.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/utf8.h"
#include "scan/dir_scan.h"

namespace kxtest {

// Paths are stored as UTF-8, and dirAttrs stays parallel to dirs: each directory callback appends
// to both, so dirAttrs[i] belongs to dirs[i].
struct Recorder {
  std::vector<std::string> dirs, files;
  std::vector<uint32_t> dirAttrs;
  // Replaces any handlers already on the scan; the lambdas capture this, so the Recorder must
  // outlive the scan's Execute call.
  void Attach(kx::TBrixDirScan& s) {
    s.OnProcessDirectory = [this](const std::u16string& p, kx::TEntryData& d, bool&) {
      dirs.push_back(kx::platform::ToUtf8(p));
      dirAttrs.push_back(d.Get().Attributes);
    };
    s.OnProcessFile = [this](const std::u16string& p, kx::TEntryData&) { files.push_back(kx::platform::ToUtf8(p)); };
  }
};

// Takes the vector by value, so the caller's order is left unchanged.
inline std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace kxtest
