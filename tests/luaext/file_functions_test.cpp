// os.path.copy, move, rename, remove, mkdir, rmdir, chdir, currentdir, list and listinfo on
// real folders. Paths in the cases are written with "/": P'/x' in the scripts and "$/x" in
// the results stand for x below the temporary folder, with the system's separator.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "luaext/directory_listing.h"
#include "luaext/luaext_test_state.h"
#include "script_cases.h"
#include "test_support.h"
#include "luaext/path_functions.h"
#include "platform/date_time.h"
#include "platform/utf8.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using kxtest::LocalDosSeconds;
using kxtest::Fs;
using kxtest::Utf8;
using Case = kxtest::ScriptCase;
using kxtest::ExpandPaths;
using kxtest::BrixState;
using kxtest::LuaString;
using kxtest::ReadFile;
using kxtest::TempDir;

// A state whose P(rel) names rel below the temporary folder; the current folder comes back after.
class FileFunctions : public kxtest::ScriptFolderTest {
 protected:
  // Uses symlink_status, so a link counts as present without following it to its target; rel is
  // "/" separated and taken below the temporary folder.
  bool Exists(const std::string& rel) const { return fs::exists(fs::symlink_status(Fs(t_ / rel))); }
};

// The error cases run before the overwrite, so b.txt still holds "beta" when the third argument
// true refuses to replace it. A folder as source gets the same message as an absent path.
TEST_F(FileFunctions, Copy) {
  t_.File("a.txt", "alpha");
  t_.File("b.txt", "beta");
  t_.Dir("sub");
  // A fixed, long-past time for a.txt gives the closing check its meaning: a copy stamped with the
  // current time would not match it.
  kxtest::SetTimes(t_ / "a.txt", 1000000000, 1000000000);
  Expect({
      {"return os.path.copy(P'/none', P'/x')", "nil, $/none: No such file or directory"},
      {"return os.path.copy(P'/sub', P'/x')", "nil, $/sub: No such file or directory"},
      {"return os.path.copy(P'/a.txt', P'/c.txt')", "true"},
      {"return os.path.copy(P'/a.txt', P'/b.txt', true)", "nil, $/a.txt: Cannot copy file"},
      {"return os.path.copy(P'/a.txt', P'/no/such/x')", "nil, $/a.txt: Cannot copy file"},
      {"return os.path.copy(P'/a.txt')", "error: snippet:1: bad argument #2 to 'copy' (string expected, got no value)"},
  });
  // The refused copy with true left the existing target untouched.
  EXPECT_EQ(ReadFile(t_ / "b.txt"), "beta");
  // Without the third argument, the same copy replaces the existing b.txt.
  EXPECT_EQ(lua_.Eval("return os.path.copy(P'/a.txt', P'/b.txt')"), "true");
  EXPECT_EQ(ReadFile(t_ / "b.txt"), "alpha");
  EXPECT_EQ(ReadFile(t_ / "c.txt"), "alpha");
  // The copy keeps the source's time.
  EXPECT_EQ(fs::last_write_time(Fs(t_ / "c.txt")), fs::last_write_time(Fs(t_ / "a.txt")));
}

// move treats a folder as missing: d fails with "No such file or directory". rename takes folders
// and refuses any existing target, file or folder. a.txt moves into d before d is renamed to e,
// which is why the end finds it as e/a.txt.
TEST_F(FileFunctions, MoveAndRename) {
  t_.File("a.txt", "alpha");
  t_.File("b.txt", "beta");
  t_.File("d/in.txt", "in");
  Expect({
      {"return os.path.move(P'/d', P'/e')", "nil, $/d: No such file or directory"},
      {"return os.path.move(P'/none', P'/e')", "nil, $/none: No such file or directory"},
      // Never replaces a target.
      {"return os.path.move(P'/a.txt', P'/b.txt')", "nil, $/a.txt: Cannot move file"},
      {"return os.path.move(P'/a.txt', P'/d/a.txt')", "true"},
      {"return os.path.rename(P'/none', P'/x')", "nil, $/none: No such file or directory"},
      {"return os.path.rename(P'/b.txt', P'/d')", "nil, $/d: File or directory already exist"},
      {"return os.path.rename(P'/b.txt', P'/d/in.txt')", "nil, $/d/in.txt: File or directory already exist"},
      {"return os.path.rename(P'/b.txt', P'/no/x')", "nil, $/b.txt: Cannot rename file or directory"},
      {"return os.path.rename(P'/d', P'/e')", "true"},
      {"return os.path.rename(P'/b.txt', P'/c.txt')", "true"},
  });
  // a.txt went through d into e with the rename, and b.txt was renamed to c.txt.
  EXPECT_EQ(ReadFile(t_ / "e/a.txt"), "alpha");
  EXPECT_EQ(ReadFile(t_ / "e/in.txt"), "in");
  EXPECT_EQ(ReadFile(t_ / "c.txt"), "beta");
  // Every source name is gone, so a successful move or rename leaves no copy behind.
  EXPECT_FALSE(Exists("a.txt"));
  EXPECT_FALSE(Exists("b.txt"));
  EXPECT_FALSE(Exists("d"));
}

