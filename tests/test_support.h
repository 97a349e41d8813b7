// Helpers shared by the test suites: temporary folders, files, file times and running the
// program.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kxtest {

// The system's folder separator, and `path` with every '/' turned into it.
extern const char kDirSep;
std::string NativeSeparators(std::string path);

// A fresh folder below `parent` (default: the system's temporary folder), removed with
// everything in it.
class TempDir {
 public:
  explicit TempDir(const std::string& parent = "");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // `rel` may use '/' on every system; the result has the system's separator.
  std::string operator/(const std::string& rel) const { return path_ + kDirSep + NativeSeparators(rel); }
  // Creates a file (and its folders) with the given content.
  std::string File(const std::string& rel, const std::string& content = "") const;
  std::string Dir(const std::string& rel) const;

 private:
  std::string path_;
};

// A test with a scratch folder of its own (t_), made before the test and removed after it; the
// current folder the test started in is current again before the folder goes.
class ScratchFolderTest : public ::testing::Test {
 protected:
  ScratchFolderTest() : startFolder_(std::filesystem::current_path()) {}
  ~ScratchFolderTest() override {
    std::error_code ec;
    std::filesystem::current_path(startFolder_, ec);
  }

  TempDir t_;
  const std::filesystem::path startFolder_;
};

// File times count 100 ns since 1601-01-01 UTC; the Unix epoch lies this many seconds later.
inline constexpr int64_t kUnixEpochFileTimeSeconds = 11644473600;
inline constexpr uint64_t kFileTimeUnitsPerSecond = 10000000;
// The file time of `unixSeconds` (seconds since 1970, UTC) and `extra100ns` more.
constexpr uint64_t FileTime(int64_t unixSeconds, uint64_t extra100ns = 0) {
  return uint64_t(unixSeconds + kUnixEpochFileTimeSeconds) * kFileTimeUnitsPerSecond + extra100ns;
}
// And back: the whole seconds since 1970 of a file time.
constexpr int64_t UnixSeconds(uint64_t fileTime) {
  return int64_t(fileTime / kFileTimeUnitsPerSecond) - kUnixEpochFileTimeSeconds;
}

// Sets environment variables of this process for one test (nullopt: unset) and restores them
// when it goes.
class EnvGuard {
 public:
  EnvGuard() = default;
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  ~EnvGuard();
  void Set(const std::string& name, const std::optional<std::string>& value);

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Sets (nullopt: removes) an environment variable of this process.
void SetEnv(const std::string& name, const std::optional<std::string>& value);

// Paths here are UTF-8 on every system.
inline std::filesystem::path Fs(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string Utf8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}
// The names in a folder, sorted.
inline std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(Fs(dir))) out.push_back(Utf8(e.path().filename()));
  std::sort(out.begin(), out.end());
  return out;
}
void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
// The number of names of a file (std::filesystem's answer is always 1 with mingw-w64).
unsigned HardLinkCount(const std::string& path);
// Sets the last-write and last-access time (seconds since 1970, UTC).
void SetTimes(const std::string& path, long long mtime, long long atime);

struct RunResult {
  std::string out, err;
  int status = -1;  // exit status, or 128 + signal
};
// Runs a program with arguments, optional standard input text, in folder `cwd` (empty: current).
// `env` entries "NAME=value" are added to the environment.
RunResult Run(const std::vector<std::string>& argv, const std::string& stdinText = "",
              const std::string& cwd = "", const std::vector<std::string>& env = {});
// The same on the first processor alone (its affinity set before it starts): programs that
// would spread work over threads use one.
RunResult RunOnOneProcessor(const std::vector<std::string>& argv, const std::string& stdinText = "",
                            const std::string& cwd = "", const std::vector<std::string>& env = {});
// The zone and collation locale ("NAME=value") pinned for every run of the lister and for the
// test processes themselves (set before their first test), so that no result depends on the
// caller's environment: dates depend on the zone, sort orders on the collation locale.
const std::vector<std::string>& PinnedEnv();

// Runs the built lister with PinnedEnv(); `env` entries are added after it and so win.
RunResult RunKandorex(const std::vector<std::string>& args, const std::string& cwd = "",
                      const std::vector<std::string>& env = {});

bool RunningAsRoot();  // never on Windows

// Length of UTF-8 text in UTF-16 code units (the unit of the lister's column widths).
size_t Utf16Length(const std::string& utf8);

}  // namespace kxtest
