// Linux for now: symbolic links, FIFOs, mode bits, rlimits and "/" paths run through most cases;
// the portable ones are still to be split out for the Windows lane.
// os.path.copy, move, rename, remove, mkdir, rmdir, chdir, currentdir, list and listinfo on
// real folders.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "luaext/directory_listing.h"
#include "luaext/luaext_test_state.h"
#include "platform/utf8.h"
#include "posix/test_support_posix.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using kxtest::BrixState;
using kxtest::ReadFile;
using kxtest::TempDir;

// One snippet and the text Eval should give back for it; "$" in the result is replaced with the
// temporary folder before comparing.
struct Case {
  const char* code;
  const char* result;  // "$" stands for the temporary folder
};

// Each pass finds the first "$" left and puts the whole folder path in its place, so "nil, $/x"
// with dir "/tmp/t" becomes "nil, /tmp/t/x".
std::string Expand(std::string text, const std::string& dir) {
  for (size_t at; (at = text.find('$')) != std::string::npos;) text.replace(at, 1, dir);
  return text;
}

// A state whose global D names the temporary folder; the current folder comes back after.
class FileFunctions : public ::testing::Test {
 protected:
  // The current folder is saved before any test body can change it. D is written into Lua source
  // between single quotes.
  FileFunctions() : cwd_(fs::current_path()) { lua_.Eval("D = '" + t_.path() + "'"); }
  // The destructor body runs before the members are destroyed, so the saved folder is current
  // again before t_ goes away. ChdirAndRelativeMkdir and the Listing tests depend on this, since
  // they move the process elsewhere.
  ~FileFunctions() override { fs::current_path(cwd_); }
  // Each case gets its own EXPECT_EQ, so one mismatch does not stop the rest, and the failing
  // snippet is added to the message.
  void Expect(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(lua_.Eval(c.code), Expand(c.result, t_.path())) << c.code;
  }
  // symlink_status does not follow links, so a broken link still counts as existing here.
  static bool Exists(const std::string& p) { return fs::exists(fs::symlink_status(p)); }

  // Declared before lua_, so the folder exists when the constructor evaluates D.
  TempDir t_;
  BrixState lua_;
  fs::path cwd_;
};

