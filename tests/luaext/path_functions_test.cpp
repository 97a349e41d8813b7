// os.path on path strings and its queries of the file system, on real temporary trees. Paths
// in the cases are written with "/": arguments and expected texts take the system's separator.
#include "luaext/path_functions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "luaext/luaext_test_state.h"
#include "script_cases.h"
#include "test_support.h"
#include "platform/date_time.h"
#include "platform/file_system.h"
#include "platform/utf8.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using kxtest::LocalDosSeconds;
using kxtest::Fs;
using kxtest::Utf8;
using kxtest::BrixState;
using kxtest::LuaString;
using kxtest::NativeSeparators;
using kxtest::TempDir;

// os.path.<fn> on the arguments, each with the system's separators.
struct Call {
  // Pasted into the code unquoted, after "os.path.".
  const char* fn;
  // Each becomes a quoted Lua string with "/" turned into the system's separator.
  std::vector<std::string> args;
  std::string result;  // with "/" for the separator
};

// All calls share one state. {"join", {"/a", "b"}, "/a/b"} runs return os.path.join('/a', 'b')
// with native separators, and several results compare as "x, y".
void ExpectCalls(const std::vector<Call>& calls) {
  BrixState lua;
  for (const Call& c : calls) {
    std::string code = std::string("return os.path.") + c.fn + "(";
    for (size_t i = 0; i < c.args.size(); ++i) code += (i ? ", " : "") + LuaString(NativeSeparators(c.args[i]));
    code += ")";
    // The streamed code names the failing call.
    EXPECT_EQ(lua.Eval(code), NativeSeparators(c.result)) << code;
  }
}

using Case = kxtest::ScriptCase;
using kxtest::ExpectResults;
using kxtest::Names;

// filename drops only the last extension: archive.tar.gz gives archive.tar. A name starting with a
// dot is all extension, and a dot in a folder name (a.b/c) is none. changeext inserts its text
// verbatim, so "bak" gives "abak", and with no second argument it removes the extension. changedir
// with "" keeps the separator: "/b.txt".
TEST(PathFunctions, NameParts) {
  ExpectCalls({
      {"basename", {"/a/b.txt"}, "b.txt"},
      {"basename", {"/a/"}, ""},
      {"filename", {"/x/archive.tar.gz"}, "archive.tar"},
      {"filename", {".profile"}, ""},
      {"filename", {"a.b/c"}, "c"},
      {"extension", {"/a/b.txt"}, ".txt"},
      {"extension", {"file."}, "."},
      {"extension", {"a.b/c"}, ""},
      {"extension", {".profile"}, ".profile"},
      {"dirname", {"/a/b.txt"}, "/a"},
      {"dirname", {"/b.txt"}, "/"},  // a root keeps its separator
      {"dirname", {"a/b"}, "a"},
      // Only a separator after a name character goes: each of a run stays.
      {"dirname", {"a//b"}, "a//"},
      {"dirname", {"//"}, "//"},
      {"dirname", {"/a//b"}, "/a//"},
      {"dirname", {"b.txt"}, ""},
      {"drive", {"/a/b"}, ""},
      {"split", {"/a/b.txt"}, "/a, b.txt"},
      {"splitpath", {"/b.txt"}, "/, b.txt"},
      {"split", {"a//b"}, "a//, b"},
      {"splitpath", {"//"}, "//, "},
      {"splitdrive", {"/a/b"}, ", /a/b"},
      {"splitdrive", {"a/b"}, ", a/b"},
      {"splitext", {"/x.y/a.tar.gz"}, "/x.y/a.tar, .gz"},
      {"splitext", {"/x.y/a"}, "/x.y/a, "},
      {"changeext", {"a.txt", "bak"}, "abak"},
      {"changeext", {"a.txt", ".bak"}, "a.bak"},
      {"changeext", {"a", ".txt"}, "a.txt"},
      {"changeext", {"d.x/a.txt"}, "d.x/a"},
      {"changeext", {"d.x/a", ".txt"}, "d.x/a.txt"},
      {"changedir", {"/a/b.txt", "/x"}, "/x/b.txt"},
      {"changedir", {"/a/b.txt", "/x/"}, "/x/b.txt"},
      {"changedir", {"/a/b.txt", ""}, "/b.txt"},
  });
  // A number where a string is wanted comes through as its text (12.5); a table or a missing
  // argument raises an error.
  BrixState lua;
  ExpectResults(lua, {
      {"return os.path.basename(12.5)", "12.5"},
      {"return os.path.basename()", "error: snippet:1: bad argument #1 to 'basename' (string expected, got no value)"},
      {"return os.path.split({})", "error: snippet:1: bad argument #1 to 'split' (string expected, got table)"},
      {"return os.path.changedir('a')", "error: snippet:1: bad argument #2 to 'changedir' (string expected, got no value)"},
      {"return os.path.DIR_SEP, os.path.PATH_SEP", std::string(1, kxtest::kDirSep) + ", ;"},
  });
}

