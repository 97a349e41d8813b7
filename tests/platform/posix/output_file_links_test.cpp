// Linux only: symbolic links (Windows makes them only with privileges, Wine not at all).
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "platform/output_file.h"
#include "platform/utf8.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using kx::platform::OutputFile;
using kx::platform::FromUtf8;

// Links that lead back to themselves are refused, not replaced by a file.
TEST(OutputFile, LinkLoopIsRefused) {
  kxtest::TempDir t;
  fs::create_symlink("l2", t / "l1");
  fs::create_symlink("l1", t / "l2");
  OutputFile out;
  EXPECT_EQ(out.Open(FromUtf8(t / "l1")), std::errc::too_many_symbolic_link_levels);
  EXPECT_TRUE(out.Commit());  // nothing open: nothing to commit
  EXPECT_TRUE(fs::is_symlink(t / "l1"));
  EXPECT_EQ(std::distance(fs::directory_iterator(t.path()), fs::directory_iterator()), 2);
}

}  // namespace
