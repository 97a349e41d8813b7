// Linux only: the archives are checked against Python, zip and unzip, and links and mode
// bits are made along the way.
// The zip module against archives written by Python's zipfile and Info-ZIP's zip, and its own
// archives checked by `unzip -t` and Python.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "luaext/luaext_test_state.h"
#include "posix/test_support_posix.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using kxtest::BrixState;
using kxtest::ReadFile;

using kxtest::TempDir;

// One Lua snippet and the comma-joined text Eval is expected to give back for it. Both strings
// pass through Expand before they are compared, so either may hold "$".
struct Case {
  const char* code;
  const char* result;  // "$" stands for the temporary folder
};

// Replaces each '$' in the text with dir, so a case may name the temporary folder several times.
// For example, "$/a $/b" with dir "/tmp/x" becomes "/tmp/x/a /tmp/x/b".
std::string Expand(std::string text, const std::string& dir) {
  for (size_t at; (at = text.find('$')) != std::string::npos;) text.replace(at, 1, dir);
  return text;
}

// Python prints what it is asked; a failed script fails the test.
std::string Python(const std::string& script) {
  // The script always starts with `import zipfile, sys`. A non-zero exit status records a failure
  // but still returns the output, so the calling test goes on and fails again at its own
  // comparison.
  kxtest::RunResult r = kxtest::Run({"python3", "-c", "import zipfile, sys\n" + script});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// Each test gets its own TempDir t_ and its own state lua_. The constructor sets the Lua global D
// to the folder so snippets can build paths from it. The destructor restores the working directory
// that was current when the fixture was built, because Extracts changes it.
class ZipModule : public ::testing::Test {
 protected:
  ZipModule() : cwd_(fs::current_path()) { lua_.Eval("D = '" + t_.path() + "'"); }
  ~ZipModule() override { fs::current_path(cwd_); }
  // The code and the expected text are both expanded against t_ before the comparison. The failure
  // message names the unexpanded snippet.
  void Expect(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(lua_.Eval(Expand(c.code, t_.path())), Expand(c.result, t_.path())) << c.code;
  }
  TempDir t_;
  BrixState lua_;
  fs::path cwd_;
};

// An object made by zip() with nothing open answers every query with nil and "no zip file open".
// The module and object tables guard their metatables and ignore new fields. After an explicit
// __gc the object refuses all further calls.
TEST_F(ZipModule, ObjectsAndTheModuleTable) {
  Expect({
      {"z = zip() return z:filecount()", "nil, no zip file open"},
      {"return #z", "nil"},
      {"return tostring(z), z:__tostring()", "zip, zip, , false"},
      {"return type(getmetatable(z)), type(getmetatable(zip)), zip.create", "function, function, nil"},
      {"z.extra = 1 zip.extra = 2 return z.extra, zip.extra", "nil, nil"},
      {"return pcall(setmetatable, zip, {})", "false, cannot change a protected metatable"},
      {"return z.open(5, 'x')", "error: snippet:1: bad argument #1 to 'open' (brixlib.zip expected, got number)"},
      {"return z:add('x'), z:extract(1), z:extractall(), z:fileinfo(1)",
       "nil, nil, nil, nil, no zip file open"},
      {"return z:filenames(), z:indexof('a'), z:getcomment(), z:getfilecomment(1)", "nil, nil, nil, nil, no zip file open"},
      {"return z:open('')", "nil, no filename given"},
      {"return z:open('$/missing.zip', true)", "nil, cannot create or open zip file \"$/missing.zip\""},
      {"return z:close()", ""},
  });
  // The object metatable, in its order (the registry keeps the table itself).
  EXPECT_EQ(lua_.Eval("local t = {} for k in pairs(debug.getregistry()['brixlib.zip']) do t[#t + 1] = k end "
                      "table.sort(t) return table.concat(t, ' ')"),
            "__gc __index __len __metatable __name __newindex __tostring add close extract extractall filecount "
            "fileinfo filename filenames getcomment getfilecomment indexof open setcomment setfilecomment");
  // The module's metatable holds create as the same function as __call. That is why zip() works
  // while zip.create, read in the cases above, is nil: the function lives in the metatable, not in
  // the table.
  EXPECT_EQ(lua_.Eval("local m = debug.getregistry()['brixlib.module.zip'] local t = {} "
                      "for k in pairs(m) do t[#t + 1] = k end table.sort(t) "
                      "return table.concat(t, ' '), m.create == m.__call"),
            "__call __metatable __name __newindex create, true");
  // After an explicit __gc the method is still found through the metatable, but its argument check
  // rejects the released object. Because the call goes through pcall, the error names the function
  // '?' and carries no snippet position.
  EXPECT_EQ(lua_.Eval("local y = zip() y:__gc() return pcall(y.filecount, y)"),
            "false, bad argument #1 to '?' (zip object released)");
}

// Python's and zip's archives: every raw header field as Python reads it, names, comments.
TEST_F(ZipModule, ReadsForeignArchives) {
  // The sources for the zip command: a 3000-byte file that compresses well, and a file in a
  // subfolder, so that `zip -r` also stores a folder entry.
  t_.File("src/a.txt", std::string(3000, 'a'));
  t_.File("src/dir/b.txt", "bee");
  // Python's archive holds a stored entry with a fixed time and an entry comment, a deflated entry
  // with a non-ASCII name, and an archive comment.
  Python("z = zipfile.ZipFile('" + t_ / "py.zip" + "', 'w')\n"
         "i = zipfile.ZipInfo('first.txt', (2015, 7, 4, 10, 20, 30)); i.comment = b'entry note'\n"
         "z.writestr(i, 'hello')\n"
         "z.writestr(zipfile.ZipInfo('Stra\\u00dfe/\\u00e4.txt', (2020, 1, 2, 3, 4, 6)), 'x' * 500,"
         " zipfile.ZIP_DEFLATED)\n"
         "z.comment = b'archive note'\nz.close()");
  // zip runs inside src so that the entry names are relative to it.
  ASSERT_EQ(kxtest::Run({"sh", "-c", "cd '" + t_ / "src" + "' && zip -q -r ../info.zip a.txt dir"}).status, 0);

  // Both archives go through the same comparison, field by field and entry by entry.
  for (const std::string name : {"py.zip", "info.zip"}) {
    const std::string path = t_ / name;
    // Python packs date_time into the 32-bit DOS date/time form that ModifiedDateTime is compared
    // against. For (2015, 7, 4, 10, 20, 30) this gives 35<<25 | 7<<21 | 4<<16 | 10<<11 | 20<<5 |
    // 15 = 1189368463. The seconds are halved, so 30 becomes 15.
    const std::string expected = Python(
        "z = zipfile.ZipFile('" + path + "')\n"
        "for i in z.infolist():\n"
        "  d = i.date_time; dos = ((d[0] - 1980) << 25 | d[1] << 21 | d[2] << 16 | d[3] << 11 | d[4] << 5 | d[5] // 2)\n"
        "  print(i.filename, i.create_system << 8 | i.create_version, i.extract_version, i.flag_bits,"
        " i.compress_type, dos, i.CRC, i.compress_size, i.file_size, i.comment.decode())\n");
    // The Lua side gives the same ten fields in the same order, joined by spaces, one line per
    // entry. It adds a final newline to match print, and #z serves as the entry count.
    const std::string got = lua_.Eval(
        "local z = zip() assert(z:open('" + path + "', true)) local out = {} "
        "for n = 1, #z do local i = z:fileinfo(n) out[#out + 1] = table.concat({z:filename(n), i.MadeByVersion, "
        "i.RequiredVersion, i.Flag, i.CompressionMethod, i.ModifiedDateTime, i.CRC32, i.CompressedSize, "
        "i.UncompressedSize, z:getfilecomment(n)}, ' ') end z:close() return table.concat(out, '\\n') .. '\\n'");
    EXPECT_EQ(got, expected) << name;
  }
  // indexof matches names exactly and reports a miss as 0. getfilecomment accepts a name as well
  // as an index. The archive was opened with true, and add then fails on it. Opening a file that
  // is not a zip fails and leaves z closed, as __tostring shows.
  Expect({
      {"z = zip() return z:open(D .. '/py.zip', true)", "true"},
      {"return z:fileinfo(1).ModifiedDateTime, z:getcomment(), z:filecount(), #z", "1189368463, archive note, 2, 2"},
      {"return z:indexof('first.txt'), z:indexof('FIRST.TXT'), z:indexof('Straße/ä.txt')", "1, 0, 2"},
      {"return z:filename(2.0), z:getfilecomment('first.txt')", "Straße/ä.txt, entry note"},
      {"return z:fileinfo(2.0)", "error: snippet:1: bad argument #1 to 'fileinfo' (index out of range)"},
      {"return z:fileinfo(3)", "error: snippet:1: bad argument #1 to 'fileinfo' (index out of range)"},
      {"return z:filename(0)", "error: snippet:1: bad argument #1 to 'filename' (index out of range)"},
      {"return table.concat(z:filenames(), ',')", "first.txt,Straße/ä.txt"},
      {"return z:add(D .. '/src/a.txt')", "nil, cannot add file"},
      {"return z:open(D .. '/src/a.txt')", "nil, cannot create or open zip file \"$/src/a.txt\""},
      {"return tostring(z), z:__tostring()", "zip, zip, , false"},
  });
}

// Written by the module: unzip -t passes, Python reads names, methods, comments and bytes.
TEST_F(ZipModule, WritesArchivesOthersRead) {
  // The 5000 repeated bytes compress well. In the results, the plain add gives method 8, while the
  // add with true as its third argument gives method 0 for the 3-byte file.
  t_.File("a.txt", std::string(5000, 'a'));
  t_.File("b.bin", "bee");
  kxtest::SetTimes(t_ / "b.bin", 1435998030, 1435998030);  // 2015-07-04 10:20:30 in Berlin
  // An entry that has been added but not yet written reports 0 for CRC32, CompressedSize and
  // MadeByVersion. Only close writes the data, and reopening then shows the real CRC and sizes.
  Expect({
      {"z = zip() return z:open(D .. '/new.zip')", "true"},
      {"return z:add(D .. '/a.txt'), z:add(D .. '/b.bin', 'sub/b.bin', true), z:add(D .. '/none')",
       "true, true, nil, cannot add file"},
      // Added, not yet written: the method, the time and the size are known, the rest is 0.
      {"local i = z:fileinfo('sub/b.bin') return i.CompressionMethod, i.ModifiedDateTime, i.UncompressedSize, "
       "i.CRC32, i.CompressedSize, i.MadeByVersion",
       "0, 1189368463, 3, 0, 0, 0"},
      {"z:setcomment('Grüße') z:setfilecomment(1, 'erste') return z:close()", ""},
      {"return z:open(D .. '/new.zip') and z:filecount(), z:getcomment(), z:getfilecomment(1)", "2, Grüße, erste"},
      {"local i = z:fileinfo(2) return i.CompressionMethod, i.CRC32, i.CompressedSize, i.UncompressedSize",
       "0, 2436942953, 3, 3"},
      {"return z:fileinfo(1).CompressionMethod, z:fileinfo(1).CompressedSize < 5000", "8, true"},
      {"z:close() return z:open(D .. '/empty.zip'), z:close()", "true"},
  });
  // `unzip -tq` checks every entry's data and CRC; exit status 0 means the archive passed.
  EXPECT_EQ(kxtest::Run({"unzip", "-tq", t_ / "new.zip"}).status, 0);
  // Python confirms the compression methods, the entry and archive comments, and the bytes of both
  // entries. It also checks that an archive opened and closed with nothing added reads as an empty
  // list.
  EXPECT_EQ(Python("z = zipfile.ZipFile('" + t_ / "new.zip" + "')\n"
                   "print([(i.filename, i.compress_type, i.comment) for i in z.infolist()], z.comment.decode(),"
                   " z.read('a.txt') == b'a' * 5000, z.read('sub/b.bin'))\n"
                   "print(zipfile.ZipFile('" + t_ / "empty.zip" + "').namelist())"),
            "[('a.txt', 8, b'erste'), ('sub/b.bin', 0, b'')] Grüße True b'bee'\n[]\n");

  // Reopened for writing: a new entry joins, one of the same name is replaced in its place.
  t_.File("b.bin", "new bee");
  // Opening again without the read-only flag keeps the existing entries. Adding sub/b.bin a second
  // time replaces that entry where it stands, so the order stays a.txt, sub/b.bin, c, and the
  // archive comment survives.
  Expect({
      {"return z:open(D .. '/new.zip') and z:add(D .. '/b.bin', 'sub/b.bin'), z:add(D .. '/b.bin', 'c')", "true, true"},
      {"z:close() z:open(D .. '/new.zip', true) return table.concat(z:filenames(), ','), z:getcomment()",
       "a.txt,sub/b.bin,c, Grüße"},
  });
  EXPECT_EQ(kxtest::Run({"unzip", "-tq", t_ / "new.zip"}).status, 0);
  // The replaced entry holds the new contents of b.bin.
  EXPECT_EQ(Python("print(zipfile.ZipFile('" + t_ / "new.zip" + "').read('sub/b.bin'))"), "b'new bee'\n");
}

// A failed write is reported by close, and the archive on disk stays as it was.
TEST_F(ZipModule, CloseReportsAFailedWrite) {
  // gone.txt is removed after add but before close. Its data can only be read at close time, so
  // the write fails there.
  t_.File("a.txt", "alpha");
  t_.File("gone.txt", "soon gone");
  Expect({{"z = zip() z:open(D .. '/k.zip') z:add(D .. '/a.txt') return z:close()", ""}});
  // The bytes of the first, successful archive, kept for comparison after the failed rewrite.
  const std::string before = ReadFile(t_ / "k.zip");
  Expect({
      {"z:open(D .. '/k.zip') z:add(D .. '/gone.txt') os.remove(D .. '/gone.txt') return z:close()",
       "nil, cannot write zip file"},
      {"return tostring(z), select(3, z:__tostring())", "zip, false"},
  });
  // The failed close left k.zip byte for byte as it was.
  EXPECT_EQ(ReadFile(t_ / "k.zip"), before);
}

// The archive file is made read-only, and the folder is opened to all users so that an
// unprivileged child can reach it. There the archive still opens, but add fails and the entry
// count stays 1. Opened by the owner with true, add is refused as well.
TEST_F(ZipModule, ReadOnlyFilesGiveReadOnlyArchives) {
  t_.File("a.txt", "alpha");
  Expect({{"z = zip() z:open(D .. '/r.zip') z:add(D .. '/a.txt') return z:close()", ""}});
  chmod((t_ / "r.zip").c_str(), 0444);
  chmod(t_.path().c_str(), 0777);
  // The lambda builds its own BrixState, and the text its Eval returns is what gets compared.
  const std::string out = kxtest::RunUnprivileged([&] {
    BrixState lua;
    return lua.Eval("local z = zip() local ok = z:open('" + t_ / "r.zip" + "') "
                    "return ok, z:add('" + t_ / "a.txt" + "', 'b'), z:filecount()");
  });
  EXPECT_EQ(out, "true, nil, 1");
  EXPECT_EQ(lua_.Eval(Expand("z:open(D .. '/r.zip', true) return z:add(D .. '/a.txt', 'c')", t_.path())),
            "nil, cannot add file");
}

// Extraction to a given folder or to the current one, with or without the entry's folder part. A
// folder entry becomes a folder, and the extracted file gets the entry's time.
TEST_F(ZipModule, Extracts) {
  Python("z = zipfile.ZipFile('" + t_ / "x.zip" + "', 'w')\n"
         "z.writestr(zipfile.ZipInfo('top.txt', (2015, 7, 4, 10, 20, 30)), 'top')\n"
         "z.writestr('d/e/deep.txt', 'deep')\nz.writestr('d/empty/', '')\nz.close()");
  // With false as the third argument, extract drops the entry's folder part: deep.txt lands
  // directly in flat. There are three entries (top.txt, deep.txt and the folder d/empty/), so 0
  // and 4 are out of range.
  Expect({
      {"z = zip() return z:open(D .. '/x.zip', true)", "true"},
      {"return z:extract(1, D .. '/out'), z:extract('d/e/deep.txt', D .. '/out'), "
       "z:extract('d/e/deep.txt', D .. '/flat', false)", "true, true, true"},
      {"return z:extract('none', D .. '/out')", "nil, cannot extract file"},
      {"return z:extract(0)", "error: snippet:1: bad argument #1 to 'extract' (index out of range)"},
      {"return z:extract(4)", "error: snippet:1: bad argument #1 to 'extract' (index out of range)"},
      {"return z:extractall(D .. '/all')", "true"},
  });
  EXPECT_EQ(ReadFile(t_ / "out/top.txt"), "top");
  EXPECT_EQ(ReadFile(t_ / "out/d/e/deep.txt"), "deep");
  EXPECT_EQ(ReadFile(t_ / "flat/deep.txt"), "deep");
  // extractall turns the folder entry into an empty folder.
  EXPECT_TRUE(fs::is_directory(t_ / "all/d/empty"));
  EXPECT_EQ(ReadFile(t_ / "all/d/e/deep.txt"), "deep");
  struct stat st {};
  ASSERT_EQ(stat((t_ / "out/top.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1435998030);  // the entry's local time, in Berlin
  // Into the current folder when no path is given.
  fs::current_path(t_.Dir("here"));
  // With no target, extract writes into the working directory. The fixture's destructor changes it
  // back afterwards.
  EXPECT_EQ(lua_.Eval("return z:extract('top.txt')"), "true");
  EXPECT_EQ(ReadFile(t_ / "here/top.txt"), "top");
}

// Names that would climb out are refused (the harmless entries still arrive), and nothing is
// written through a link below the target, planted by an entry or there before.
TEST_F(ZipModule, ExtractionStaysInsideTheFolder) {
  t_.Dir("outside");
  t_.File("outside/victim.txt", "keep");
  // Entries that climb out with "..", an absolute name, and backslashes. "planted" carries
  // create_system 3 and mode bits 0o120777 in the high 16 bits of external_attr, so it is marked
  // as a symbolic link whose contents name the outside folder. Further entries then try to write
  // through planted, through the existing link old, and over the linked victim.txt.
  Python("z = zipfile.ZipFile('" + t_ / "evil.zip" + "', 'w')\n"
         "for n in ['../up.txt', '/abs.txt', 'a/../../up2.txt', 'a\\\\..\\\\..\\\\up3.txt', 'ok.txt']:\n"
         "  z.writestr(n, 'x')\n"
         "i = zipfile.ZipInfo('planted'); i.create_system = 3; i.external_attr = 0o120777 << 16\n"
         "z.writestr(i, '" + t_ / "outside" + "')\n"
         "z.writestr('planted/p.txt', 'through')\n"
         "z.writestr('old/o.txt', 'through')\n"
         "z.writestr('victim.txt', 'replaced')\nz.close()");
  t_.Dir("t");
  // Links already in the target before extraction: one to the outside folder and one to a file in
  // it.
  fs::create_symlink(t_ / "outside", t_ / "t/old");
  fs::create_symlink(t_ / "outside/victim.txt", t_ / "t/victim.txt");
  // extractall reports failure as a whole but still writes the entries it accepts, such as ok.txt.
  Expect({
      {"z = zip() z:open(D .. '/evil.zip', true) return z:extractall(D .. '/t')", "nil, cannot extract files"},
      {"return z:extract('../up.txt', D .. '/t'), z:extract('a\\\\..\\\\..\\\\up3.txt', D .. '/t', false)",
       "nil, nil, cannot extract file"},
  });
  EXPECT_EQ(ReadFile(t_ / "t/ok.txt"), "x");
  EXPECT_FALSE(fs::exists(t_ / "up.txt") || fs::exists(t_ / "up2.txt") || fs::exists("/abs.txt"));
  // outside still holds victim.txt, so it was not emptied.
  EXPECT_EQ(fs::directory_iterator(t_ / "outside") == fs::directory_iterator(), false);
  EXPECT_EQ(ReadFile(t_ / "outside/victim.txt"), "keep");
  EXPECT_FALSE(fs::exists(t_ / "outside/p.txt") || fs::exists(t_ / "outside/o.txt"));
  // The link at the final name was replaced by the entry, not followed.
  EXPECT_FALSE(fs::is_symlink(t_ / "t/victim.txt"));
  EXPECT_EQ(ReadFile(t_ / "t/victim.txt"), "replaced");
  // The planted "link" arrived as a plain file holding its target text.
  EXPECT_FALSE(fs::is_symlink(t_ / "t/planted"));
  // rfind(prefix, 0) only matches at position 0, so this checks that no file or folder whose name
  // starts with ".kx-unpack-" is left anywhere below t.
  for (const auto& e : fs::recursive_directory_iterator(t_ / "t"))
    EXPECT_EQ(e.path().filename().string().rfind(".kx-unpack-", 0), std::string::npos) << e.path();
}

}  // namespace
}  // namespace kx
