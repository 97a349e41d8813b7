// Linux for now: symbolic links, FIFOs, mode bits, rlimits and "/" paths run through most cases;
// the portable ones are still to be split out for the Windows lane.
// os.path on path strings and its queries of the file system, on real temporary trees.
#include "luaext/path_functions.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "luaext/luaext_test_state.h"
#include "posix/test_support_posix.h"

namespace kx {
namespace {

using kxtest::BrixState;
using kxtest::TempDir;

// A Lua snippet and the exact text BrixState::Eval should give back for it: several results are
// joined with ", ", and a raised error reads "error: snippet:1: ...".
struct Case {
  std::string code;
  std::string result;
};

// Runs the cases in order in one state, so a global set by one snippet (such as Q in Types) is
// seen by the ones after it. Each failure message names its snippet.
void ExpectResults(BrixState& lua, const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(lua.Eval(c.code), c.result) << c.code;
}
// Each call gets a fresh state, so these cases share no globals with any other test.
void ExpectResults(const std::vector<Case>& cases) {
  BrixState lua;
  ExpectResults(lua, cases);
}

// Sorted so the result does not depend on the order the directory lists its entries. Dot names are
// included, so a probe file left behind would show up here.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// filename drops only the last extension, so "archive.tar.gz" gives "archive.tar". A name that
// starts with its only dot is all extension: ".profile" has filename "" and extension ".profile".
// A number argument is taken as its string form.
TEST(PathFunctions, NameParts) {
  ExpectResults({
      {"return os.path.basename('/a/b.txt')", "b.txt"},
      {"return os.path.basename('/a/')", ""},
      {"return os.path.basename('a\\\\b.txt')", "a\\b.txt"},  // the backslash is a name character
      {"return os.path.basename('C:b.txt')", "C:b.txt"},
      {"return os.path.filename('/x/archive.tar.gz')", "archive.tar"},
      {"return os.path.filename('.profile')", ""},
      {"return os.path.filename('a.b/c')", "c"},
      {"return os.path.extension('/a/b.txt')", ".txt"},
      {"return os.path.extension('file.')", "."},
      {"return os.path.extension('a.b/c')", ""},
      {"return os.path.extension('.profile')", ".profile"},
      {"return os.path.dirname('/a/b.txt')", "/a"},
      {"return os.path.dirname('/b.txt')", "/"},
      {"return os.path.dirname('a/b')", "a"},
      {"return os.path.dirname('a//b')", "a/"},
      {"return os.path.dirname('b.txt')", ""},
      {"return os.path.dirname('C:\\\\a\\\\b.txt')", ""},
      {"return os.path.drive('/a/b')", ""},
      {"return os.path.split('/a/b.txt')", "/a, b.txt"},
      {"return os.path.splitpath('/b.txt')", "/, b.txt"},
      {"return os.path.splitdrive('/a/b')", ", /a/b"},
      {"return os.path.splitext('/x.y/a.tar.gz')", "/x.y/a.tar, .gz"},
      {"return os.path.splitext('/x.y/a')", "/x.y/a, "},
      {"return os.path.basename(12.5)", "12.5"},
      {"return os.path.basename()", "error: snippet:1: bad argument #1 to 'basename' (string expected, got no value)"},
      {"return os.path.split({})", "error: snippet:1: bad argument #1 to 'split' (string expected, got table)"},
  });
}

// The new extension is appended exactly as given after the old one is removed. So 'bak' without a
// dot turns 'a.txt' into "abak". An empty folder for changedir leaves "/b.txt".
TEST(PathFunctions, ChangeExtAndDir) {
  ExpectResults({
      {"return os.path.changeext('a.txt', 'bak')", "abak"},
      {"return os.path.changeext('a.txt', '.bak')", "a.bak"},
      {"return os.path.changeext('a', '.txt')", "a.txt"},
      {"return os.path.changeext('d.x/a.txt')", "d.x/a"},
      {"return os.path.changeext('d.x/a', '.txt')", "d.x/a.txt"},
      {"return os.path.changedir('/a/b.txt', '/x')", "/x/b.txt"},
      {"return os.path.changedir('/a/b.txt', '/x/')", "/x/b.txt"},
      {"return os.path.changedir('/a/b.txt', '')", "/b.txt"},
      {"return os.path.changedir('/a/b.txt')", "error: snippet:1: bad argument #2 to 'changedir' (string expected, got no value)"},
  });
}

// The first argument is taken as a folder even without a trailing "/". That is why '/a/b' against
// itself gives "../b", and '/x/y/z' needs three "../" to reach '/a/f'.
TEST(PathFunctions, RelativePath) {
  ExpectResults({
      {"return os.path.relativepath('/a/b', '/a/c/f.txt')", "../c/f.txt"},
      {"return os.path.relativepath('/a', '/a/f.txt')", "f.txt"},
      {"return os.path.relativepath('/a/', '/a/c/d/f.txt')", "c/d/f.txt"},
      {"return os.path.relativepath('/a/b', '/a/b')", "../b"},
      {"return os.path.relativepath('/x/y/z', '/a/f')", "../../../a/f"},
      // Names compare ignoring case; the path's own spelling is kept.
      {"return os.path.relativepath('/A/B', '/a/b/Sub/f')", "Sub/f"},
      {"return os.path.isrelativepath('a/b')", "true"},
      {"return os.path.isrelativepath('./b')", "true"},
      {"return os.path.isrelativepath('/b')", "false"},
  });
}

// Parts are joined and "." and ".." are folded. A ".." above "/" is dropped ("/b"), but above a
// relative start it is kept ("../b"). Folding 'a' with '..' leaves ".". Empty parts add nothing,
// and the trailing "/" of the last part stays.
TEST(PathFunctions, Join) {
  ExpectResults({
      {"return os.path.join('/a', 'b')", "/a/b"},
      {"return os.path.joinpath('/a/', 'b', 'c.txt')", "/a/b/c.txt"},
      {"return os.path.join('/a/b', '../c')", "/a/c"},
      {"return os.path.join('/a/b', '/x', 'y')", "/x/y"},  // an absolute part re-roots
      {"return os.path.join('/a', '../../..', 'b')", "/b"},
      {"return os.path.join('a', './b/.', 'c/')", "a/b/c/"},
      {"return os.path.join('a', '../../b')", "../b"},
      {"return os.path.join('a//b', '')", "a/b"},
      {"return os.path.join('', 'b')", "b"},
      {"return os.path.join('a', '..')", "."},
      {"return os.path.join('a')", "error: snippet:1: bad argument #2 to 'join' (string expected, got no value)"},
      {"return os.path.join('a', 'b', {})", "error: snippet:1: bad argument #3 to 'join' (string expected, got table)"},
  });
}

// Read before the cases, so a relative path's expected result uses the same working folder the
// module resolves against.
TEST(PathFunctions, FullPathAndTmpDir) {
  const std::string cwd = std::filesystem::current_path().string();
  ExpectResults({
      {"return os.path.fullpath('/a/./b/../c')", "/a/c"},
      {"return os.path.fullpath('/a/..//..')", "/"},
      {"return os.path.fullpath('x/../y')", cwd + "/y"},
      {"return os.path.fullpath('')", ""},
  });
  kxtest::EnvGuard env;
  // The trailing "/" of TMPDIR is not part of what tmpdir returns.
  env.Set("TMPDIR", "/some/tmp/");
  ExpectResults({{"return os.path.tmpdir()", "/some/tmp"}});
}

// Each test gets a new tree: a 5-byte file, a dot file, an empty folder, and a folder holding only
// a dot file. It also gets links by absolute target to the file, to a folder and to a missing
// name, plus a FIFO.
class PathQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    t_.File("f.txt", "12345");
    t_.File(".hidden");
    t_.Dir("d");
    t_.Dir("empty");
    t_.Dir("dotonly");
    t_.File("dotonly/.x");
    symlink((t_ / "f.txt").c_str(), (t_ / "lf").c_str());
    symlink((t_ / "d").c_str(), (t_ / "ld").c_str());
    symlink((t_ / "gone").c_str(), (t_ / "dangling").c_str());
    mkfifo((t_ / "fifo").c_str(), 0644);
    // The path goes into a single-quoted Lua literal with no trailing "/", so snippets add "/"
    // themselves.
    lua_.Eval("D = '" + t_.path() + "'");
  }
  TempDir t_;
  BrixState lua_;
};

