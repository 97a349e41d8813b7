// The parts of the test helpers that every system shares; posix/ and win32/ hold the rest
// (folders, environment, starting programs).
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace kxtest {

namespace {

// A UTF-8 path as the library's path type (narrow paths are the ANSI code page on Windows).
fs::path U8Path(const std::string& p) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(p.data()), p.size()));
}

}  // namespace

std::string NativeSeparators(std::string path) {
  for (char& c : path)
    if (c == '/') c = kDirSep;
  return path;
}

std::string TempDir::File(const std::string& rel, const std::string& content) const {
  std::string p = *this / rel;
  fs::create_directories(U8Path(p).parent_path());
  WriteFile(p, content);
  return p;
}

std::string TempDir::Dir(const std::string& rel) const {
  std::string p = *this / rel;
  fs::create_directories(U8Path(p));
  return p;
}

EnvGuard::~EnvGuard() {
  for (const auto& [name, old] : saved_) SetEnv(name, old);
}

void EnvGuard::Set(const std::string& name, const std::optional<std::string>& value) {
  if (!saved_.count(name)) {
    const char* old = std::getenv(name.c_str());
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  SetEnv(name, value);
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream f(U8Path(path), std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + path);
  f << content;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(U8Path(path), std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

const std::vector<std::string>& PinnedEnv() {
  static const std::vector<std::string> env{"TZ=Europe/Berlin", "LC_ALL=C.UTF-8"};
  return env;
}

void PinZone();  // the system's part of pinning: the zone read again

namespace {

// Unit tests read the zone and the collation locale in their own process (the collator at its
// first use), so the process is pinned before any test runs.
class PinnedEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    for (const std::string& e : PinnedEnv()) {
      size_t eq = e.find('=');
      SetEnv(e.substr(0, eq), e.substr(eq + 1));
    }
    PinZone();
  }
};

[[maybe_unused]] ::testing::Environment* const kPinnedEnvironment =
    ::testing::AddGlobalTestEnvironment(new PinnedEnvironment);

}  // namespace

RunResult RunKandorex(const std::vector<std::string>& args, const std::string& cwd,
                      const std::vector<std::string>& env) {
  std::vector<std::string> argv{KANDOREX_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> all = PinnedEnv();
  all.insert(all.end(), env.begin(), env.end());
  return Run(argv, "", cwd, all);
}

size_t Utf16Length(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++n;
    if (c >= 0xF0) ++n;
  }
  return n;
}

}  // namespace kxtest
