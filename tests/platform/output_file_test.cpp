// OutputFile cases the lister's runs cannot show: when a file written in place loses its old
// content.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/output_file.h"
#include "platform/utf8.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using kx::platform::OutputFile;
using kx::platform::FromUtf8;

// A file of two names is written in place; until Commit it stays whole, so that a save given
// up costs nothing.
TEST(OutputFile, InPlaceFileKeepsItsContentUntilTextIsWritten) {
  kxtest::TempDir t;
  const std::string file = t.File("t.txt", "old"), second = t / "second.txt";
  fs::create_hard_link(file, second);
  {
    OutputFile out;
    ASSERT_FALSE(out.Open(FromUtf8(second)));
    EXPECT_FALSE(out.Write("given up"));
    out.Abandon();
    EXPECT_EQ(kxtest::ReadFile(file), "old");
    ASSERT_FALSE(out.Open(FromUtf8(second)));
    EXPECT_FALSE(out.Write("destroyed"));
  }
  EXPECT_EQ(kxtest::ReadFile(file), "old");
  // Longer than before (the room past the old end is taken first), shorter, empty.
  for (const std::string text : {"new and longer than the old", "new", ""}) {
    OutputFile out;
    ASSERT_FALSE(out.Open(FromUtf8(second)));
    EXPECT_FALSE(out.Write(text));
    EXPECT_FALSE(out.Commit());
    EXPECT_EQ(kxtest::ReadFile(file), text);
    EXPECT_EQ(kxtest::HardLinkCount(file), 2u);
  }
}

}  // namespace