// Q appends its argument to D. A link to a folder is a folder and a link, yet not "existing". A
// FIFO counts as a file. A name below a file gives four falses, not an error.
TEST_F(PathQueries, Types) {
  // Each line: exists, isfile, isdir, islink.
  const std::string q = "local p = D .. '/' .. ...; return os.path.exists(p), os.path.isfile(p), "
                        "os.path.isdir(p), os.path.islink(p)";
  ExpectResults(lua_, {
      {"Q = function(...) " + q + " end", ""},
      {"return Q('f.txt')", "true, true, false, false"},
      {"return Q('.hidden')", "true, true, false, false"},
      {"return Q('d')", "true, false, true, false"},
      {"return Q('d/')", "true, false, true, false"},
      {"return Q('lf')", "true, true, false, true"},
      {"return Q('ld')", "false, false, true, true"},  // a folder link is no entry to exists
      {"return Q('dangling')", "false, false, false, true"},
      {"return Q('fifo')", "true, true, false, false"},
      {"return Q('missing')", "false, false, false, false"},
      {"return Q('f.txt/x')", "false, false, false, false"},
      {"return os.path.isdir('')", "false"},
  });
}

// The values are bit sums: 33 = 32 + 1, 34 = 32 + 2, 1040 = 1024 + 16. A missing path gives
// 4294967295, all 32 bits set. size and time of a folder fail the same way as a missing path, as
// nil plus a message.
TEST_F(PathQueries, FlagsAndSize) {
  chmod((t_ / "f.txt").c_str(), 0444);
  ExpectResults(lua_, {
      {"return os.path.flags(D .. '/f.txt')", "33"},  // archive + read-only
      {"return os.path.flags(D .. '/d')", "16"},
      {"return os.path.flags(D .. '/.hidden')", "34"},
      {"return os.path.flags(D .. '/ld')", "1040"},  // link + directory
      {"return os.path.flags(D .. '/missing')", "4294967295"},
      {"return os.path.size(D .. '/f.txt')", "5"},
      {"return math.type(os.path.size(D .. '/f.txt'))", "integer"},
      {"return os.path.size(D .. '/d')", "nil, " + t_.path() + "/d: No such file or directory"},
      {"return os.path.size(D .. '/missing')", "nil, " + t_.path() + "/missing: No such file or directory"},
      {"return os.path.time(D .. '/d')", "nil, " + t_.path() + "/d: No such file or directory"},
  });
}

