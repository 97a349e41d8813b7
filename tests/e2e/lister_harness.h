// Shared pieces of the end-to-end tests: running the lister with a fixed zone and collation,
// and the fixed console texts its runs are compared against.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "posix/test_support_posix.h"

namespace kxe2e {

// Dates depend on the zone and sort orders on the collation locale: both are pinned.
inline const std::vector<std::string>& Env() { return kxtest::PinnedEnv(); }

inline kxtest::RunResult Kx(const std::vector<std::string>& args, const std::string& cwd = "",
                            const std::string& stdinText = "") {
  std::vector<std::string> argv{KANDOREX_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return kxtest::Run(argv, stdinText, cwd, Env());
}

// The version line comes from the version information embedded at build time; it is read
// once from a run without arguments (whose exact form ListerMessages checks).
inline const std::string& VersionLine() {
  static const std::string line = [] {
    std::string err = Kx({}).err;
    size_t a = err.find('\n');
    size_t b = a == std::string::npos ? a : err.find('\n', a + 1);
    return b == std::string::npos ? std::string() : err.substr(a + 1, b - a - 1);
  }();
  return line;
}

inline std::string Banner() { return "\n" + VersionLine() + "\n\n"; }

inline const std::string kShortHelp =
    "Aufruf: KANDOREX pfad[;pfad2;...] maske[;maske2;...] [parameter]\n"
    "        (Parameter: /a[e]/b/c/csv/d[a|c|w][s][e]/e/f_/g/h/k\n"
    "                    /l[x]/q/r/s/v[v]/x/xml/?)\n";

// The report of a wrong parameter, as typed.
inline std::string WrongParameter(const std::string& typed) {
  return Banner() + "Falscher Aufrufparameter \"" + typed + "\"\n" + kShortHelp;
}

// One status line for the directory being read (ASCII paths only).
inline std::string Status(const std::string& curDir) {
  std::string shown = curDir.size() < 70 ? curDir + std::string(70 - curDir.size(), ' ')
                                         : curDir.substr(curDir.size() - 70);
  return "Scanne: " + shown + "\r";
}

inline const std::string kClearStatus = std::string(70, ' ') + "\r";

// 2016-03-05 14:07:09 and 2017-11-20 08:15:00 in Europe/Berlin (winter time).
constexpr long long kMtime = 1457183229;
constexpr long long kAtime = 1511162100;

inline std::string AsciiUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

inline std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

}  // namespace kxe2e
