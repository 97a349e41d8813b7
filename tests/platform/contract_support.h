// The fixture and helpers of the platform contract's cases (shared with posix/ and win32/).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/directory_search.h"
#include "platform/file_operations.h"
#include "platform/file_system.h"
#include "platform/input_file.h"
#include "platform/output_file.h"
#include "platform/utf8.h"
#include "test_support.h"

namespace kxcontract {

namespace fs = std::filesystem;
namespace kp = kx::platform;
using std::errc;

inline std::u16string W(const std::string& s) { return kp::FromUtf8(s); }

inline const char16_t kSep = kp::NativePathStyle().separator;

// A path written with '/' in the system's separators.
inline std::u16string Sys(std::u16string p) {
  for (auto& c : p)
    if (c == u'/') c = kSep;
  return p;
}

using kxtest::FileTime;

inline std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Runs in a folder of its own (<temp>/a/b) and returns to the previous current folder.
class Contract : public kxtest::ScratchFolderTest {
 protected:
  void SetUp() override {
    old_ = kp::CurrentDirectory();
    ASSERT_FALSE(kp::SetCurrentDirectory(W(t_.Dir("a/b"))));
    here_ = kp::CurrentDirectory();
  }
  void TearDown() override { EXPECT_FALSE(kp::SetCurrentDirectory(old_)); }
  std::string Here(const std::string& rel) const { return t_ / ("a/b/" + rel); }

  std::u16string old_, here_;
};

// Calls of the platform layer, each returning its error code.
struct Call {
  const char* what;
  std::function<std::error_code()> run;
};

inline std::error_code OpenInput(const std::string& p) {
  kp::InputFile f;
  return f.Open(W(p));
}
inline std::error_code ReadWhole(const std::string& p) {
  std::string text;
  return kp::ReadWholeFile(W(p), text);
}
inline std::error_code OpenFolder(const std::string& p) {
  kp::Folder f;
  return f.Open(W(p));
}
inline std::error_code OpenSearch(const std::string& p) {
  kp::DirectorySearch s;
  return s.Open(W(p));
}
inline std::error_code Stamp(const std::string& p) {
  const std::u16string path = W(p);
  kp::FileStamp stamp;
  return kp::QueryStamp(kp::EntryLocation{nullptr, {}, path}, stamp);
}
inline std::error_code OpenOutput(const std::string& p) {
  kp::OutputFile f;
  return f.Open(W(p));
}

// Runs each call, returning one line for each whose error differs from `expected`.
inline std::string Mismatches(const std::vector<Call>& calls, errc expected) {
  std::string out;
  for (const auto& c : calls) {
    std::error_code ec = c.run();
    if (ec != expected) out += std::string(c.what) + ": " + (ec ? ec.message() : "success") + "\n";
  }
  return out;
}

}  // namespace kxcontract