// A folder holding only a dot file is not empty. A file or a missing path gives nil plus "No such
// directory".
TEST_F(PathQueries, IsEmpty) {
  ExpectResults(lua_, {
      {"return os.path.isempty(D .. '/empty')", "true"},
      {"return os.path.isempty(D .. '/dotonly')", "false"},  // hidden entries count
      {"return os.path.isempty(D)", "false"},
      {"return os.path.isempty(D .. '/f.txt')", "nil, " + t_.path() + "/f.txt: No such directory"},
      {"return os.path.isempty(D .. '/missing')", "nil, " + t_.path() + "/missing: No such directory"},
  });
}

// Local wall-clock seconds of a UTC instant, rounded down to even seconds.
int64_t LocalDosSeconds(time_t t) {
  // localtime_r splits t into the local calendar. timegm reads that calendar back as if it were
  // UTC, which yields local wall-clock seconds.
  struct tm tm;
  localtime_r(&t, &tm);
  const int64_t local = int64_t(timegm(&tm));
  // Odd seconds round down: 1623760497 becomes 1623760496 if the zone offset is whole minutes.
  return local - (local % 2);
}

TEST_F(PathQueries, Time) {
  const time_t write = 1623760497;  // odd seconds: reported one second earlier
  const time_t access = 86400 * 365;  // 1971: before DOS times
  // utimensat takes the access time first and the modification time second.
  const struct timespec times[2] = {{access, 0}, {write, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (t_ / "f.txt").c_str(), times, 0), 0);
  const std::string got = lua_.Eval("return os.path.time(D .. '/f.txt')");
  const std::string expectedWrite = std::to_string(LocalDosSeconds(write));
  // The first of the three results is the write time.
  ASSERT_EQ(got.substr(0, got.find(',')), expectedWrite) << got;
  // The access time in 1971 lies before the DOS range and comes back as -2209161600.
  EXPECT_EQ(got.substr(got.rfind(", ") + 2), "-2209161600") << got;
  // The creation time comes too: unknown here, or a DOS-rounded time not after now.
  const std::string creation = got.substr(got.find(", ") + 2, got.rfind(", ") - got.find(", ") - 2);
  if (creation != "-2209161600") {
    EXPECT_EQ(std::stoll(creation) % 2, 0) << got;
    EXPECT_LE(std::stoll(creation), LocalDosSeconds(time(nullptr)) + 1) << got;
  }
  // ReadFileTime takes a UTF-16 path. A missing file reports kNoFileTime as its write time.
  EXPECT_EQ(ReadFileTime(u"/no/such/file").LastWrite, kNoFileTime);
}

