// The lister on file systems that refuse an information class (FAT32 and exFAT refuse the
// tag class, redirectors a directory class), which Wine never does: the platform's test
// hook refuses them here, in this process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/file_scan.h"
#include "platform/win32/refused_information.h"
#include "test_support.h"

namespace kx {
namespace {

// The list file of a run over `dir` with `options`, as TFileScan writes it.
std::string ListFile(const std::string& dir, const std::vector<std::string>& options, const std::string& out) {
  TFileScan scan;
  std::vector<std::string> args{dir, "*", "/q", "/e" + out};
  args.insert(args.end(), options.begin(), options.end());
  scan.Init(args);
  EXPECT_FALSE(scan.Err);
  scan.ScanStart();
  for (const std::u16string& d : scan.Directories) {
    scan.SetDirectory(d);
    EXPECT_TRUE(scan.Execute());
  }
  scan.ScanFinished();
  scan.Output();
  return kxtest::ReadFile(out);
}

// Short names, attributes, times and sizes of files and folders, hidden ones included, read
// through every fallback, are the lines read where every class is answered.
TEST(ListerRefusedInformation, SameListWhateverClassIsRefused) {
  kxtest::TempDir t, out;
  for (const char* f : {"a long file name.text", "SHORT.TXT", "sub/another long name.text", "sub/deeper/x.y"})
    t.File(f, f);
  // With the short-name column, and without it (where no short name is read).
  const std::vector<std::vector<std::string>> optionSets{{"/r", "/v", "/h", "/k", "/a", "/dw", "/g"},
                                                         {"/r", "/v", "/h", "/a", "/dw", "/g"}};
  std::vector<std::string> plain;
  for (const auto& options : optionSets) plain.push_back(ListFile(t.path(), options, out / "plain.txt"));
  ASSERT_NE(plain[0].find("~"), std::string::npos) << plain[0];  // short names are there to compare
  for (const auto& refused : std::vector<std::vector<FILE_INFO_BY_HANDLE_CLASS>>{
           {FileAttributeTagInfo, FileFullDirectoryInfo},
           {FileAttributeTagInfo, FileIdBothDirectoryInfo},
           {FileFullDirectoryInfo, FileIdBothDirectoryInfo}}) {
    kxtest::RefusedInformation refusal(refused, ERROR_NOT_SUPPORTED);
    for (size_t i = 0; i < optionSets.size(); ++i)
      EXPECT_EQ(ListFile(t.path(), optionSets[i], out / "refused.txt"), plain[i])
          << "refused: " << refused[0] << " " << refused[1] << ", options " << i;
  }
}

}  // namespace
}  // namespace kx
