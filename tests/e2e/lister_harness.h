// Shared pieces of the end-to-end tests: running the lister with a fixed zone and collation,
// the fixed console texts its runs are compared against, and the fixtures whose making
// differs between systems (e2e/posix, e2e/win32).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/narrow_text.h"
#include "test_support.h"

namespace kxe2e {

// Dates depend on the zone and sort orders on the collation locale: both are pinned.
inline const std::vector<std::string>& Env() { return kxtest::PinnedEnv(); }

// Console or file text as the expectations write it: UTF-8. Standard output and error and
// the output files are in the system's narrow encoding.
inline std::string FromNarrow(const std::string& narrow) {
  std::string scratch;
  return std::string(kx::platform::NarrowAsUtf8(narrow, scratch));
}

// A stream of a run as the expectations write it: UTF-8, each line ended by "\n". A line
// that ends other than with `nl` fails the test: list lines on standard output end with a
// line feed alone, messages on standard error with the console's line break.
inline std::string FromConsole(const std::string& raw, const char* stream,
                               std::string_view nl = kx::platform::ConsoleLineBreak()) {
  std::string text = FromNarrow(raw);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, nl.size(), nl) == 0) {
      out += '\n';
      i += nl.size() - 1;
      continue;
    }
    // (Where the console's break is CR LF, a list line must not end with it.)
    if (text[i] == '\n' || (nl != kx::platform::ConsoleLineBreak() && text.compare(i, 2, "\r\n") == 0))
      ADD_FAILURE() << stream << " holds a line end other than " << ::testing::PrintToString(std::string(nl))
                    << " at byte " << i << ": " << ::testing::PrintToString(raw);
    out += text[i];
  }
  return out;
}

// UTF-8 text as far as the narrow encoding keeps it: what a character outside it comes out as.
inline std::string ThroughNarrow(const std::string& utf8) {
  std::string scratch;
  return FromNarrow(std::string(kx::platform::Utf8AsNarrow(utf8, scratch)));
}

// The bytes as written.
inline kxtest::RunResult KxRaw(const std::vector<std::string>& args, const std::string& cwd = "",
                               const std::string& stdinText = "") {
  std::vector<std::string> argv{KANDOREX_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return kxtest::Run(argv, stdinText, cwd, Env());
}

inline kxtest::RunResult Kx(const std::vector<std::string>& args, const std::string& cwd = "",
                            const std::string& stdinText = "") {
  kxtest::RunResult r = KxRaw(args, cwd, stdinText);
  r.out = FromConsole(r.out, "standard output", "\n");
  r.err = FromConsole(r.err, "standard error");
  return r;
}

// An output file (/e, /csv, /xml) in UTF-8; its CR LF line ends stay.
inline std::string ReadList(const std::string& path) { return FromNarrow(kxtest::ReadFile(path)); }

// `rel` (with '/') below `base`, in the system's separators.
inline std::string P(const std::string& base, const std::string& rel) {
  return base + kxtest::kDirSep + kxtest::NativeSeparators(rel);
}

// `text` inside a single-quoted Lua string literal.
inline std::string LuaQuoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) {
    if (c == '\\' || c == '\'') q += '\\';
    q += c;
  }
  return q + "'";
}

// Fixtures the systems make their own way (e2e/posix, e2e/win32).
// Hidden as the system sees it: a name beginning with "." is hidden on Linux by itself; on
// Windows the entry gets the hidden attribute. Callers use such names on every system.
void MarkHidden(const std::string& path);
// An empty entry that is neither file nor folder to the lister (the system attribute): a
// FIFO on Linux, a file with only the system attribute on Windows.
void MakeSystemEntry(const std::string& path);
// The short (8.3) name the file system gave an entry; empty where it has none.
std::string ShortName(const std::string& path);
// True when the Windows program runs under Wine, which differs from Windows where a test says.
bool UnderWine();
// Seconds since 1970 (UTC) of a local date and time in the zone the lister uses.
long long LocalTime(int year, int month, int day, int hour, int minute, int second);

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

// 2016-03-05 14:07:09 and 2017-11-20 08:15:00 local time (winter time in Europe/Berlin).
inline long long Mtime() { return LocalTime(2016, 3, 5, 14, 7, 9); }
inline long long Atime() { return LocalTime(2017, 11, 20, 8, 15, 0); }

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