// The base is taken as a folder: from /a/b to /a/b the result climbs out with ".." and back in as
// "b". From /x/y/z to /a/f it goes up three levels and then down to a/f. A trailing separator on
// the base changes nothing.
TEST(PathFunctions, RelativePath) {
  ExpectCalls({
      {"relativepath", {"/a/b", "/a/c/f.txt"}, "../c/f.txt"},
      {"relativepath", {"/a", "/a/f.txt"}, "f.txt"},
      {"relativepath", {"/a/", "/a/c/d/f.txt"}, "c/d/f.txt"},
      {"relativepath", {"/a/b", "/a/b"}, "../b"},
      {"relativepath", {"/x/y/z", "/a/f"}, "../../../a/f"},
      // Names compare ignoring case; the path's own spelling is kept.
      {"relativepath", {"/A/B", "/a/b/Sub/f"}, "Sub/f"},
      {"isrelativepath", {"a/b"}, "true"},
      {"isrelativepath", {"./b"}, "true"},
      {"isrelativepath", {"/b"}, "false"},
  });
}

// ".." takes away the name before it (b in /a/b), "." parts vanish, a trailing separator on the
// last part stays, and an empty first part adds nothing.
TEST(PathFunctions, Join) {
  ExpectCalls({
      {"join", {"/a", "b"}, "/a/b"},
      {"joinpath", {"/a/", "b", "c.txt"}, "/a/b/c.txt"},
      {"join", {"/a/b", "../c"}, "/a/c"},
      {"join", {"/a/b", "/x", "y"}, "/x/y"},  // a rooted part re-roots
      {"join", {"a", "./b/.", "c/"}, "a/b/c/"},
      {"join", {"", "b"}, "b"},
  });
  // Our own lexical rules; where the system combines and canonicalizes itself (Windows:
  // PathCombineW, PathCanonicalizeW), what it makes of ".." above the start, doubled
  // separators and an empty result is its own.
  if (!kx::platform::HasPathCombining()) {
    // On a rooted start ".." stops at the root (/a/../../.. then b gives /b), while on a relative
    // start it remains (a/../../b gives ../b). An empty last part drops, doubled separators merge,
    // and a path reduced to nothing becomes ".".
    ExpectCalls({
        {"join", {"/a", "../../..", "b"}, "/b"},
        {"join", {"a", "../../b"}, "../b"},
        {"join", {"a//b", ""}, "a/b"},
        {"join", {"a", ".."}, "."},
    });
  }
  // join needs at least two strings, and each part must be one.
  BrixState lua;
  ExpectResults(lua, {
      {"return os.path.join('a')", "error: snippet:1: bad argument #2 to 'join' (string expected, got no value)"},
      {"return os.path.join('a', 'b', {})", "error: snippet:1: bad argument #3 to 'join' (string expected, got table)"},
  });
}

// "." and ".." are resolved, a relative path goes below the current folder, and an empty path
// gives an empty string.
TEST(PathFunctions, FullPath) {
  TempDir t;
  // Read before any call, since the relative case is expected below it.
  const std::string cwd = Utf8(fs::current_path());
  const std::string sep(1, kxtest::kDirSep);
  BrixState lua;
  ExpectResults(lua, {
      {"return os.path.fullpath(" + LuaString(t / "a/./b/../c") + ")", t / "a/c"},
      {"return os.path.fullpath(" + LuaString(t / "a/b/../..") + ")", t.path()},
      {"return os.path.fullpath(" + LuaString(NativeSeparators("x/../y")) + ")", cwd + sep + "y"},
      {"return os.path.fullpath('')", ""},
  });
}

// f.txt has five bytes for the size checks. .dot shows that a leading-dot name is a file. dotonly
// holds just a dot file, to show that isempty counts it.
class PathQueries : public kxtest::ScriptFolderTest {
 protected:
  void SetUp() override {
    t_.File("f.txt", "12345");
    t_.File(".dot");
    t_.Dir("d");
    t_.Dir("empty");
    t_.Dir("dotonly");
    t_.File("dotonly/.x");
  }
  // The scratch folder's path with `rel` ("/" separated) below it, as Lua code.
  static std::string P(const std::string& rel) { return "D .. " + LuaString(NativeSeparators(rel)); }
  // Builds the failure text: "nil, ", then the full path of rel, then the reason.
  std::string Msg(const std::string& rel, const std::string& text) const { return "nil, " + (t_ / rel) + text; }
};

