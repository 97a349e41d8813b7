// Only the platform layer may include operating-system or ICU headers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace fs = std::filesystem;

TEST(PlatformBoundary, NoOsHeadersOutsidePlatform) {
  const std::regex include(
      R"(^\s*#\s*include\s*[<"](windows\.h|unistd\.h|dirent\.h|fcntl\.h|io\.h|direct\.h|elf\.h|poll\.h|time\.h|sys/[^>"]*|unicode/[^>"]*)[>"])");
  fs::path src = fs::path(KANDOREX_SOURCE_DIR) / "src";
  int checked = 0;
  for (const auto& e : fs::recursive_directory_iterator(src)) {
    if (!e.is_regular_file()) continue;
    auto rel = fs::relative(e.path(), src).generic_string();
    if (rel.rfind("platform/", 0) == 0) continue;
    std::ifstream f(e.path());
    std::string line;
    int n = 0;
    while (std::getline(f, line)) {
      ++n;
      EXPECT_FALSE(std::regex_search(line, include)) << rel << ":" << n << ": " << line;
    }
    ++checked;
  }
  EXPECT_GT(checked, 0);
}
