// Cases of description files: the file's bytes and what an entry's description reads.
#pragma once

#include <string>
#include <vector>

namespace kxtest {

struct DescriptionCase {
  const char* what;
  const char* fileName;
  std::string content;
  std::u16string entry;
  std::u16string expected;
};

// Files without a byte-order mark, whose encoding is the system's choice (posix/, win32/).
std::vector<DescriptionCase> UnmarkedDescriptionCases();

}  // namespace kxtest