// remove deletes files and empty folders. A folder that still holds a file fails for both remove
// and rmdir, and rmdir on a file answers as for a missing path. mkdir builds every missing level
// and accepts a trailing or doubled separator. It fails when a file stands on the path or the name
// is empty.
TEST_F(FileFunctions, RemoveMkdirRmdir) {
  t_.File("a.txt");
  t_.File("full/x");
  t_.Dir("empty1");
  t_.Dir("empty2");
  Expect({
      {"return os.path.remove(P'/a.txt')", "true"},
      {"return os.path.remove(P'/a.txt')", "nil, $/a.txt: No such file or directory"},
      {"return os.path.remove(P'/empty1')", "true"},
      {"return os.path.remove(P'/full')", "nil, $/full: Cannot remove directory"},
      {"return os.path.rmdir(P'/full')", "nil, $/full: Cannot remove directory"},
      {"return os.path.rmdir(P'/full/x')", "nil, $/full/x: No such directory"},
      {"return os.path.rmdir(P'/none')", "nil, $/none: No such directory"},
      {"return os.path.rmdir(P'/empty2')", "true"},
      {"return os.path.mkdir(P'/n1/n2/n3')", "true"},
      {"return os.path.mkdir(P'/n1/n2/')", "true"},
      {"return os.path.mkdir(P'//m1//m2')", "true"},
      {"return os.path.mkdir(P'/full/x/y')", "nil, $/full/x/y: Cannot create directory"},
      {"return os.path.mkdir(P'/full/x')", "nil, $/full/x: Cannot create directory"},
      {"return os.path.mkdir('')", "nil, : Cannot create directory"},
  });
  // m1/m2 exists, so the doubled separators in P'//m1//m2' named the same levels as single ones.
  EXPECT_TRUE(fs::is_directory(Fs(t_ / "n1/n2/n3")));
  EXPECT_TRUE(fs::is_directory(Fs(t_ / "m1/m2")));
  // The file still stands after the mkdir attempts over it and below it.
  EXPECT_TRUE(Exists("full/x"));
  EXPECT_FALSE(Exists("empty1"));
  EXPECT_FALSE(Exists("empty2"));
}

// After chdir(D) the relative mkdir works below the temporary folder, and a relative chdir goes
// one level deeper. chdir on a file reports "No such directory", as for a missing path.
TEST_F(FileFunctions, ChdirAndRelativeMkdir) {
  t_.File("f");
  // currentdir is expected in canonical form, so the expected text starts from the resolved folder
  // and not from t_.path().
  const std::string real = Utf8(fs::canonical(Fs(t_.path())));
  Expect({
      {"return os.path.chdir(P'/none')", "nil, $/none: No such directory"},
      {"return os.path.chdir(P'/f')", "nil, $/f: No such directory"},
      {"return os.path.chdir(D)", "true"},
      {"return os.path.mkdir('r1' .. S .. 'r2')", "true"},
      {"return os.path.chdir('r1')", "true"},
  });
  EXPECT_EQ(lua_.Eval("return os.path.currentdir()"), real + kxtest::kDirSep + "r1");
  EXPECT_TRUE(fs::is_directory(Fs(t_ / "r1/r2")));
}

