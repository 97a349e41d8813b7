// Linux only: archives checked against Python's zipfile, Info-ZIP's zip and unzip (Linux
// programs here), mode bits seen by another user, and symbolic links at extraction.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "luaext/luaext_test_state.h"
#include "luaext/script_cases.h"
#include "posix/test_support_posix.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using kxtest::BrixState;
using kxtest::ReadFile;
using kxtest::Names;

// Python prints what it is asked; a failed script fails the test.
std::string Python(const std::string& script) {
  kxtest::RunResult r = kxtest::Run({"python3", "-c", "import zipfile, sys\n" + script});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// "$" in the results stands for the scratch folder.
class ZipModulePosix : public kxtest::ScriptFolderTest {};

// Python's and zip's archives: every raw header field as Python reads it.
TEST_F(ZipModulePosix, ReadsForeignArchives) {
  t_.File("src/a.txt", std::string(3000, 'a'));
  t_.File("src/dir/b.txt", "bee");
  Python("z = zipfile.ZipFile('" + t_ / "py.zip" + "', 'w')\n"
         "i = zipfile.ZipInfo('first.txt', (2015, 7, 4, 10, 20, 30)); i.comment = b'entry note'\n"
         "z.writestr(i, 'hello')\n"
         "z.writestr(zipfile.ZipInfo('Stra\\u00dfe/\\u00e4.txt', (2020, 1, 2, 3, 4, 6)), 'x' * 500,"
         " zipfile.ZIP_DEFLATED)\n"
         "z.comment = b'archive note'\nz.close()");
  ASSERT_EQ(kxtest::Run({"sh", "-c", "cd '" + t_ / "src" + "' && zip -q -r ../info.zip a.txt dir"}).status, 0);

  for (const std::string name : {"py.zip", "info.zip"}) {
    const std::string path = t_ / name;
    const std::string expected = Python(
        "z = zipfile.ZipFile('" + path + "')\n"
        "for i in z.infolist():\n"
        "  d = i.date_time; dos = ((d[0] - 1980) << 25 | d[1] << 21 | d[2] << 16 | d[3] << 11 | d[4] << 5 | d[5] // 2)\n"
        "  print(i.filename, i.create_system << 8 | i.create_version, i.extract_version, i.flag_bits,"
        " i.compress_type, dos, i.CRC, i.compress_size, i.file_size, i.comment.decode())\n");
    const std::string got = lua_.Eval(
        "local z = zip() assert(z:open('" + path + "', true)) local out = {} "
        "for n = 1, #z do local i = z:fileinfo(n) out[#out + 1] = table.concat({z:filename(n), i.MadeByVersion, "
        "i.RequiredVersion, i.Flag, i.CompressionMethod, i.ModifiedDateTime, i.CRC32, i.CompressedSize, "
        "i.UncompressedSize, z:getfilecomment(n)}, ' ') end z:close() return table.concat(out, '\\n') .. '\\n'");
    EXPECT_EQ(got, expected) << name;
  }
}

// Valid archives other tools read open: two entries of one name, data descriptors from
// zip -fd, and ZIP64 end records whose classic fields hold their 0xFFFFFFFF marker.
TEST_F(ZipModulePosix, OpensArchivesOtherToolsRead) {
  t_.File("a.txt", "alpha");
  t_.File("new.txt", "new one");
  Python("z = zipfile.ZipFile('" + t_ / "dup.zip" + "', 'w')\n"
         "import warnings; warnings.simplefilter('ignore')\n"
         "z.writestr('same.txt', 'first'); z.writestr('same.txt', 'second'); z.writestr('b.txt', 'bee')\n"
         "z.close()\n"
         "zipfile.ZIP_FILECOUNT_LIMIT = 0\n"  // every archive gets the ZIP64 end records
         "z = zipfile.ZipFile('" + t_ / "z64.zip" + "', 'w'); z.writestr('big.txt', 'sixty-four'); z.close()\n"
         "d = bytearray(open('" + t_ / "z64.zip" + "', 'rb').read()); i = d.rfind(b'PK\\x05\\x06')\n"
         "d[i + 12:i + 20] = b'\\xff' * 8\n"  // size and offset of the central directory
         "open('" + t_ / "z64.zip" + "', 'wb').write(d)");
  ASSERT_EQ(kxtest::Run({"sh", "-c", "cd '" + t_.path() + "' && zip -q -fd fd.zip a.txt"}).status, 0);
  Expect({
      {"z = zip() return z:open(D .. '/fd.zip', true), z:fileinfo(1).Flag & 8, z:extract(1, D .. '/fd')", "true, 8, true"},
      {"return z:open(D .. '/z64.zip', true), z:filecount(), z:extract('big.txt', D .. '/z64')", "true, 1, true"},
      {"return z:open(D .. '/dup.zip', true), z:filecount(), z:indexof('same.txt'), z:filename(2), z:indexof('b.txt')",
       "true, 3, 1, same.txt, 3"},
      {"return z:extract(1, D .. '/one'), z:extract(2, D .. '/two'), z:extractall(D .. '/all')", "true, true, true"},
      // Read-write: add replaces the first of the two.
      {"return z:open(D .. '/dup.zip'), z:add(D .. '/new.txt', 'same.txt'), z:close()", "true, true"},
  });
  EXPECT_EQ(ReadFile(t_ / "fd/a.txt"), "alpha");
  EXPECT_EQ(ReadFile(t_ / "z64/big.txt"), "sixty-four");
  EXPECT_EQ(ReadFile(t_ / "one/same.txt"), "first");
  EXPECT_EQ(ReadFile(t_ / "two/same.txt"), "second");
  EXPECT_EQ(ReadFile(t_ / "all/same.txt"), "second");  // in order: the later one wins
  EXPECT_EQ(ReadFile(t_ / "all/b.txt"), "bee");
  EXPECT_EQ(Python("z = zipfile.ZipFile('" + t_ / "dup.zip" + "')\n"
                   "print([(i.filename, z.read(i).decode()) for i in z.infolist()])"),
            "[('same.txt', 'new one'), ('same.txt', 'second'), ('b.txt', 'bee')]\n");
}

// Written by the module: unzip -t passes, Python reads names, methods, comments and bytes.
TEST_F(ZipModulePosix, WritesArchivesOthersRead) {
  t_.File("a.txt", std::string(5000, 'a'));
  t_.File("b.bin", "bee");
  kxtest::SetTimes(t_ / "b.bin", 1435998030, 1435998030);  // 2015-07-04 10:20:30 in Berlin
  Expect({
      {"z = zip() return z:open(D .. '/new.zip')", "true"},
      {"return z:add(D .. '/a.txt'), z:add(D .. '/b.bin', 'sub/b.bin', true)", "true, true"},
      // Added, not yet written: the time is the file's, in local DOS terms.
      {"return z:fileinfo('sub/b.bin').ModifiedDateTime", "1189368463"},
      {"z:setcomment('Grüße') z:setfilecomment(1, 'erste') return z:close()", ""},
      {"z:open(D .. '/empty.zip') return z:close()", ""},
  });
  EXPECT_EQ(kxtest::Run({"unzip", "-tq", t_ / "new.zip"}).status, 0);
  EXPECT_EQ(Python("z = zipfile.ZipFile('" + t_ / "new.zip" + "')\n"
                   "print([(i.filename, i.compress_type, i.comment) for i in z.infolist()], z.comment.decode(),"
                   " z.read('a.txt') == b'a' * 5000, z.read('sub/b.bin'), z.getinfo('sub/b.bin').date_time)\n"
                   "print(zipfile.ZipFile('" + t_ / "empty.zip" + "').namelist())"),
            "[('a.txt', 8, b'erste'), ('sub/b.bin', 0, b'')] Grüße True b'bee' (2015, 7, 4, 10, 20, 30)\n[]\n");

  // Reopened for writing: the replaced entry is what others read.
  t_.File("b.bin", "new bee");
  Expect({{"z:open(D .. '/new.zip') z:add(D .. '/b.bin', 'sub/b.bin') return z:close()", ""}});
  EXPECT_EQ(kxtest::Run({"unzip", "-tq", t_ / "new.zip"}).status, 0);
  EXPECT_EQ(Python("print(zipfile.ZipFile('" + t_ / "new.zip" + "').read('sub/b.bin'))"), "b'new bee'\n");

  // Through a link: the time of the target, whose bytes are stored.
  kxtest::SetTimes(t_ / "b.bin", 1435998030, 1435998030);
  fs::create_symlink("b.bin", t_ / "link.bin");
  Expect({{"z:open(D .. '/l.zip') return z:add(D .. '/link.bin'), z:fileinfo('link.bin').ModifiedDateTime",
           "true, 1189368463"}});
}

TEST_F(ZipModulePosix, ReadOnlyFilesGiveReadOnlyArchives) {
  t_.File("a.txt", "alpha");
  Expect({{"z = zip() z:open(D .. '/r.zip') z:add(D .. '/a.txt') return z:close()", ""}});
  chmod((t_ / "r.zip").c_str(), 0444);
  chmod(t_.path().c_str(), 0777);
  const std::string out = kxtest::RunUnprivileged([&] {
    BrixState lua;
    return lua.Eval("local z = zip() local ok = z:open('" + t_ / "r.zip" + "') "
                    "return ok, z:add('" + t_ / "a.txt" + "', 'b'), z:filecount()");
  });
  EXPECT_EQ(out, "true, nil, 1");
}

// close() saves the archive as every whole file is saved: through a link into its target, into
// a file of two names, keeping owner, group and mode.
TEST_F(ZipModulePosix, CloseKeepsWhatTheUserSeesOfTheArchive) {
  t_.File("a.txt", "alpha");
  const std::string archive = t_ / "data/a.zip", second = t_ / "data/second.zip";
  t_.Dir("data");
  Expect({{"z = zip() z:open(D .. '/data/a.zip') z:add(D .. '/a.txt') return z:close()", ""}});
  fs::create_hard_link(archive, second);
  fs::create_symlink("data/a.zip", t_ / "link.zip");
  ASSERT_EQ(chmod(archive.c_str(), 0640), 0);
  if (kxtest::RunningAsRoot()) {
    ASSERT_EQ(chown(archive.c_str(), 65534, 65534), 0);
  }
  struct stat before;
  ASSERT_EQ(stat(archive.c_str(), &before), 0);

  Expect({{"z:open(D .. '/link.zip') z:add(D .. '/a.txt', 'b.txt') return z:close()", ""}});
  EXPECT_TRUE(fs::is_symlink(t_ / "link.zip"));
  EXPECT_EQ(kxtest::HardLinkCount(archive), 2u);
  EXPECT_EQ(Python("print(zipfile.ZipFile('" + second + "').namelist())"), "['a.txt', 'b.txt']\n");
  struct stat after;
  ASSERT_EQ(stat(archive.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0640u);

  // A file of one name is replaced by the new archive, with the old one's owner, group, mode.
  fs::remove(second);
  Expect({{"z:open(D .. '/link.zip') z:add(D .. '/a.txt', 'c.txt') return z:close()", ""}});
  EXPECT_TRUE(fs::is_symlink(t_ / "link.zip"));
  ASSERT_EQ(stat(archive.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(Python("print(zipfile.ZipFile('" + archive + "').namelist())"), "['a.txt', 'b.txt', 'c.txt']\n");
  EXPECT_EQ(Names(t_ / "data"), std::vector<std::string>{"a.zip"});
}

// An archive the user may write in a folder that takes no new file is written into; one that
// became unwritable after open is refused and stays as it was.
TEST_F(ZipModulePosix, CloseByAnotherUser) {
  t_.File("a.txt", "alpha");
  ASSERT_EQ(chmod(t_.path().c_str(), 0777), 0);
  const std::string locked = t_.Dir("locked"), archive = t_ / "locked/l.zip";
  Expect({{"z = zip() z:open(D .. '/locked/l.zip') z:add(D .. '/a.txt') return z:close()", ""}});
  ASSERT_EQ(chmod(archive.c_str(), 0666), 0);
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  const std::string got = kxtest::RunUnprivileged([&] {
    BrixState lua;
    Prepare(lua);
    std::string out = lua.Eval("z = zip() z:open(D .. '/locked/l.zip') z:add(D .. '/a.txt', 'b.txt') "
                               "return z:close()");
    // Made by this user, then made read-only between open and close.
    out += '|';
    out += lua.Eval("z:open(D .. '/mine.zip') z:add(D .. '/a.txt') z:close() "
                    "return z:open(D .. '/mine.zip'), z:add(D .. '/a.txt', 'b.txt')");
    chmod((t_ / "mine.zip").c_str(), 0444);
    out += '|';
    out += lua.Eval("return z:close()");
    return out;
  });
  ASSERT_EQ(chmod(locked.c_str(), 0755), 0);
  EXPECT_EQ(got, "|true, true|nil, cannot write zip file");
  EXPECT_EQ(Python("print(zipfile.ZipFile('" + archive + "').namelist(), zipfile.ZipFile('" + t_ / "mine.zip" +
                   "').namelist())"),
            "['a.txt', 'b.txt'] ['a.txt']\n");
  EXPECT_EQ(Names(locked), std::vector<std::string>{"l.zip"});
}

// Archives and added files in a folder whose path is longer than one system call takes.
TEST_F(ZipModulePosix, PathsBeyondTheSystemLimit) {
  const kxtest::DeepFolder deep(t_.path());
  kxtest::WriteFile(t_ / "a.txt", "alpha");
  lua_.Eval("L = '" + deep.path() + "'");
  ASSERT_EQ(lua_.Eval("return os.path.copy(D .. '/a.txt', L .. '/b.txt')"), "true");
  Expect({
      {"z = zip() return z:open(L .. '/deep.zip'), z:add(L .. '/b.txt'), z:close()", "true, true"},
      {"return z:open(L .. '/deep.zip'), z:add(D .. '/a.txt'), z:close()", "true, true"},
      {"return z:open(L .. '/deep.zip', true), table.concat(z:filenames(), ','), z:fileinfo(1).UncompressedSize",
       "true, b.txt,a.txt, 5"},
      {"z:close() return os.path.copy(L .. '/deep.zip', D .. '/copy.zip')", "true"},
  });
  EXPECT_EQ(kxtest::Run({"unzip", "-tq", t_ / "copy.zip"}).status, 0);
}

// Nothing is written through a link below the target, planted by an entry or there before.
TEST_F(ZipModulePosix, ExtractionWritesThroughNoLink) {
  t_.Dir("outside");
  t_.File("outside/victim.txt", "keep");
  Python("z = zipfile.ZipFile('" + t_ / "evil.zip" + "', 'w')\n"
         "i = zipfile.ZipInfo('planted'); i.create_system = 3; i.external_attr = 0o120777 << 16\n"
         "z.writestr(i, '" + t_ / "outside" + "')\n"
         "z.writestr('planted/p.txt', 'through')\n"
         "z.writestr('old/o.txt', 'through')\n"
         "z.writestr('victim.txt', 'replaced')\n"
         "z.writestr('ok.txt', 'x')\nz.close()");
  t_.Dir("t");
  fs::create_symlink(t_ / "outside", t_ / "t/old");
  fs::create_symlink(t_ / "outside/victim.txt", t_ / "t/victim.txt");
  Expect({{"z = zip() z:open(D .. '/evil.zip', true) return z:extractall(D .. '/t')", "nil, cannot extract files"}});
  EXPECT_EQ(ReadFile(t_ / "t/ok.txt"), "x");
  EXPECT_EQ(ReadFile(t_ / "outside/victim.txt"), "keep");
  EXPECT_FALSE(fs::exists(t_ / "outside/p.txt") || fs::exists(t_ / "outside/o.txt"));
  // The link at the final name was replaced by the entry, not followed.
  EXPECT_FALSE(fs::is_symlink(t_ / "t/victim.txt"));
  EXPECT_EQ(ReadFile(t_ / "t/victim.txt"), "replaced");
  // The planted "link" arrived as a plain file holding its target text.
  EXPECT_FALSE(fs::is_symlink(t_ / "t/planted"));
  for (const auto& e : fs::recursive_directory_iterator(t_ / "t"))
    EXPECT_EQ(e.path().filename().string().rfind(".kx-unpack-", 0), std::string::npos) << e.path();
}

}  // namespace
}  // namespace kx