// The probe writes a scratch file in a folder and takes the next free ROtmpN.tmp name. The Names
// checks show it leaves the one already there and removes its own.
TEST_F(PathQueries, IsReadOnly) {
  t_.File("ro.txt");
  chmod((t_ / "ro.txt").c_str(), 0444);
  t_.File("d/ROtmp0.tmp");  // the probe takes the next free name
  ExpectResults(lua_, {
      {"return os.path.isreadonly(D .. '/f.txt')", "false"},
      {"return os.path.isreadonly(D .. '/d')", "false"},
      {"return os.path.isreadonly(D .. '/fifo')", "true"},  // no reader: not writable now
      {"return os.path.isreadonly(D .. '/missing')", "nil, " + t_.path() + "/missing: No such file or directory"},
  });
  EXPECT_EQ(Names(t_ / "d"), std::vector<std::string>{"ROtmp0.tmp"});
  EXPECT_EQ(Names(t_ / "empty"), std::vector<std::string>{});
  EXPECT_EQ(kxtest::ReadFile(t_ / "f.txt"), "12345");  // opened for writing, left as it was

  // Permissions are real only for an unprivileged user.
  chmod(t_.path().c_str(), 0755);
  t_.Dir("rodir");
  chmod((t_ / "rodir").c_str(), 0555);
  const std::string dir = t_.path();
  // The lambda runs with another user's rights in its own state. Its string result comes back for
  // the checks below.
  const std::string got = kxtest::RunUnprivileged([&] {
    BrixState child;
    child.Eval("D = '" + dir + "'");
    return child.Eval("return os.path.isreadonly(D .. '/ro.txt'), os.path.isreadonly(D .. '/rodir'), "
                      "os.path.isreadonly(D .. '/empty'), os.path.isreadonly(D .. '/f.txt')");
  });
  // "empty" and f.txt belong to the test's user: not writable for the other one.
  EXPECT_EQ(got, kxtest::RunningAsRoot() ? "true, true, true, true" : "true, true, false, false");
  // Nothing is left behind by probes the other user made in either folder.
  EXPECT_EQ(Names(t_ / "rodir"), std::vector<std::string>{});
  EXPECT_EQ(Names(t_ / "empty"), std::vector<std::string>{});
}

}  // namespace
}  // namespace kx
