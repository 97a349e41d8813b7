// Windows file operations and listings: the read-only and hidden attributes, 8.3 short names,
// backslash masks, verbatim drive roots, links (under Wine the host's, which Wine shows as
// reparse points with tag 0), and file systems that refuse an information class.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "luaext/luaext_test_state.h"
#include "luaext/script_cases.h"
#include "luaext/win32/file_attributes.h"
#include "platform/utf8.h"
#include "platform/win32/refused_information.h"
#include "test_support.h"
#include "win32/test_support_win32.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using kxtest::BrixState;

using kxtest::AddAttributes;

// "$" in the results stands for the scratch folder.
class FileFunctionsWin32 : public kxtest::ScriptFolderTest {};

// Lua literals below are raw strings: "\\" in them is one backslash for Lua.
TEST_F(FileFunctionsWin32, ReadOnlyFilesRefuseChange) {
  t_.File("ro.txt", "kept");
  t_.File("src.txt", "new");
  AddAttributes(t_ / "ro.txt", FILE_ATTRIBUTE_READONLY);
  Expect({{R"(return os.path.remove(D .. '\\ro.txt'))", R"(nil, $\ro.txt: Cannot remove file)"}});
  if (!kxtest::ReadOnlyAttributeHolds(t_ / "ro.txt")) GTEST_SKIP() << "read-only files are writable here";
  Expect({
      {R"(return os.path.copy(D .. '\\src.txt', D .. '\\ro.txt'))", R"(nil, $\src.txt: Cannot copy file)"},
      {R"(return os.path.rename(D .. '\\ro.txt', D .. '\\ro2.txt'))", "true"},
  });
  EXPECT_EQ(kxtest::ReadFile(t_ / "ro2.txt"), "kept");
}

// Hidden and system attributes hide entries. (Wine marks dot names hidden too, which Windows
// does not: none is used here.)
TEST_F(FileFunctionsWin32, HiddenAndSystemAttributes) {
  for (const char* f : {"a.txt", "h.txt", "s.txt", "hdir\\g.txt", "sub\\e.txt"}) t_.File(f, "12345");
  AddAttributes(t_ / "h.txt", FILE_ATTRIBUTE_HIDDEN);
  AddAttributes(t_ / "s.txt", FILE_ATTRIBUTE_SYSTEM);
  AddAttributes(t_ / "hdir", FILE_ATTRIBUTE_HIDDEN);
  Expect({
      {R"(return table.concat(os.path.list(D .. '\\*.txt', true), ' '))", R"($\a.txt $\sub\e.txt)"},
      {R"(return table.concat(os.path.list(D .. '\\*.txt', true, true), ' '))",
       R"($\a.txt $\h.txt $\hdir\g.txt $\s.txt $\sub\e.txt)"},
      {R"(return table.concat(os.path.list(D .. '\\', false, false, false, true), ' '))", R"($\sub)"},
      {R"(return os.path.flags(D .. '\\h.txt') & 2, os.path.flags(D .. '\\a.txt') & 2)", "2, 0"},
  });
}

// A long name has its 8.3 name beside it; a name that is one already has none.
TEST_F(FileFunctionsWin32, ShortNames) {
  t_.File("a long file name.text", "x");
  t_.File("SHORT.TXT", "x");
  const std::string got = lua_.Eval(R"(local t = os.path.listinfo(D .. '\\*') return t[1].name, t[1].shortname, )"
                                    R"(t[2].name, t[2].shortname)");
  const std::string prefix = "a long file name.text, ";
  ASSERT_EQ(got.substr(0, prefix.size()), prefix) << got;
  const std::string shortName = got.substr(prefix.size(), got.find(',', prefix.size()) - prefix.size());
  EXPECT_LE(shortName.size(), 12u) << got;
  EXPECT_NE(shortName.find('~'), std::string::npos) << got;
  EXPECT_EQ(shortName.find(' '), std::string::npos) << got;
  EXPECT_EQ(got.substr(got.rfind(", ", got.size() - 3)), ", SHORT.TXT, ") << got;
  // The short name reaches the file too.
  EXPECT_EQ(lua_.Eval("return os.path.isfile(D .. '\\\\' .. '" + shortName + "')"), "true");
}

// A mask ending in "\" lists everything; below a bare drive the paths stay drive-relative
// ("C:" + "b.log" names b.log in the drive's current folder, "C:\b.log" would not).
TEST_F(FileFunctionsWin32, DriveMasks) {
  t_.File("a.txt", "x");
  t_.File("b.log", "x");
  Expect({
      {R"(return table.concat(os.path.list(D .. '\\'), ' '))", R"($\a.txt $\b.log)"},
      {R"(return os.path.chdir(D))", "true"},
      {R"(return os.path.list(D:sub(1, 2) .. '*.log')[1])", "C:b.log"},
  });
}

