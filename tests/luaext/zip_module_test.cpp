// The zip module: its objects, archives written byte by byte (every raw header field known),
// its own archives read back, extraction and names that would climb out. Paths in the cases
// are written with "/": P'/x' in the scripts and "$/x" in the results stand for x below the
// temporary folder, with the system's separator.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "luaext/luaext_test_state.h"
#include "script_cases.h"
#include "test_support.h"
#include "luaext/zip_writer.h"
#include "platform/date_time.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using kxtest::Fs;
using Case = kxtest::ScriptCase;
using kxtest::ExpandPaths;
using kxtest::BrixState;
using kxtest::LuaString;
using kxtest::ReadFile;
using kxtest::TempDir;
using kxtest::StoredZipEntry;

// Local wall-clock seconds of a DOS date and time (what os.path.time reports).
int64_t WallClock(int year, int month, int day, int hour, int minute, int second) {
  return platform::DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

class ZipModule : public kxtest::ScriptFolderTest {};

TEST_F(ZipModule, ObjectsAndTheModuleTable) {
  Expect({
      {"z = zip() return z:filecount()", "nil, no zip file open"},
      {"return #z", "nil"},
      {"return tostring(z), z:__tostring()", "zip, zip, , false"},
      {"return type(getmetatable(z)), type(getmetatable(zip)), zip.create", "function, function, nil"},
      {"z.extra = 1 zip.extra = 2 return z.extra, zip.extra", "nil, nil"},
      {"return pcall(setmetatable, zip, {})", "false, cannot change a protected metatable"},
      {"return z.open(5, 'x')", "error: snippet:1: bad argument #1 to 'open' (brixlib.zip expected, got number)"},
      {"return z:add('x'), z:extract(1), z:extractall(), z:fileinfo(1)", "nil, nil, nil, nil, no zip file open"},
      {"return z:filenames(), z:indexof('a'), z:getcomment(), z:getfilecomment(1)", "nil, nil, nil, nil, no zip file open"},
      {"return z:open('')", "nil, no filename given"},
      {"return z:open(P'/missing.zip', true)", "nil, cannot create or open zip file \"$/missing.zip\""},
      {"return z:close()", ""},
  });
  EXPECT_FALSE(fs::exists(Fs(t_ / "missing.zip")));
  // The object metatable, in its order (the registry keeps the table itself).
  EXPECT_EQ(lua_.Eval("local t = {} for k in pairs(debug.getregistry()['brixlib.zip']) do t[#t + 1] = k end "
                      "table.sort(t) return table.concat(t, ' ')"),
            "__gc __index __len __metatable __name __newindex __tostring add close extract extractall filecount "
            "fileinfo filename filenames getcomment getfilecomment indexof open setcomment setfilecomment");
  EXPECT_EQ(lua_.Eval("local m = debug.getregistry()['brixlib.module.zip'] local t = {} "
                      "for k in pairs(m) do t[#t + 1] = k end table.sort(t) "
                      "return table.concat(t, ' '), m.create == m.__call"),
            "__call __metatable __name __newindex create, true");
  EXPECT_EQ(lua_.Eval("local y = zip() y:__gc() return pcall(y.filecount, y)"),
            "false, bad argument #1 to '?' (zip object released)");
}

// Every raw central-directory field comes back as stored; names, comments and lookups.
TEST_F(ZipModule, ReadsRawHeaderFields) {
  kxtest::WriteFile(t_ / "raw.zip",
                    kxtest::ZipArchiveBytes(
                        {
                            {"first.txt", "hello", 0x46E4528F, "entry note", 0x031E, 20, 0},
                            {"Stra\xC3\x9F" "e/\xC3\xA4.txt", "x", 0x50220066, "", 0x0014, 10, 0x0800},
                        },
                        "archive note"));
  Expect({
      {"z = zip() return z:open(P'/raw.zip', true)", "true"},
      {"local i = z:fileinfo(1) return i.MadeByVersion, i.RequiredVersion, i.Flag, i.CompressionMethod, "
       "i.ModifiedDateTime, i.CRC32, i.CompressedSize, i.UncompressedSize",
       "798, 20, 0, 0, 1189368463, 907060870, 5, 5"},
      {"local i = z:fileinfo('Straße/ä.txt') return i.MadeByVersion, i.RequiredVersion, i.Flag, "
       "i.ModifiedDateTime, i.CRC32, i.CompressedSize",
       "20, 10, 2048, 1344405606, 2363233923, 1"},
      {"return z:getcomment(), z:filecount(), #z", "archive note, 2, 2"},
      {"return z:indexof('first.txt'), z:indexof('FIRST.TXT'), z:indexof('Straße/ä.txt')", "1, 0, 2"},
      {"return z:filename(2.0), z:getfilecomment('first.txt')", "Straße/ä.txt, entry note"},
      {"return z:fileinfo(2.0)", "error: snippet:1: bad argument #1 to 'fileinfo' (index out of range)"},
      {"return z:fileinfo(3)", "error: snippet:1: bad argument #1 to 'fileinfo' (index out of range)"},
      {"return z:filename(0)", "error: snippet:1: bad argument #1 to 'filename' (index out of range)"},
      {"return table.concat(z:filenames(), ',')", "first.txt,Straße/ä.txt"},
      {"return z:add(P'/raw.zip')", "nil, cannot add file"},  // opened read only
      {"return z:open(P'/raw.zip/x')", "nil, cannot create or open zip file \"$/raw.zip/x\""},
      {"return tostring(z), z:__tostring()", "zip, zip, , false"},
  });
}

// Written by the module and read back: names, methods, sizes, comments, bytes.
TEST_F(ZipModule, WritesArchivesAndReadsThemBack) {
  t_.File("a.txt", std::string(5000, 'a'));
  t_.File("b.bin", "bee");
  Expect({
      {"z = zip() return z:open(P'/new.zip')", "true"},
      {"return z:add(P'/a.txt'), z:add(P'/b.bin', 'sub/b.bin', true), z:add(P'/none')",
       "true, true, nil, cannot add file"},
      // Added, not yet written: the method asked for and the size are known, the rest is 0.
      {"local i = z:fileinfo('sub/b.bin') return i.CompressionMethod, i.UncompressedSize, "
       "i.CRC32, i.CompressedSize, i.MadeByVersion",
       "0, 3, 0, 0, 0"},
      {"return z:fileinfo('a.txt').CompressionMethod, z:fileinfo(1).UncompressedSize", "8, 5000"},
      {"z:setcomment('Grüße') z:setfilecomment(1, 'erste') return z:close()", ""},
      {"return z:open(P'/new.zip') and z:filecount(), z:getcomment(), z:getfilecomment(1)", "2, Grüße, erste"},
      {"return table.concat(z:filenames(), ',')", "a.txt,sub/b.bin"},
      {"local i = z:fileinfo(2) return i.CompressionMethod, i.CRC32, i.CompressedSize, i.UncompressedSize",
       "0, 2436942953, 3, 3"},
      // Deflated at the usual level (flag bits 1 and 2 clear), as Info-ZIP's zip does.
      {"return z:fileinfo(1).CompressionMethod, z:fileinfo(1).CompressedSize < 5000, z:fileinfo(1).Flag",
       "8, true, 0"},
      {"return z:extractall(P'/back')", "true"},
      {"z:close() return z:open(P'/empty.zip'), z:close()", "true"},
      {"return z:open(P'/empty.zip', true), z:filecount()", "true, 0"},
  });
  EXPECT_EQ(ReadFile(t_ / "back/a.txt"), std::string(5000, 'a'));
  EXPECT_EQ(ReadFile(t_ / "back/sub/b.bin"), "bee");

  // Reopened for writing: a new entry joins, one of the same name is replaced in its place.
  t_.File("b.bin", "new bee");
  Expect({
      {"return z:open(P'/new.zip') and z:add(P'/b.bin', 'sub/b.bin'), z:add(P'/b.bin', 'c')", "true, true"},
      {"z:close() z:open(P'/new.zip', true) return table.concat(z:filenames(), ','), z:getcomment()",
       "a.txt,sub/b.bin,c, Grüße"},
      {"return z:extract('sub/b.bin', P'/again', false)", "true"},
  });
  EXPECT_EQ(ReadFile(t_ / "again/b.bin"), "new bee");
}

// Entries larger than what is read or written at once, stored and deflated, between small
// ones; files that grow after add are stored as they are at close.
TEST_F(ZipModule, BigEntriesAndFilesThatGrowBeforeClose) {
  std::string big;  // incompressible, 1.5 MiB
  uint32_t x = 1;
  for (size_t i = 0; i < (size_t(3) << 19); ++i) {
    x = x * 1103515245u + 12345u;
    big += char(x >> 24);
  }
  t_.File("big.bin", big);
  t_.File("small.txt", "small");
  t_.File("grows.txt", "short");
  Expect({{"z = zip() z:open(P'/big.zip') return z:add(P'/small.txt', 's1'), z:add(P'/big.bin', 'stored', true), "
           "z:add(P'/small.txt', 's2'), z:add(P'/big.bin', 'deflated'), z:add(P'/grows.txt', 'g1'), "
           "z:add(P'/grows.txt', 'g2', true), z:add(P'/small.txt', 's3')",
           "true, true, true, true, true, true, true"}});
  const std::string grown(100000, 'g');
  t_.File("grows.txt", grown);
  Expect({
      {"return z:close()", ""},
      {"z:open(P'/big.zip', true) local s, d = z:fileinfo('stored'), z:fileinfo('deflated') "
       "return s.CompressedSize, s.UncompressedSize, d.UncompressedSize, z:fileinfo('g1').UncompressedSize, "
       "z:fileinfo('g2').CompressedSize, z:extractall(P'/out')",
       "1572864, 1572864, 1572864, 100000, 100000, true"},
  });
  EXPECT_EQ(ReadFile(t_ / "out/stored"), big);
  EXPECT_EQ(ReadFile(t_ / "out/deflated"), big);
  EXPECT_EQ(ReadFile(t_ / "out/g1"), grown);
  EXPECT_EQ(ReadFile(t_ / "out/g2"), grown);
  for (const char* name : {"s1", "s2", "s3"}) EXPECT_EQ(ReadFile(t_ / ("out/" + std::string(name))), "small") << name;
}

// An archive is written where it was opened, whatever the current folder is when it is closed
// (by close, or when the state ends); it keeps the name it was given.
TEST_F(ZipModule, WrittenWhereItWasOpened) {
  t_.File("x.txt", "x");
  t_.Dir("a");
  t_.File("b/k.zip", "not this one");
  Expect({
      {"os.path.chdir(P'/a') z = zip() return z:open('k.zip'), z:add(P'/x.txt', 'first'), z:close()", "true, true"},
      {"z:open('k.zip') os.path.chdir(P'/b') return z:add(P'/x.txt', 'second'), tostring(z), z:__tostring()",
       "true, zip, zip, k.zip, true"},
      {"return z:close()", ""},
      {"os.path.chdir(P'/a') return z:open('k.zip', true), table.concat(z:filenames(), ','), z:close()",
       "true, first,second"},
  });
  {
    BrixState ending;
    Prepare(ending);
    EXPECT_EQ(ending.Eval("os.path.chdir(P'/a') g = zip() g:open('g.zip') g:add(P'/x.txt') os.path.chdir(P'/b')"), "");
  }
  EXPECT_EQ(ReadFile(t_ / "b/k.zip"), "not this one");
  EXPECT_FALSE(fs::exists(Fs(t_ / "b/g.zip")));
  Expect({{"z:open(P'/a/g.zip', true) return table.concat(z:filenames(), ',')", "x.txt"}});
}

// A failed write is reported by close, and the archive on disk stays as it was.
TEST_F(ZipModule, CloseReportsAFailedWrite) {
  t_.File("a.txt", "alpha");
  t_.File("gone.txt", "soon gone");
  Expect({{"z = zip() z:open(P'/k.zip') z:add(P'/a.txt') return z:close()", ""}});
  const std::string before = ReadFile(t_ / "k.zip");
  Expect({
      {"z:open(P'/k.zip') z:add(P'/gone.txt') os.remove(P'/gone.txt') return z:close()",
       "nil, cannot write zip file"},
      {"return tostring(z), select(3, z:__tostring())", "zip, false"},
  });
  EXPECT_EQ(ReadFile(t_ / "k.zip"), before);
}

TEST_F(ZipModule, Extracts) {
  kxtest::WriteFile(t_ / "x.zip", kxtest::ZipArchiveBytes({
                                      {"top.txt", "top"},  // 2015-07-04 10:20:30
                                      {"d/e/deep.txt", "deep"},
                                      {"d/empty/", ""},
                                  }));
  Expect({
      {"z = zip() return z:open(P'/x.zip', true)", "true"},
      {"return z:extract(1, P'/out'), z:extract('d/e/deep.txt', P'/out'), "
       "z:extract('d/e/deep.txt', P'/flat', false)",
       "true, true, true"},
      {"return z:extract('none', P'/out')", "nil, cannot extract file"},
      {"return z:extract(0)", "error: snippet:1: bad argument #1 to 'extract' (index out of range)"},
      {"return z:extract(4)", "error: snippet:1: bad argument #1 to 'extract' (index out of range)"},
      {"return z:extractall(P'/all')", "true"},
  });
  EXPECT_EQ(ReadFile(t_ / "out/top.txt"), "top");
  EXPECT_EQ(ReadFile(t_ / "out/d/e/deep.txt"), "deep");
  EXPECT_EQ(ReadFile(t_ / "flat/deep.txt"), "deep");
  EXPECT_TRUE(fs::is_directory(Fs(t_ / "all/d/empty")));
  EXPECT_EQ(ReadFile(t_ / "all/d/e/deep.txt"), "deep");
  // The entry's time is local wall-clock time: the file shows it again.
  EXPECT_EQ(lua_.Eval("return (os.path.time(P'/out/top.txt'))"), std::to_string(WallClock(2015, 7, 4, 10, 20, 30)));
  // Into the current folder when no path is given.
  fs::current_path(Fs(t_.Dir("here")));
  EXPECT_EQ(lua_.Eval("return z:extract('top.txt')"), "true");
  EXPECT_EQ(ReadFile(t_ / "here/top.txt"), "top");
}

// A "\" in an entry name a script gives is the system's separator: "/" in the archive on
// Windows, where the format allows no other; a name character where it is one (Linux).
TEST_F(ZipModule, EntryNamesGivenWithTheSystemSeparator) {
  t_.File("b.txt", "bee");
  const std::string stored = kxtest::kDirSep == '\\' ? "dir/b.txt" : "dir\\b.txt";
  Expect({
      {"z = zip() z:open(P'/n.zip') return z:add(P'/b.txt', 'dir\\\\b.txt'), z:filenames()[1]", "true, " + stored},
      {"return z:indexof('dir\\\\b.txt'), z:fileinfo('dir\\\\b.txt').UncompressedSize, z:close()", "1, 3"},
      {"z:open(P'/n.zip', true) return z:filenames()[1], z:indexof('dir\\\\b.txt'), z:extract('dir\\\\b.txt', P'/out')",
       stored + ", 1, true"},
  });
  EXPECT_NE(ReadFile(t_ / "n.zip").find(stored), std::string::npos);
  EXPECT_EQ(ReadFile(t_ / "out" + kxtest::kDirSep + stored), "bee");
}

// Indexes are checked before anything is computed from them; an entry that is the target
// folder itself cannot be written as a file; a zero byte is never cut off a name or a path.
TEST_F(ZipModule, IndexesNamesAndPathsAtTheirEdges) {
  t_.File("a.txt", "alpha");
  kxtest::WriteFile(t_ / "dot.zip", kxtest::ZipArchiveBytes({{".", "x"}, {"./", ""}, {"./in.txt", "in"}}));
  lua_.Eval("z = zip() z:open(P'/dot.zip', true)");
  for (const char* call : {"filename", "fileinfo", "extract", "getfilecomment", "setfilecomment"}) {
    for (const char* index : {"math.mininteger", "math.maxinteger", "-1", "0"}) {
      const std::string got = lua_.Eval("return z:" + std::string(call) + "(" + index + ")");
      EXPECT_NE(got.find("(index out of range)"), std::string::npos) << call << "(" << index << "): " << got;
    }
  }
  Expect({
      {"return z:extract(1, P'/d1'), z:extract(2, P'/d1'), z:extract(3, P'/d1')", "nil, true, true"},
      {"return z:extract('.', P'/d2', false)", "nil, cannot extract file"},
      {"return z:extractall(P'/d3')", "nil, cannot extract files"},
      // Zero bytes: in the archive's name, the file's path, the entry name, the target folder.
      {"z:close() local ok, message = z:open(P'/n.zip\\0x') return ok, (message:gsub('%z', '<0>'))",
       "nil, cannot create or open zip file \"$/n.zip<0>x\""},
      {"z:open(P'/w.zip') return z:add(P'/a.txt\\0x'), z:add(P'/a.txt', 'a\\0b'), z:filecount()", "nil, nil, 0"},
      {"z:add(P'/a.txt') z:close() z:open(P'/w.zip', true) "
       "return z:extract(1, P'/out\\0x'), z:extractall(P'/out\\0x'), table.concat(z:filenames(), ',')",
       "nil, nil, a.txt"},
  });
  EXPECT_EQ(ReadFile(t_ / "d1/in.txt"), "in");
  EXPECT_EQ(ReadFile(t_ / "d3/in.txt"), "in");  // the harmless entries still arrive
  EXPECT_TRUE(fs::is_directory(Fs(t_ / "d1")));
  EXPECT_FALSE(fs::exists(Fs(t_ / "n.zip")));
  EXPECT_FALSE(fs::exists(Fs(t_ / "out")));
}

// An entry that fails while it is written (its CRC is wrong) leaves nothing behind: no partly
// written file where the name was free, and the old file where it was not.
TEST_F(ZipModule, AFailedEntryLeavesNoPartlyWrittenFile) {
  std::string bytes = kxtest::ZipArchiveBytes({{"bad.txt", "hello"}, {"good.txt", "fine"}});
  bytes.replace(bytes.find("hello"), 5, "jello");
  kxtest::WriteFile(t_ / "bad.zip", bytes);
  t_.File("old/bad.txt", "keep");
  Expect({
      {"z = zip() z:open(P'/bad.zip', true) return z:extract(1, P'/new'), z:extract(1, P'/old')",
       "nil, nil, cannot extract file"},
      {"return z:extractall(P'/all')", "nil, cannot extract files"},
  });
  EXPECT_FALSE(fs::exists(Fs(t_ / "new/bad.txt")));
  EXPECT_FALSE(fs::exists(Fs(t_ / "all/bad.txt")));
  EXPECT_EQ(ReadFile(t_ / "all/good.txt"), "fine");
  EXPECT_EQ(ReadFile(t_ / "old/bad.txt"), "keep");
  for (const char* dir : {"new", "all", "old"})
    for (const auto& e : fs::directory_iterator(Fs(t_ / dir)))
      EXPECT_TRUE(e.path().filename() == "good.txt" || e.path().filename() == "bad.txt") << e.path();
}

// Names that would climb out are refused at either slash, absolute ones too; the harmless
// entries still arrive.
TEST_F(ZipModule, ExtractionStaysInsideTheFolder) {
  t_.Dir("t/a");
  kxtest::WriteFile(t_ / "evil.zip", kxtest::ZipArchiveBytes({
                                         {"../up.txt", "x"},
                                         {"/abs.txt", "x"},
                                         {"\\abs2.txt", "x"},
                                         {"a/../../up2.txt", "x"},
                                         {"a\\..\\..\\up3.txt", "x"},
                                         {"..\\up4.txt", "x"},
                                         {"ok.txt", "fine"},
                                         {"in/ok2.txt", "fine too"},
                                     }));
  Expect({
      {"z = zip() z:open(P'/evil.zip', true) return z:extractall(P'/t/a')", "nil, cannot extract files"},
      {"return z:extract('../up.txt', P'/t/a'), z:extract('a\\\\..\\\\..\\\\up3.txt', P'/t/a', false)",
       "nil, nil, cannot extract file"},
      {"return z:extract(2, P'/t/a'), z:extract(3, P'/t/a'), z:extract(6, P'/t/a')",
       "nil, nil, nil, cannot extract file"},
  });
  EXPECT_EQ(ReadFile(t_ / "t/a/ok.txt"), "fine");
  EXPECT_EQ(ReadFile(t_ / "t/a/in/ok2.txt"), "fine too");
  for (const char* name : {"t/up.txt", "up2.txt", "t/up2.txt", "up3.txt", "t/up3.txt", "t/up4.txt", "t/abs.txt"})
    EXPECT_FALSE(fs::exists(Fs(t_ / name))) << name;
  EXPECT_FALSE(fs::exists(Fs("/abs.txt")) || fs::exists(Fs("/abs2.txt")));
  size_t count = 0;
  for (const auto& e : fs::recursive_directory_iterator(Fs(t_ / "t"))) count += e.is_regular_file();
  EXPECT_EQ(count, 2u);
}

}  // namespace
}  // namespace kx
