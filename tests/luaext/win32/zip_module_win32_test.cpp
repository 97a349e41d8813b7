// Zip archives on Windows: "\" separates folders in entry names, drive names are absolute,
// no link below the target is written through (under Wine: the host's links, which Wine shows
// as reparse points with tag 0), an archive with the read-only attribute opens read only, and
// one saved through a dangling link is made only by a close that succeeds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "luaext/luaext_test_state.h"
#include "luaext/script_cases.h"
#include "luaext/win32/file_attributes.h"
#include "luaext/zip_writer.h"
#include "platform/win32/dangling_link.h"
#include "test_support.h"
#include "win32/test_support_win32.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using kxtest::Fs;
using kxtest::ReadFile;

class ZipModuleWin32 : public kxtest::ScriptFolderTest {};

// Lua literals below are raw strings: "\\" in them is one backslash for Lua.
TEST_F(ZipModuleWin32, DriveNamesAreRefusedBackslashesMakeFolders) {
  t_.Dir("t");
  kxtest::WriteFile(t_ / "w.zip", kxtest::ZipArchiveBytes({
                                      {"C:\\abs.txt", "x"},
                                      {"C:rel.txt", "x"},
                                      {"c:/fwd.txt", "x"},
                                      {"w\\in.txt", "inside"},
                                      {"ok.txt", "fine"},
                                  }));
  Expect({
      {R"(z = zip() return z:open(D .. '\\w.zip', true))", "true"},
      {R"(return z:extractall(D .. '\\t'))", "nil, cannot extract files"},
      {R"(return z:extract(1, D .. '\\t'), z:extract(2, D .. '\\t', false), z:extract(3, D .. '\\t'))",
       "nil, nil, nil, cannot extract file"},
      {R"(return z:extract(4, D .. '\\flat', false))", "true"},
  });
  EXPECT_EQ(ReadFile(t_ / "t/w/in.txt"), "inside");
  EXPECT_EQ(ReadFile(t_ / "t/ok.txt"), "fine");
  EXPECT_EQ(ReadFile(t_ / "flat/in.txt"), "inside");
  size_t count = 0;
  for (const auto& e : fs::recursive_directory_iterator(Fs(t_ / "t"))) count += e.is_regular_file();
  EXPECT_EQ(count, 2u);
}

// A folder link below the target is never written through; the entries beside it arrive.
TEST_F(ZipModuleWin32, ExtractionWritesThroughNoFolderLink) {
  kxtest::TempDir outside;
  t_.Dir("t");
  kxtest::MakeFolderLink(outside.path(), t_ / "t/link");
  kxtest::WriteFile(t_ / "l.zip", kxtest::ZipArchiveBytes({{"link/x.txt", "x"}, {"plain/y.txt", "y"}}));
  Expect({
      {R"(z = zip() return z:open(D .. '\\l.zip', true), z:extractall(D .. '\\t'))", "true, nil, cannot extract files"},
      {R"(return z:extract(1, D .. '\\t'))", "nil, cannot extract file"},
  });
  EXPECT_EQ(kxtest::Names(outside.path()), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(t_ / "t/plain/y.txt"), "y");
}

TEST_F(ZipModuleWin32, ReadOnlyAttributeGivesReadOnlyArchive) {
  t_.File("a.txt", "alpha");
  Expect({{R"(z = zip() z:open(D .. '\\r.zip') z:add(D .. '\\a.txt') return z:close())", ""}});
  kxtest::AddAttributes(t_ / "r.zip", FILE_ATTRIBUTE_READONLY);
  if (!kxtest::ReadOnlyAttributeHolds(t_ / "r.zip")) GTEST_SKIP() << "read-only files are writable here";
  Expect({
      {R"(return z:open(D .. '\\r.zip'), z:add(D .. '\\a.txt', 'b'), z:filecount())", "true, nil, 1"},
  });
}

// An archive saved through a link whose file is missing: a close that fails (an added file
// went meanwhile) makes nothing.
TEST_F(ZipModuleWin32, FailedCloseThroughADanglingLinkMakesNothing) {
  t_.File("gone.txt", "soon gone");
  kxtest::DanglingLink link(kxtest::WidePath(t_ / "l.zip"));
  Expect({{R"(z = zip() z:open(D .. '\\l.zip') z:add(D .. '\\gone.txt') os.remove(D .. '\\gone.txt') return z:close())",
           "nil, cannot write zip file"}});
  EXPECT_EQ(kxtest::Names(t_.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace kx