// A move to the source's own name in another case is the plain move: true, and the file is
// kept. (Wine answers true but keeps the stored name as it was, so the case on disk is not
// asserted.) Another file, or another hard link of the source, is still refused.
TEST_F(FileFunctionsWin32, CaseOnlyMoveRenames) {
  t_.File("d\\readme.txt", "kept");
  t_.File("e\\README.TXT", "other");
  t_.Dir("f");
  auto link = [&](const std::string& name) {
    return CreateHardLinkW(kxtest::WidePath(t_ / name).c_str(), kxtest::WidePath(t_ / "d\\readme.txt").c_str(), nullptr);
  };
  ASSERT_TRUE(link("f\\README.TXT") && link("d\\LIESMICH.TXT")) << GetLastError();
  Expect({
      {R"(return os.path.move(D .. '\\d\\readme.txt', D .. '\\e\\README.TXT'))", R"(nil, $\d\readme.txt: Cannot move file)"},
      {R"(return os.path.move(D .. '\\d\\readme.txt', D .. '\\f\\README.TXT'))", R"(nil, $\d\readme.txt: Cannot move file)"},
      {R"(return os.path.move(D .. '\\d\\readme.txt', D .. '\\d\\liesmich.txt'))", R"(nil, $\d\readme.txt: Cannot move file)"},
      {R"(return os.path.move(D .. '\\d\\readme.txt', D .. '\\d\\README.TXT'))", "true"},
  });
  EXPECT_EQ(kxtest::ReadFile(t_ / "d\\README.TXT"), "kept");
  EXPECT_EQ(kxtest::ReadFile(t_ / "e\\README.TXT"), "other");
}

// "\\?\C:\" lists the drive's root as "C:\" does.
TEST_F(FileFunctionsWin32, VerbatimDriveRoot) {
  const std::string drive = t_.path().substr(0, 2);
  auto folders = [&](const std::string& root) {
    return lua_.Eval("return table.concat(os.path.list('" + root + R"(\\*', false, false, false, true), '\n'))");
  };
  const std::string plain = folders(drive);
  ASSERT_NE(plain, "");
  std::string verbatim = "\\\\?\\" + plain;  // each line with the prefix
  for (size_t at = verbatim.find('\n'); at != std::string::npos; at = verbatim.find('\n', at + 1))
    verbatim.insert(at + 1, "\\\\?\\");
  EXPECT_EQ(folders(R"(\\\\?\\)" + drive), verbatim);
}

// A folder link back to an ancestor is listed, never entered: the recursive listing ends.
TEST_F(FileFunctionsWin32, LinkBackToAnAncestorEndsTheListing) {
  t_.File("loop\\a\\f.txt", "x");
  kxtest::MakeFolderLink("..", t_ / "loop\\a\\up");
  Expect({
      {R"(return table.concat(os.path.list(D .. '\\loop\\*', true, false, true, true), ' '))",
       R"($\loop\a $\loop\a\f.txt $\loop\a\up)"},
      {R"(return #os.path.listinfo(D .. '\\loop\\*', true, false, true, true))", "3"},
  });
}

// Where the file system refuses the tag class and a directory class (FAT32, exFAT, some
// redirectors), or both directory classes, the listings are the same.
TEST_F(FileFunctionsWin32, ListingsWhereInformationClassesAreRefused) {
  for (const char* f : {"a long file name.text", "SHORT.TXT", "sub\\another long name.text", "sub\\deeper\\x.y"})
    t_.File(f, f);
  const std::string script = R"(
    local out = {}
    for _, p in ipairs(os.path.list(D .. '\\*', true, true, true, true)) do out[#out + 1] = p end
    for _, e in ipairs(os.path.listinfo(D .. '\\*', true, true, true, true)) do
      local keys = {}
      for k in pairs(e) do keys[#keys + 1] = k end
      table.sort(keys)
      for _, k in ipairs(keys) do out[#out + 1] = k .. '=' .. tostring(e[k]) end
    end
    return table.concat(out, '\n'))";
  const std::string plain = lua_.Eval(script);
  ASSERT_NE(plain.find("shortname=A"), std::string::npos) << plain;
  for (const auto& refused : std::vector<std::vector<FILE_INFO_BY_HANDLE_CLASS>>{
           {FileAttributeTagInfo, FileFullDirectoryInfo},
           {FileAttributeTagInfo, FileIdBothDirectoryInfo},
           {FileFullDirectoryInfo, FileIdBothDirectoryInfo}}) {
    kxtest::RefusedInformation refusal(refused, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(lua_.Eval(script), plain) << refused[0] << " " << refused[1];
  }
}

}  // namespace
}  // namespace kx
