// Reading folders on Windows where the file system refuses an information class (FAT32 and
// exFAT refuse the tag class, redirectors one directory class or another), and folders that
// Wine shows as reparse points: links of the host's file system.
#include "platform/directory_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utf8.h"
#include "platform/win32/refused_information.h"
#include "test_support.h"
#include "win32/test_support_win32.h"

namespace kx::platform {
namespace {

// Every entry of `dir` with all its find data, one line each, in the order read.
std::vector<std::string> Entries(const std::string& dir, bool shortNames) {
  DirectorySearch s;
  s.SetShortNames(shortNames);
  std::vector<std::string> out;
  if (auto ec = s.Open(FromUtf8(dir))) return {"cannot open: " + ec.message()};
  while (s.Next()) {
    const TFindData& d = s.Data();
    out.push_back(ToUtf8(s.Name()) + " " + ToUtf8(d.ShortName) + " " + std::to_string(d.Attributes) + " " +
                  std::to_string(d.Size()) + " " + std::to_string(d.CreationTime) + " " +
                  std::to_string(d.LastAccessTime) + " " + std::to_string(d.LastWriteTime) + " " +
                  (s.IsDirectory() ? "d" : "-") + (s.IsHidden() ? "h" : "-") + (s.IsLink() ? "l" : "-"));
  }
  if (s.Error()) out.push_back("read error: " + s.Error().message());
  return out;
}

// Enough entries with long names for several reads of 64 KiB, short (8.3) names among them.
class RefusedClasses : public ::testing::Test {
 protected:
  RefusedClasses() {
    for (int i = 0; i < 400; ++i)
      t_.File("entry with a name long enough to fill the buffer sooner " + std::to_string(i) + ".txt",
              std::string(size_t(i), 'x'));
    t_.Dir("folder");
  }
  kxtest::TempDir t_;
};

TEST_F(RefusedClasses, EveryFallbackReadsTheSameEntries) {
  const std::vector<std::string> plain = Entries(t_.path(), true), noShort = Entries(t_.path(), false);
  ASSERT_EQ(plain.size(), 401u);
  ASSERT_EQ(noShort.size(), 401u);
  struct Case {
    std::vector<FILE_INFO_BY_HANDLE_CLASS> refused;
    DWORD error;
    long answered;  // reads answered before the refusals start
  } cases[] = {
      {{FileAttributeTagInfo, FileFullDirectoryInfo}, ERROR_INVALID_PARAMETER, 0},
      {{FileAttributeTagInfo, FileIdBothDirectoryInfo}, ERROR_NOT_SUPPORTED, 0},
      {{FileFullDirectoryInfo, FileIdBothDirectoryInfo}, ERROR_INVALID_FUNCTION, 0},
      {{FileFullDirectoryInfo}, ERROR_CALL_NOT_IMPLEMENTED, 1},  // amid the folder
      {{FileIdBothDirectoryInfo}, ERROR_INVALID_PARAMETER, 1},
      {{FileFullDirectoryInfo, FileIdBothDirectoryInfo}, ERROR_NOT_SUPPORTED, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "refused: " << c.refused.size() << " classes, error " << c.error
                                      << ", answered " << c.answered);
    for (bool shortNames : {true, false}) {
      kxtest::RefusedInformation refusal(c.refused, c.error, c.answered);
      EXPECT_EQ(Entries(t_.path(), shortNames), shortNames ? plain : noShort) << "short names: " << shortNames;
    }
  }
}

// Wine shows a link of the host's file system as a reparse point with tag 0 and opens its
// target whatever the flags say: the entry is a link, and a folder opened through it is
// identified by its entry, so a walk that entered it would know the folder again.
TEST(HostLinks, AreLinksAndIdentifiedByTheirEntry) {
  kxtest::TempDir t;
  t.Dir("loop/a");
  kxtest::MakeFolderLink("..", t / "loop/a/up");
  DirectorySearch s;
  ASSERT_FALSE(s.Open(FromUtf8(t / "loop")));
  const DirectoryId loop = s.Identity();
  ASSERT_FALSE(s.Open(FromUtf8(t / "loop/a")));
  ASSERT_TRUE(s.Next());
  EXPECT_EQ(s.Name(), u"up");
  EXPECT_TRUE(s.IsDirectory());
  EXPECT_TRUE(s.IsLink());
  const uint64_t entry = s.EntryInode();
  Folder a = s.TakeDir();
  if (std::error_code ec = s.OpenChild(a, u"up", entry)) {
    EXPECT_EQ(ec, std::errc::too_many_symbolic_link_levels);  // where the system tells a link by its handle
  } else {
    EXPECT_EQ(s.Identity(), loop);
  }
}

}  // namespace
}  // namespace kx::platform