// A path holding a zero byte names no file: queries answer as for a missing path, changes
// fail, and nothing happens to the entry its text before the zero names. Why(p, ...) gives
// the result and the message's reason after the path p.
TEST_F(FileFunctions, ZeroByteNamesNoFile) {
  // important.txt is what F's text before the zero names; its "keep" at the end shows that no call
  // reached it. d holds a file and e stays as a folder; both are checked by mkdir and rmdir with
  // names cut at a zero.
  t_.File("important.txt", "keep");
  t_.File("src.txt", "s");
  t_.File("d/in.txt");
  t_.Dir("e");
  // In C++ "\\0" passes the Lua escape \0 to the script, so F holds a real zero byte. Why removes
  // a leading p from the message, and a message that does not start with p comes back whole.
  // Example: Why(F, nil, F .. ": No such file or directory") returns nil and ": No such file or
  // directory".
  lua_.Eval("function Why(p, r, m) if m and m:sub(1, #p) == p then m = m:sub(#p + 1) end return r, m end "
            "F = P'/important.txt\\0.tmp'");
  // flags gives the same 4294967295 that PathQueries.FlagsAndSize gets for a missing path.
  Expect({
      {"return os.path.exists(F), os.path.isfile(F), os.path.isdir(P'/d\\0'), os.path.islink(F), os.path.flags(F)",
       "false, false, false, false, 4294967295"},
      {"return Why(F, os.path.size(F))", "nil, : No such file or directory"},
      {"return Why(F, os.path.time(F))", "nil, : No such file or directory"},
      {"return Why(F, os.path.isreadonly(F))", "nil, : No such file or directory"},
      {"return Why(P'/d\\0', os.path.isempty(P'/d\\0'))", "nil, : No such directory"},
      {"return os.path.fullpath(F)", ""},
      {"return #os.path.list(P'/d\\0/*'), #os.path.listinfo(P'/d\\0/*')", "0, 0"},
      {"return table.loadstrings(F)", "nil"},

      {"return Why(F, os.path.remove(F))", "nil, : No such file or directory"},
      {"return table.savestrings({'x'}, F)", "false"},
      {"return Why(P'/src.txt', os.path.copy(P'/src.txt', F))", "nil, : Cannot copy file"},
      {"return Why(F, os.path.copy(F, P'/new.txt'))", "nil, : No such file or directory"},
      {"return Why(P'/src.txt', os.path.move(P'/src.txt', P'/moved\\0x'))", "nil, : Cannot move file"},
      {"return Why(F, os.path.move(F, P'/moved'))", "nil, : No such file or directory"},
      {"return Why(P'/src.txt', os.path.rename(P'/src.txt', P'/renamed\\0x'))",
       "nil, : Cannot rename file or directory"},
      {"return Why(F, os.path.rename(F, P'/renamed'))", "nil, : No such file or directory"},
      {"return Why(P'/d\\0', os.path.mkdir(P'/d\\0'))", "nil, : Cannot create directory"},
      {"return Why(P'/nd\\0/x', os.path.mkdir(P'/nd\\0/x'))", "nil, : Cannot create directory"},
      {"return Why(P'/e\\0x', os.path.rmdir(P'/e\\0x'))", "nil, : No such directory"},
      {"return Why(P'/d\\0', os.path.chdir(P'/d\\0'))", "nil, : No such directory"},
  });
  // The content survived savestrings, remove, copy and move through F, and the failed copy and
  // move kept the source.
  EXPECT_EQ(ReadFile(t_ / "important.txt"), "keep");
  EXPECT_EQ(ReadFile(t_ / "src.txt"), "s");
  // No target whose text stops before the zero was made, nd included, so mkdir built no leading
  // part of P'/nd\0/x'.
  for (const char* absent : {"new.txt", "moved", "renamed", "nd"}) EXPECT_FALSE(Exists(absent)) << absent;
  EXPECT_TRUE(fs::is_directory(Fs(t_ / "e")));
  // The failed chdir left the process in the folder the fixture started in.
  EXPECT_EQ(Utf8(fs::current_path()), Utf8(startFolder_));
}

// A tree for the listings: mixed letter case, a folder, names with and without extension.
class Listing : public FileFunctions {
 protected:
  // Each file holds five bytes, which is the size listinfo reports. "{x}" is a real name for the
  // brace masks to meet, and sub/deep gives two folder levels for recursive listing.
  Listing() {
    for (const char* f : {"a.txt", "B.txt", "c.txt", "d.log", "noext", "report1.doc", "Report2.doc", "sub/e.txt",
                          "sub/deep/f.txt", "{x}"})
      t_.File(f, "12345");
  }
};

