// What the script-library tests share: UTF-8 paths as std::filesystem paths and back, a case
// of a snippet and its expected text, and "$" standing for a folder in those texts.
#pragma once

#include <filesystem>
#include <string>

#include "test_support.h"

namespace kxtest {

inline std::filesystem::path Fs(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string Utf8(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

struct ScriptCase {
  const char* code;
  const char* result;
};

// "$" and the path after it (up to a space, a comma or a quotation mark) with the system's
// separator; other text (entry names) stays as written.
inline std::string ExpandPaths(const std::string& text, const std::string& dir) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '$') {
      out += text[i];
      continue;
    }
    size_t end = text.find_first_of(" ,\"", i);
    if (end == std::string::npos) end = text.size();
    out += dir + NativeSeparators(text.substr(i + 1, end - i - 1));
    i = end - 1;
  }
  return out;
}

}  // namespace kxtest
