// OutputFile cases the lister's runs cannot show: when a file written in place loses its old
// content, and links that never end.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/output_file.h"
#include "platform/utf8.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using kx::platform::OutputFile;
using kx::platform::Widen;

// A file of two names is written in place; until there is text to write it stays whole, so
// that a save given up early costs nothing.
TEST(OutputFile, InPlaceFileKeepsItsContentUntilTextIsWritten) {
  kxtest::TempDir t;
  const std::string file = t.File("t.txt", "old"), second = t / "second.txt";
  fs::create_hard_link(file, second);
  {
    OutputFile out;
    ASSERT_FALSE(out.Open(Widen(second)));
    EXPECT_FALSE(out.Write("given up"));
    out.Abandon();
    EXPECT_EQ(kxtest::ReadFile(file), "old");
    ASSERT_FALSE(out.Open(Widen(second)));
    EXPECT_FALSE(out.Write("destroyed"));
  }
  EXPECT_EQ(kxtest::ReadFile(file), "old");
  OutputFile out;
  ASSERT_FALSE(out.Open(Widen(second)));
  EXPECT_FALSE(out.Write("new"));
  EXPECT_FALSE(out.Commit());
  EXPECT_EQ(kxtest::ReadFile(file), "new");
  EXPECT_EQ(fs::hard_link_count(file), 2u);
}

// Links that lead back to themselves are refused, not replaced by a file.
TEST(OutputFile, LinkLoopIsRefused) {
  kxtest::TempDir t;
  fs::create_symlink("l2", t / "l1");
  fs::create_symlink("l1", t / "l2");
  OutputFile out;
  EXPECT_EQ(out.Open(Widen(t / "l1")), std::errc::too_many_symbolic_link_levels);
  EXPECT_TRUE(out.Commit());  // nothing open: nothing to commit
  EXPECT_TRUE(fs::is_symlink(t / "l1"));
  EXPECT_EQ(std::distance(fs::directory_iterator(t.path()), fs::directory_iterator()), 2);
}

}  // namespace
