// Confined writing on Windows: the folders written into are held against renaming, and a
// link below the target (one of the host's, as Wine shows it) is never passed through.
#include "platform/confined_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/utf8.h"
#include "test_support.h"
#include "win32/test_support_win32.h"

namespace kx::platform {
namespace {

std::wstring Wide(const std::string& utf8) {
  const std::u16string w = FromUtf8(utf8);
  return std::wstring(w.begin(), w.end());
}

bool Renames(const std::string& from, const std::string& to) {
  if (!MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), 0)) return false;
  MoveFileExW(Wide(to).c_str(), Wide(from).c_str(), 0);
  return true;
}

// Every folder from the target down to the one written into stays where it is while a
// folder below it is held, also once the objects of those above are gone.
TEST(ConfinedFolderWin32, HeldFoldersCannotBeRenamed) {
  kxtest::TempDir t;
  ConfinedFolder b;
  {
    ConfinedFolder root, a;
    ASSERT_FALSE(root.Open(FromUtf8(t / "x")));
    ASSERT_FALSE(root.OpenChild(u"a", a));
    ASSERT_FALSE(a.OpenChild(u"b", b));
  }
  for (const char* folder : {"x", "x/a", "x/a/b"}) {
    SCOPED_TRACE(folder);
    EXPECT_FALSE(Renames(t / folder, t / folder + "-moved"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  }
  b = ConfinedFolder();
  EXPECT_TRUE(Renames(t / "x/a", t / "x/a-moved"));
}

// A link below the target is refused however the system shows it; a folder is not.
TEST(ConfinedFolderWin32, LinksBelowTheTargetAreRefused) {
  kxtest::TempDir t, outside;
  t.Dir("in/plain");
  kxtest::MakeFolderLink(outside.path(), t / "in/link");
  ConfinedFolder root, child;
  ASSERT_FALSE(root.Open(FromUtf8(t / "in")));
  EXPECT_FALSE(root.OpenChild(u"plain", child));
  EXPECT_EQ(root.OpenChild(u"link", child), std::errc::too_many_symbolic_link_levels);
}

}  // namespace
}  // namespace kx::platform