// The first case only defines the global Q, so it yields no results and expects "". A trailing
// separator still names the folder, and a path through a file is absent for all four queries.
TEST_F(PathQueries, Types) {
  // Each line: exists, isfile, isdir, islink.
  ExpectResults(lua_, {
      {"Q = function(p) p = D .. S .. p return os.path.exists(p), os.path.isfile(p), "
       "os.path.isdir(p), os.path.islink(p) end",
       ""},
      {"return Q('f.txt')", "true, true, false, false"},
      {"return Q('.dot')", "true, true, false, false"},
      {"return Q('d')", "true, false, true, false"},
      {"return Q('d' .. S)", "true, false, true, false"},
      {"return Q('missing')", "false, false, false, false"},
      {"return Q('f.txt' .. S .. 'x')", "false, false, false, false"},
      {"return os.path.isdir('')", "false"},
  });
}

// Removing every write permission makes f.txt read-only. size and time fail on a folder as on a
// missing path. A missing path gets flags 4294967295, and the size comes back as an integer.
TEST_F(PathQueries, FlagsAndSize) {
  fs::permissions(Fs(t_ / "f.txt"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  ExpectResults(lua_, {
      {"return os.path.flags(" + P("/f.txt") + ")", "33"},  // archive + read-only
      {"return os.path.flags(" + P("/d") + ")", "16"},
      {"return os.path.flags(" + P("/missing") + ")", "4294967295"},
      {"return os.path.size(" + P("/f.txt") + ")", "5"},
      {"return math.type(os.path.size(" + P("/f.txt") + "))", "integer"},
      {"return os.path.size(" + P("/d") + ")", Msg("d", ": No such file or directory")},
      {"return os.path.size(" + P("/missing") + ")", Msg("missing", ": No such file or directory")},
      {"return os.path.time(" + P("/d") + ")", Msg("d", ": No such file or directory")},
  });
}

// A folder holding only a dot file is not empty, and a file answers "No such directory".
TEST_F(PathQueries, IsEmpty) {
  ExpectResults(lua_, {
      {"return os.path.isempty(" + P("/empty") + ")", "true"},
      {"return os.path.isempty(" + P("/dotonly") + ")", "false"},
      {"return os.path.isempty(D)", "false"},
      {"return os.path.isempty(" + P("/f.txt") + ")", Msg("f.txt", ": No such directory")},
      {"return os.path.isempty(" + P("/missing") + ")", Msg("missing", ": No such directory")},
  });
}

// time gives three values: last write first, access last and creation between, all split at ", ".
// The access time, set before DOS times, comes back as the value the creation check treats as
// unknown.
TEST_F(PathQueries, Time) {
  const int64_t write = 1623760497;   // odd seconds: reported one second earlier
  const int64_t access = 86400 * 365;  // 1971: before DOS times
  kxtest::SetTimes(t_ / "f.txt", write, access);
  const std::string got = lua_.Eval("return os.path.time(" + P("/f.txt") + ")");
  ASSERT_EQ(got.substr(0, got.find(',')), std::to_string(LocalDosSeconds(write))) << got;
  // DOS times count in two-second steps, so the converted odd write time must be even.
  EXPECT_EQ(LocalDosSeconds(write) % 2, 0);
  EXPECT_EQ(got.substr(got.rfind(", ") + 2), "-2209161600") << got;
  // The creation time comes too: unknown here, or a DOS-rounded time not after now.
  const std::string creation = got.substr(got.find(", ") + 2, got.rfind(", ") - got.find(", ") - 2);
  if (creation != "-2209161600") {
    EXPECT_EQ(std::stoll(creation) % 2, 0) << got;
    const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    // A known creation time may be at most one second past the current time in the same
    // conversion.
    EXPECT_LE(std::stoll(creation), LocalDosSeconds(now) + 1) << got;
  }
  // A missing file gives kNoFileTime for its last write.
  EXPECT_EQ(ReadFileTime(platform::FromUtf8(t_ / "no/such/file")).LastWrite, kNoFileTime);
}

// Checking the folder d leaves the pre-made ROtmp0.tmp in place and no file of its own. Checking
// f.txt opens it for writing but leaves the content unchanged, and a missing path fails.
TEST_F(PathQueries, IsReadOnly) {
  t_.File("d/ROtmp0.tmp");  // the probe takes the next free name
  ExpectResults(lua_, {
      {"return os.path.isreadonly(" + P("/f.txt") + ")", "false"},
      {"return os.path.isreadonly(" + P("/d") + ")", "false"},
      {"return os.path.isreadonly(" + P("/missing") + ")", Msg("missing", ": No such file or directory")},
  });
  EXPECT_EQ(Names(t_ / "d"), std::vector<std::string>{"ROtmp0.tmp"});
  EXPECT_EQ(Names(t_ / "empty"), std::vector<std::string>{});
  EXPECT_EQ(kxtest::ReadFile(t_ / "f.txt"), "12345");  // opened for writing, left as it was
}

}  // namespace
}  // namespace kx