// A folder as the source is reported as missing. A true third argument refuses to replace an
// existing target. A missing parent folder fails with the source's name, and a missing second
// argument raises a Lua argument error.
TEST_F(FileFunctions, Copy) {
  t_.File("a.txt", "alpha");
  t_.File("b.txt", "beta");
  t_.Dir("sub");
  // A known modification time on the source, checked on the copy at the end.
  kxtest::SetTimes(t_ / "a.txt", 1000000000, 1000000000);
  Expect({
      {"return os.path.copy(D .. '/none', D .. '/x')", "nil, $/none: No such file or directory"},
      {"return os.path.copy(D .. '/sub', D .. '/x')", "nil, $/sub: No such file or directory"},
      {"return os.path.copy(D .. '/a.txt', D .. '/c.txt')", "true"},
      {"return os.path.copy(D .. '/a.txt', D .. '/b.txt', true)", "nil, $/a.txt: Cannot copy file"},
      {"return os.path.copy(D .. '/a.txt', D .. '/no/such/x')", "nil, $/a.txt: Cannot copy file"},
      {"return os.path.copy(D .. '/a.txt')", "error: snippet:1: bad argument #2 to 'copy' (string expected, got no value)"},
  });
  // The refused copy left the target untouched; the next call, without the third argument,
  // replaces it.
  EXPECT_EQ(ReadFile(t_ / "b.txt"), "beta");
  EXPECT_EQ(lua_.Eval("return os.path.copy(D .. '/a.txt', D .. '/b.txt')"), "true");
  EXPECT_EQ(ReadFile(t_ / "b.txt"), "alpha");
  EXPECT_EQ(ReadFile(t_ / "c.txt"), "alpha");
  // The copy carries the source's modification time over rather than taking the time of copying.
  struct stat st {};
  ASSERT_EQ(stat((t_ / "c.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000);
}

// Move gives a folder source the same message as a missing one, and never replaces a target.
// Rename names the target when it already exists, but the source when the target's folder is
// missing.
TEST_F(FileFunctions, MoveAndRename) {
  t_.File("a.txt", "alpha");
  t_.File("b.txt", "beta");
  t_.File("d/in.txt", "in");
  // The link points at "gone", relative to its own folder, which does not exist.
  ASSERT_EQ(symlink("gone", (t_ / "broken").c_str()), 0);
  Expect({
      {"return os.path.move(D .. '/d', D .. '/e')", "nil, $/d: No such file or directory"},
      {"return os.path.move(D .. '/none', D .. '/e')", "nil, $/none: No such file or directory"},
      // Never replaces a target.
      {"return os.path.move(D .. '/a.txt', D .. '/b.txt')", "nil, $/a.txt: Cannot move file"},
      {"return os.path.move(D .. '/a.txt', D .. '/d/a.txt')", "true"},
      {"return os.path.rename(D .. '/none', D .. '/x')", "nil, $/none: No such file or directory"},
      {"return os.path.rename(D .. '/b.txt', D .. '/d')", "nil, $/d: File or directory already exist"},
      {"return os.path.rename(D .. '/b.txt', D .. '/d/in.txt')", "nil, $/d/in.txt: File or directory already exist"},
      {"return os.path.rename(D .. '/b.txt', D .. '/no/x')", "nil, $/b.txt: Cannot rename file or directory"},
      // A broken link is no entry on either side.
      {"return os.path.rename(D .. '/broken', D .. '/x')", "nil, $/broken: No such file or directory"},
      {"return os.path.rename(D .. '/d', D .. '/e')", "true"},
      {"return os.path.rename(D .. '/b.txt', D .. '/c.txt')", "true"},
  });
  // d was renamed to e after a.txt had been moved into it, so e holds both files.
  EXPECT_EQ(ReadFile(t_ / "e/a.txt"), "alpha");
  EXPECT_EQ(ReadFile(t_ / "e/in.txt"), "in");
  EXPECT_EQ(ReadFile(t_ / "c.txt"), "beta");
  EXPECT_FALSE(Exists(t_ / "a.txt"));
  EXPECT_FALSE(Exists(t_ / "b.txt"));
  EXPECT_FALSE(Exists(t_ / "d"));
}

// remove takes files and empty folders, rmdir only folders. mkdir creates missing parents and
// accepts a final or doubled "/". It fails below a file, on a path that is a file, and on an empty
// path.
TEST_F(FileFunctions, RemoveMkdirRmdir) {
  t_.File("a.txt");
  t_.File("full/x");
  t_.Dir("empty1");
  t_.Dir("empty2");
  Expect({
      {"return os.path.remove(D .. '/a.txt')", "true"},
      {"return os.path.remove(D .. '/a.txt')", "nil, $/a.txt: No such file or directory"},
      {"return os.path.remove(D .. '/empty1')", "true"},
      {"return os.path.remove(D .. '/full')", "nil, $/full: Cannot remove directory"},
      {"return os.path.rmdir(D .. '/full')", "nil, $/full: Cannot remove directory"},
      {"return os.path.rmdir(D .. '/full/x')", "nil, $/full/x: No such directory"},
      {"return os.path.rmdir(D .. '/none')", "nil, $/none: No such directory"},
      {"return os.path.rmdir(D .. '/empty2')", "true"},
      {"return os.path.mkdir(D .. '/n1/n2/n3')", "true"},
      {"return os.path.mkdir(D .. '/n1/n2/')", "true"},
      {"return os.path.mkdir(D .. '//m1//m2')", "true"},
      {"return os.path.mkdir(D .. '/full/x/y')", "nil, $/full/x/y: Cannot create directory"},
      {"return os.path.mkdir(D .. '/full/x')", "nil, $/full/x: Cannot create directory"},
      {"return os.path.mkdir('')", "nil, : Cannot create directory"},
  });
  // Doubled slashes gave the same folders as single ones.
  EXPECT_TRUE(fs::is_directory(t_ / "n1/n2/n3"));
  EXPECT_TRUE(fs::is_directory(t_ / "m1/m2"));
  // The failed mkdir calls left the file full/x in place.
  EXPECT_TRUE(Exists(t_ / "full/x"));
  EXPECT_FALSE(Exists(t_ / "empty1"));
  EXPECT_FALSE(Exists(t_ / "empty2"));
}

// chdir rejects a missing path and a file. After it succeeds, a relative mkdir and chdir resolve
// against the new current folder.
TEST_F(FileFunctions, ChdirAndRelativeMkdir) {
  t_.File("f");
  // currentdir reports the resolved path, so the expected value is built from the canonical form
  // of the temporary folder.
  const std::string real = fs::canonical(t_.path()).string();
  Expect({
      {"return os.path.chdir(D .. '/none')", "nil, $/none: No such directory"},
      {"return os.path.chdir(D .. '/f')", "nil, $/f: No such directory"},
      {"return os.path.chdir(D)", "true"},
      {"return os.path.mkdir('r1/r2')", "true"},
      {"return os.path.chdir('r1')", "true"},
  });
  EXPECT_EQ(lua_.Eval("return os.path.currentdir()"), real + "/r1");
  EXPECT_TRUE(fs::is_directory(t_ / "r1/r2"));
}

// Refusals of the file system, seen by a user without rights.
TEST_F(FileFunctions, RefusedByPermissions) {
  // Entries are made before the rights are taken away, while the test still owns them.
  t_.File("ro/f.txt", "kept");
  t_.File("src.txt", "new");
  t_.Dir("locked");
  t_.Dir("ro/sub");
  // 0555 lets ro be read and entered, but nothing can be added to or removed from it; 0 on locked
  // keeps it from being entered at all.
  chmod((t_ / "ro").c_str(), 0555);
  chmod((t_ / "locked").c_str(), 0);
  // The snippets run in a separate BrixState made under RunUnprivileged, so D has to be set again
  // there; the fixture's lua_ is not used.
  const std::string got = kxtest::RunUnprivileged([&] {
    BrixState child;
    child.Eval("D = '" + t_.path() + "'");
    std::string out;
    for (const char* code : {
             "return os.path.remove(D .. '/ro/f.txt')",
             "return os.path.remove(D .. '/ro/sub')",
             "return os.path.rmdir(D .. '/ro/sub')",
             "return os.path.mkdir(D .. '/ro/new/deeper')",
             "return os.path.copy(D .. '/src.txt', D .. '/ro/f.txt')",
             "return os.path.copy(D .. '/src.txt', D .. '/ro/g.txt')",
             "return os.path.move(D .. '/ro/f.txt', D .. '/g.txt')",
             "return os.path.rename(D .. '/ro/sub', D .. '/ro/sub2')",
             "return os.path.chdir(D .. '/locked')",
         })
      out += child.Eval(code) + "\n";
    // Every result ends with a newline so the whole run compares as one string.
    return out;
  });
  // Both copy refusals name the source, even though the fault lies with the read-only target
  // folder.
  EXPECT_EQ(got, Expand("nil, $/ro/f.txt: Cannot remove file\n"
                        "nil, $/ro/sub: Cannot remove directory\n"
                        "nil, $/ro/sub: Cannot remove directory\n"
                        "nil, $/ro/new/deeper: Cannot create directory\n"
                        "nil, $/src.txt: Cannot copy file\n"
                        "nil, $/src.txt: Cannot copy file\n"
                        "nil, $/ro/f.txt: Cannot move file\n"
                        "nil, $/ro/sub: Cannot rename file or directory\n"
                        "nil, $/locked: Cannot set directory\n",
                        t_.path()));
  // The refused remove, copy and move left the file and its content in place.
  EXPECT_EQ(ReadFile(t_ / "ro/f.txt"), "kept");
}


// A tree for the listings: mixed letter case, hidden entries, a folder link, a loop.
class Listing : public FileFunctions {
 protected:
  // Every file holds five bytes. link points at sub, and sub/up points back at the root, which
  // would loop if links were entered.
  Listing() {
    for (const char* f : {"a.txt", "B.txt", "c.txt", "d.log", "noext", "report1.doc", "Report2.doc", ".hid.txt",
                          "sub/e.txt", "sub/deep/f.txt", ".hdir/g.txt", "{x}"})
      t_.File(f, "12345");
    fs::create_directory_symlink(t_ / "sub", t_ / "link");
    fs::create_directory_symlink(t_.path(), t_ / "sub/up");
  }
};

// Masks split at ";" with blanks dropped, and "*." picks names without a dot. Braces hold a
// regular expression, with matching and order ignoring letter case. A bad expression or a missing
// folder gives an empty list. The second flag walks subfolders, the third adds hidden names, and
// the fifth adds folders.
TEST_F(Listing, List) {
  Expect({
      {"return table.concat(os.path.list(D .. '/*.txt'), ' ')", "$/a.txt $/B.txt $/c.txt"},
      {"return table.concat(os.path.list(D .. '/'), ' ')",
       "$/{x} $/a.txt $/B.txt $/c.txt $/d.log $/noext $/report1.doc $/Report2.doc"},
      {"return table.concat(os.path.list(D .. '/  *.txt;;*.log;  '), ' ')", "$/a.txt $/B.txt $/c.txt $/d.log"},
      {"return table.concat(os.path.list(D .. '/*.'), ' ')", "$/{x} $/noext"},
      {"return table.concat(os.path.list(D .. '/{^report}'), ' ')", "$/report1.doc $/Report2.doc"},
      {"return table.concat(os.path.list(D .. '/{^[ab].*txt$}'), ' ')", "$/a.txt $/B.txt"},
      {"return #os.path.list(D .. '/{abc')", "0"},
      {"return #os.path.list(D .. '/*.txt;{(}')", "0"},
      {"return #os.path.list(D .. '/none/*')", "0"},
      {"return table.concat(os.path.list(D .. '/*.txt', false, true), ' ')", "$/.hid.txt $/a.txt $/B.txt $/c.txt"},
      // Folders are listed whatever the masks; links are listed, never entered.
      {"return table.concat(os.path.list(D .. '/*.zzz', false, false, false, true), ' ')", "$/link $/sub"},
      {"return table.concat(os.path.list(D .. '/*.txt', true), ' ')",
       "$/a.txt $/B.txt $/c.txt $/sub/deep/f.txt $/sub/e.txt"},
      {"return table.concat(os.path.list(D .. '/*.txt', true, true), ' ')",
       "$/.hdir/g.txt $/.hid.txt $/a.txt $/B.txt $/c.txt $/sub/deep/f.txt $/sub/e.txt"},
      {"return table.concat(os.path.list(D .. '/*', true, false, false, true), ' ')",
       "$/link $/sub $/sub/deep $/sub/up"},
  });
  // Without a folder part: under the current folder; a relative folder stays relative.
  fs::current_path(t_ / "sub");
  // A mask with no folder part lists under the current folder and returns the resolved path. A
  // relative folder part is kept as written in each result.
  const std::string real = fs::canonical(t_ / "sub").string();
  EXPECT_EQ(lua_.Eval("return table.concat(os.path.list('*.txt'), ' ')"), real + "/e.txt");
  EXPECT_EQ(lua_.Eval("return table.concat(os.path.list('deep/*'), ' ')"), "deep/f.txt");
  EXPECT_EQ(lua_.Eval("return os.path.list()"),
            "error: snippet:1: bad argument #1 to 'list' (string expected, got no value)");
}

// listinfo tables carry name, path without the name, an empty shortname, size, dir, integer
// attributes and lastwrite. Folders have size 0 and attribute bit 16, and a recursive walk lists
// the top folder's files before those found deeper.
TEST_F(Listing, ListInfo) {
  kxtest::SetTimes(t_ / "a.txt", 1000000000, 1000000000);
  Expect({
      // Braces are plain wildcard characters here.
      {"return #os.path.listinfo(D .. '/{^report}'), os.path.listinfo(D .. '/{x}')[1].name", "0, {x}"},
      {"local e = os.path.listinfo(D .. '/a.txt')[1] "
       "return e.name, e.path, e.shortname, e.size, e.dir, math.type(e.attributes), math.type(e.lastwrite)",
       "a.txt, $, , 5, false, integer, integer"},
      {"local e = os.path.listinfo(D .. '/sub/*', false, false, false, true) "
       "return #e, e[1].name, e[1].path, e[1].size, e[1].dir, e[1].attributes & 16, e[2].name",
       "2, deep, $/sub, 0, true, 16, up"},
      {"local t = {} for i, e in ipairs(os.path.listinfo(D .. '/*.txt', true)) do t[i] = e.name end "
       "return table.concat(t, ' ')",
       "a.txt B.txt c.txt f.txt e.txt"},
  });
  // Local wall-clock seconds, in two-second steps.
  const long long lastwrite = std::stoll(lua_.Eval("return os.path.listinfo(D .. '/a.txt')[1].lastwrite"));
  // lastwrite is expected as UTC seconds plus the local offset, rounded down to an even second.
  // With an offset of 3600 it is 1000003600 minus the local seconds modulo 2.
  struct tm local {};
  const time_t when = 1000000000;
  localtime_r(&when, &local);
  EXPECT_EQ(lastwrite, 1000000000 + local.tm_gmtoff - (local.tm_sec % 2));
}

// The C++ side under the Lua functions, called with UTF-16 paths. ForceDirectory creates parents,
// accepts a final "/", returns true if the folder already exists, and false for an empty path.
TEST(DirectoryListing, ForceDirectoryAndEntries) {
  TempDir t;
  const std::u16string base = platform::Widen(t.path());
  EXPECT_TRUE(ForceDirectory(base + u"/x/y/"));
  EXPECT_TRUE(ForceDirectory(base + u"/x/y"));
  EXPECT_FALSE(ForceDirectory(u""));
  t.File("x/y/z.txt", "abc");
  // With these flags the walk lists folder y and the file inside it, both by full name and in that
  // order.
  const auto list = ListDirectoryEntries(base + u"/x/*", true, false, true, true);
  ASSERT_EQ(list->Count(), 2u);
  EXPECT_EQ(list->GetFullName(0), base + u"/x/y");
  EXPECT_EQ(list->GetFullName(1), base + u"/x/y/z.txt");
  EXPECT_EQ(list->GetFileSize(1), 3);
  EXPECT_TRUE(list->GetIsDir(0));
  // Deleting entry 0 moves the later entries down by one, so the file is then at index 0.
  list->Delete(0);
  EXPECT_EQ(list->GetFileName(0), u"z.txt");
}

// A listing holds only a few folders open whatever the depth: 300 levels under a limit
// of 64 descriptors still find the file at the bottom.
TEST(DirectoryListing, DepthIsNotLimitedByOpenFolders) {
  // 300 nested folders named "d" are deeper than the 64 descriptors the child allows.
  TempDir t;
  std::string deep = t.path();
  for (int i = 0; i < 300; ++i) deep += "/d";
  fs::create_directories(deep);
  kxtest::WriteFile(deep + "/x.txt", "");
  const std::string got = kxtest::RunInChild([&] {
    // The limit is set only inside the child, so the test process keeps its own descriptor limit.
    struct rlimit lim{64, 64};
    setrlimit(RLIMIT_NOFILE, &lim);
    BrixState lua;
    return lua.Eval("local t = os.path.list('" + t.path() + "/*.txt', true) return #t, t[1]");
  });
  EXPECT_EQ(got, "1, " + deep + "/x.txt");
}

}  // namespace
}  // namespace kx