// Masks are split at ';' with blanks and empty entries dropped. '*.' picks names without an
// extension. Text in braces is a regular expression that ignores case, as {^report} matching
// Report2.doc shows. An unclosed brace, or a bad expression in any mask, empties the whole list
// even where *.txt would match. With the fifth argument true only folders come back, as the '*'
// case shows, and true in second place recurses.
TEST_F(Listing, List) {
  Expect({
      {"return table.concat(os.path.list(P'/*.txt'), ' ')", "$/a.txt $/B.txt $/c.txt"},
      {"return table.concat(os.path.list(P'/'), ' ')",
       "$/{x} $/a.txt $/B.txt $/c.txt $/d.log $/noext $/report1.doc $/Report2.doc"},
      {"return table.concat(os.path.list(P'/  *.txt;;*.log;  '), ' ')", "$/a.txt $/B.txt $/c.txt $/d.log"},
      {"return table.concat(os.path.list(P'/*.'), ' ')", "$/{x} $/noext"},
      {"return table.concat(os.path.list(P'/{^report}'), ' ')", "$/report1.doc $/Report2.doc"},
      {"return table.concat(os.path.list(P'/{^[ab].*txt$}'), ' ')", "$/a.txt $/B.txt"},
      {"return #os.path.list(P'/{abc')", "0"},
      {"return #os.path.list(P'/*.txt;{(}')", "0"},
      {"return #os.path.list(P'/none/*')", "0"},
      {"return #os.path.list(P'/a.txt/*'), #os.path.listinfo(P'/a.txt/*', true)", "0, 0"},  // a file is no folder
      // Folders are listed whatever the masks.
      {"return table.concat(os.path.list(P'/*.zzz', false, false, false, true), ' ')", "$/sub"},
      {"return table.concat(os.path.list(P'/*.txt', true), ' ')",
       "$/a.txt $/B.txt $/c.txt $/sub/deep/f.txt $/sub/e.txt"},
      {"return table.concat(os.path.list(P'/*', true, false, false, true), ' ')", "$/sub $/sub/deep"},
  });
  // Without a folder part: under the current folder; a relative folder stays relative.
  fs::current_path(Fs(t_ / "sub"));
  // The current folder is now sub, and results carry its resolved path.
  const std::string real = Utf8(fs::canonical(Fs(t_ / "sub")));
  EXPECT_EQ(lua_.Eval("return table.concat(os.path.list('*.txt'), ' ')"), real + kxtest::kDirSep + "e.txt");
  EXPECT_EQ(lua_.Eval("return table.concat(os.path.list('deep' .. S .. '*'), ' ')"),
            kxtest::NativeSeparators("deep/f.txt"));
  EXPECT_EQ(lua_.Eval("return os.path.list()"),
            "error: snippet:1: bad argument #1 to 'list' (string expected, got no value)");
}

// Each entry carries name, path (its folder without the name, "$" for a top-level file), size,
// dir, attributes and lastwrite. A folder has size 0 and the 16 bit set in its attributes.
TEST_F(Listing, ListInfo) {
  // 1000000001 is odd, so by the rule in PathQueries.Time it is reported one second earlier. The
  // closing check leaves that conversion to LocalDosSeconds.
  kxtest::SetTimes(t_ / "a.txt", 1000000001, 1000000001);
  Expect({
      // Braces are plain wildcard characters here.
      {"return #os.path.listinfo(P'/{^report}'), os.path.listinfo(P'/{x}')[1].name", "0, {x}"},
      {"local e = os.path.listinfo(P'/a.txt')[1] "
       "return e.name, e.path, e.size, e.dir, math.type(e.attributes), math.type(e.lastwrite)",
       "a.txt, $, 5, false, integer, integer"},
      {"local e = os.path.listinfo(P'/sub/*', false, false, false, true) "
       "return #e, e[1].name, e[1].path, e[1].size, e[1].dir, e[1].attributes & 16",
       "1, deep, $/sub, 0, true, 16"},
      {"local t = {} for i, e in ipairs(os.path.listinfo(P'/*.txt', true)) do t[i] = e.name end "
       "return table.concat(t, ' ')",
       "a.txt B.txt c.txt f.txt e.txt"},
  });
  EXPECT_EQ(lua_.Eval("return os.path.listinfo(P'/a.txt')[1].lastwrite"), std::to_string(LocalDosSeconds(1000000001)));
}

// ForceDirectory builds nested levels and answers true again for an existing path, with or without
// a trailing separator; an empty path gives false. With these flags the recursive listing holds
// folder y before its file z.txt. After Delete(0) the remaining entry moves to index 0.
TEST(DirectoryListing, ForceDirectoryAndEntries) {
  TempDir t;
  // The separator is a one-character UTF-16 string because these functions take u16string paths.
  const std::u16string sep(1, char16_t(kxtest::kDirSep));
  const std::u16string base = platform::FromUtf8(t.path());
  EXPECT_TRUE(ForceDirectory(base + sep + u"x" + sep + u"y" + sep));
  EXPECT_TRUE(ForceDirectory(base + sep + u"x" + sep + u"y"));
  EXPECT_FALSE(ForceDirectory(u""));
  t.File("x/y/z.txt", "abc");
  const auto list = ListDirectoryEntries(base + sep + u"x" + sep + u"*", true, false, true, true);
  ASSERT_EQ(list->Count(), 2u);
  EXPECT_EQ(list->GetFullName(0), base + sep + u"x" + sep + u"y");
  EXPECT_EQ(list->GetFullName(1), base + sep + u"x" + sep + u"y" + sep + u"z.txt");
  // 3 is the byte count of "abc".
  EXPECT_EQ(list->GetFileSize(1), 3);
  EXPECT_TRUE(list->GetIsDir(0));
  list->Delete(0);
  EXPECT_EQ(list->GetFileName(0), u"z.txt");
}

}  // namespace
}  // namespace kx
