// Saving through a symbolic link whose file is missing (made to answer so: Wine cannot make
// one): the file the link names is made only when the save succeeds.
#include "platform/output_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/utf8.h"
#include "platform/win32/dangling_link.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using kx::platform::FromUtf8;
using kx::platform::OutputFile;

TEST(OutputFileWin32, DanglingLinkGetsItsFileOnlyWhenTheSaveSucceeds) {
  kxtest::TempDir t;
  const std::string link = t / "link.txt";
  const std::u16string path = FromUtf8(link);
  kxtest::DanglingLink dangling(std::wstring(path.begin(), path.end()));
  {
    OutputFile out;
    ASSERT_FALSE(out.Open(path));
    EXPECT_FALSE(out.Write("given up"));
    out.Abandon();
  }
  EXPECT_EQ(kxtest::Names(t.path()), std::vector<std::string>{}) << "an abandoned save left a file";
  OutputFile out;
  ASSERT_FALSE(out.Open(path));
  EXPECT_FALSE(out.Write("saved"));
  EXPECT_FALSE(fs::exists(link)) << "made before the content is whole";
  EXPECT_FALSE(out.Commit());
  EXPECT_EQ(kxtest::ReadFile(link), "saved");
  EXPECT_EQ(kxtest::Names(t.path()), std::vector<std::string>{"link.txt"});
}

}  // namespace
