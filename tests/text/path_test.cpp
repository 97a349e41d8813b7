/*
 * Runs every path operation on the same inputs under kPosixPathStyle and kWindowsPathStyle, each
 * with its own expected text. Apply turns an operation name from the table into the matching call
 * and returns its result as text, so predicates and string results compare alike. A second test
 * uses every input in the table, whatever its operation. It checks that the directory prefix plus
 * the name, and the stem plus the extension, give back the input in both styles.
 */
#include "text/path.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/utf8.h"

namespace kx {
namespace {

using platform::kPosixPathStyle;
using platform::kWindowsPathStyle;
using platform::ToUtf8;

// Predicates answer "yes" or "no" so they fit the same string columns as the other operations.
std::u16string YesNo(bool b) { return b ? u"yes" : u"no"; }

// Results that are views are copied into owned strings before the call returns. An operation name
// not listed here records a non-fatal failure and yields empty text, so a misspelt row fails
// instead of passing silently.
std::u16string Apply(std::u16string_view op, std::u16string_view a, std::u16string_view b,
                     const PathStyle& s) {
  if (op == u"name") return std::u16string(NamePart(a, s));
  if (op == u"prefix") return std::u16string(DirectoryPrefix(a, s));
  if (op == u"dir") return std::u16string(DirectoryPart(a, s));
  if (op == u"dirname") return std::u16string(DirName(a, s));
  if (op == u"ext") return std::u16string(ExtensionPart(a, s));
  if (op == u"stem") return std::u16string(WithoutExtension(a, s));
  if (op == u"root?") return YesNo(IsRootPath(a, s));
  if (op == u"trail?") return YesNo(HasTrailingSeparator(a, s));
  if (op == u"+sep") return AddPathSeparator(a, s);
  if (op == u"-sep") return std::u16string(RemoveTrailingSeparator(a, s));
  if (op == u"join") return JoinPath(a, b, s);
  if (op == u"canon") return Canonicalize(a, s);
  if (op == u"combine") return Combine(a, b, s);
  if (op == u"relative") return RelativePath(a, b, s);
  ADD_FAILURE() << "unknown operation " << ToUtf8(op);
  return {};
}

// Every operation on both styles; "b" is the second argument (join, combine, relative).
struct Case {
  // a is the path and b is the second argument, ignored by operations that take one. posix and
  // windows hold the expected text for each style.
  std::u16string op, a, b, posix, windows;
};

// In Windows style only '\\' and a drive colon separate, and '/' is ordinary. That is why "join"
// of "/" and "etc" gives "/\\etc" there, and POSIX-looking paths mostly come back whole. In POSIX
// style, '\\' and ':' are ordinary. "relative" treats the base as a folder and ignores case but
// keeps the target's spelling. "/x/y/z" to "/a/f" climbs three levels, a target on another drive
// comes back unchanged, and in Windows style a POSIX base is one name, so one ".." is prefixed.
// "canon" clamps ".." at the root but keeps a leading ".." for a relative path.
const Case kCases[] = {
    {u"name", u"/home/me/a.txt", u"", u"a.txt", u"/home/me/a.txt"},
    {u"name", u"C:\\dir\\a.txt", u"", u"C:\\dir\\a.txt", u"a.txt"},
    {u"name", u"C:a.txt", u"", u"C:a.txt", u"a.txt"},  // the drive colon ends the directory part
    {u"name", u"a/b\\c", u"", u"b\\c", u"c"},          // "\" separates on Windows only, "/" nowhere there
    {u"name", u"a", u"", u"a", u"a"},
    {u"name", u"dir/", u"", u"", u"dir/"},
    {u"name", u"/", u"", u"", u"/"},
    {u"name", u"", u"", u"", u""},

    {u"prefix", u"a/b/c", u"", u"a/b/", u""},
    {u"prefix", u"C:a", u"", u"", u"C:"},
    {u"prefix", u"a", u"", u"", u""},

    {u"dir", u"a/b/c", u"", u"a/b", u""},
    {u"dir", u"/a", u"", u"/", u""},                  // the root keeps its separator
    {u"dir", u"/", u"", u"/", u""},
    {u"dir", u"a//b", u"", u"a/", u""},              // only the last separator goes
    {u"dir", u"//a", u"", u"/", u""},
    {u"dir", u"a", u"", u"", u""},
    {u"dir", u"\\a", u"", u"", u"\\"},
    {u"dir", u"C:\\a", u"", u"", u"C:\\"},
    {u"dir", u"\\\\?\\C:\\a", u"", u"", u"\\\\?\\C:\\"},
    {u"dir", u"C:a", u"", u"", u"C:"},
    {u"dir", u"C:\\x\\a", u"", u"", u"C:\\x"},
    {u"dir", u"\\\\srv\\share\\a", u"", u"", u"\\\\srv\\share"},

    // The scripts' directory part: a separator goes only after a name character.
    {u"dirname", u"a/b/c", u"", u"a/b", u""},
    {u"dirname", u"a//b", u"", u"a//", u""},
    {u"dirname", u"//", u"", u"//", u""},
    {u"dirname", u"/a//b", u"", u"/a//", u""},
    {u"dirname", u"/a", u"", u"/", u""},
    {u"dirname", u"a/", u"", u"a", u""},
    {u"dirname", u"a", u"", u"", u""},
    {u"dirname", u"", u"", u"", u""},
    {u"dirname", u"C:\\a\\b.txt", u"", u"", u"C:\\a"},
    {u"dirname", u"C:\\b.txt", u"", u"", u"C:\\"},
    {u"dirname", u"C:b.txt", u"", u"", u"C:"},
    {u"dirname", u"\\b.txt", u"", u"", u"\\"},
    {u"dirname", u"a\\\\b", u"", u"", u"a\\\\"},
    {u"dirname", u"\\\\srv\\share\\a", u"", u"", u"\\\\srv\\share"},
    {u"dirname", u"x:\\a", u"", u"", u"x:\\"},

    {u"ext", u"a.txt", u"", u".txt", u".txt"},
    {u"ext", u"a.b.c", u"", u".c", u".c"},
    {u"ext", u"noext", u"", u"", u""},
    {u"ext", u"a.", u"", u".", u"."},
    {u"ext", u".bashrc", u"", u".bashrc", u".bashrc"},  // all extension, no name before it
    {u"ext", u"dir/.bashrc", u"", u".bashrc", u".bashrc"},
    {u"ext", u"v1.2/readme", u"", u"", u".2/readme"},           // a dot in the directory part is none
    {u"ext", u"v1.2\\readme", u"", u".2\\readme", u""},
    {u"ext", u"x.y:z", u"", u".y:z", u""},
    {u"stem", u"dir/a.b.c", u"", u"dir/a.b", u"dir/a.b"},
    {u"stem", u"dir/.bashrc", u"", u"dir/", u"dir/"},
    {u"stem", u"v1.2/readme", u"", u"v1.2/readme", u"v1"},

    {u"root?", u"/", u"", u"yes", u"no"},
    {u"root?", u"\\", u"", u"no", u"yes"},
    {u"root?", u"C:\\", u"", u"no", u"yes"},
    {u"root?", u"c:/", u"", u"no", u"no"},
    {u"root?", u"C:", u"", u"no", u"yes"},
    {u"root?", u"1:\\", u"", u"no", u"no"},
    {u"root?", u"\\\\?\\C:\\", u"", u"no", u"yes"},  // the drive's root passed on verbatim
    {u"root?", u"\\\\?\\C:", u"", u"no", u"no"},      // the volume, no folder
    {u"root?", u"\\\\?\\C:\\a", u"", u"no", u"no"},
    {u"root?", u"\\\\?\\1:\\", u"", u"no", u"no"},
    {u"root?", u"C:\\a", u"", u"no", u"no"},
    {u"root?", u"//", u"", u"no", u"no"},
    {u"root?", u"/a", u"", u"no", u"no"},
    {u"root?", u":", u"", u"no", u"no"},
    {u"root?", u"", u"", u"no", u"no"},

    {u"trail?", u"a/", u"", u"yes", u"no"},
    {u"trail?", u"a\\", u"", u"no", u"yes"},
    {u"trail?", u"C:", u"", u"no", u"no"},             // a drive colon is no separator
    {u"trail?", u"a", u"", u"no", u"no"},
    {u"trail?", u"", u"", u"no", u"no"},

    {u"+sep", u"a", u"", u"a/", u"a:\\"},             // a lone drive letter names the drive
    {u"+sep", u"a/", u"", u"a/", u"a/\\"},
    {u"+sep", u"/", u"", u"/", u"/\\"},
    {u"+sep", u"C:", u"", u"C:/", u"C:"},              // "C:\" would be another folder
    {u"+sep", u"", u"", u"", u""},                     // no path does not become the root
    {u"+sep", u"C", u"", u"C/", u"C:\\"},
    {u"+sep", u"z", u"", u"z/", u"z:\\"},
    {u"+sep", u"1", u"", u"1/", u"1\\"},
    {u"+sep", u"ab", u"", u"ab/", u"ab\\"},

    {u"-sep", u"a/", u"", u"a", u"a/"},
    {u"-sep", u"a//", u"", u"a/", u"a//"},              // one goes
    {u"-sep", u"/", u"", u"/", u"/"},
    {u"-sep", u"//", u"", u"/", u"//"},
    {u"-sep", u"a\\", u"", u"a\\", u"a"},
    {u"-sep", u"\\", u"", u"\\", u"\\"},
    {u"-sep", u"C:\\", u"", u"C:\\", u"C:\\"},
    {u"-sep", u"C:", u"", u"C:", u"C:"},
    {u"-sep", u"\\\\?\\C:\\", u"", u"\\\\?\\C:\\", u"\\\\?\\C:\\"},
    {u"-sep", u"\\\\?\\C:\\x\\", u"", u"\\\\?\\C:\\x\\", u"\\\\?\\C:\\x"},
    {u"-sep", u"", u"", u"", u""},

    {u"join", u"/", u"etc", u"/etc", u"/\\etc"},
    {u"join", u"/usr", u"bin", u"/usr/bin", u"/usr\\bin"},
    {u"join", u"/usr/", u"bin", u"/usr/bin", u"/usr/\\bin"},
    {u"join", u"a/", u"/b", u"a/b", u"a/\\/b"},
    {u"join", u"a", u"//b", u"a/b", u"a\\//b"},
    {u"join", u"a", u"b/c", u"a/b/c", u"a\\b/c"},
    {u"join", u"", u"x", u"x", u"x"},
    {u"join", u"", u"/x", u"/x", u"/x"},
    {u"join", u"a", u"", u"a/", u"a\\"},
    {u"join", u"C:", u"x", u"C:/x", u"C:x"},
    {u"join", u"C:", u"\\x", u"C:/\\x", u"C:\\x"},
    {u"join", u"C:\\", u"x", u"C:\\/x", u"C:\\x"},

    {u"canon", u"/a/./b/../c", u"", u"/a/c", u"/a/./b/../c"},
    {u"canon", u"/a/../../..", u"", u"/", u"/a/../../.."},
    {u"canon", u"a/../../b", u"", u"../b", u"a/../../b"},
    {u"canon", u"a//b/", u"", u"a/b/", u"a//b/"},
    {u"canon", u"a/..", u"", u".", u"a/.."},
    {u"canon", u"//a", u"", u"/a", u"//a"},
    {u"canon", u"", u"", u"", u""},
    {u"canon", u"C:\\a\\..\\..\\b", u"", u"C:\\a\\..\\..\\b", u"C:\\b"},
    {u"canon", u"C:a\\..", u"", u"C:a\\..", u"C:"},
    {u"canon", u"\\\\srv\\share\\x\\..\\y\\", u"", u"\\\\srv\\share\\x\\..\\y\\", u"\\\\srv\\share\\y\\"},
    {u"canon", u"\\a\\.\\b", u"", u"\\a\\.\\b", u"\\a\\b"},

    {u"combine", u"/a", u"b", u"/a/b", u"/a\\b"},
    {u"combine", u"/a/", u"b", u"/a/b", u"/a/\\b"},
    {u"combine", u"/a", u"/x", u"/x", u"/a\\/x"},   // a rooted part re-roots
    {u"combine", u"", u"b", u"b", u"b"},
    {u"combine", u"a", u"", u"a", u"a"},
    {u"combine", u"C:\\a", u"\\x", u"C:\\a/\\x", u"C:\\x"},  // on the base's drive
    {u"combine", u"C:\\a", u"D:\\x", u"C:\\a/D:\\x", u"D:\\x"},
    {u"combine", u"C:\\a", u"x", u"C:\\a/x", u"C:\\a\\x"},

    {u"relative", u"/a/b", u"/a/c/f.txt", u"../c/f.txt", u"..\\/a/c/f.txt"},
    {u"relative", u"/a", u"/a/f.txt", u"f.txt", u"..\\/a/f.txt"},
    {u"relative", u"/a/", u"/a/c/d/f.txt", u"c/d/f.txt", u"..\\/a/c/d/f.txt"},
    {u"relative", u"/a/b", u"/a/b", u"../b", u"..\\/a/b"},
    {u"relative", u"/x/y/z", u"/a/f", u"../../../a/f", u"..\\/a/f"},
    {u"relative", u"/A/B", u"/a/b/Sub/f", u"Sub/f", u"..\\/a/b/Sub/f"},  // case ignored, spelling kept
    {u"relative", u"C:\\a\\b", u"C:\\a\\c\\f.txt", u"../C:\\a\\c\\f.txt", u"..\\c\\f.txt"},
    {u"relative", u"C:\\a", u"C:\\a\\f.txt", u"../C:\\a\\f.txt", u"f.txt"},
    {u"relative", u"C:\\a\\b", u"C:\\a\\b", u"../C:\\a\\b", u"..\\b"},
    {u"relative", u"C:\\a", u"D:\\x\\y.txt", u"../D:\\x\\y.txt", u"D:\\x\\y.txt"},  // another drive
    {u"relative", u"c:\\A\\", u"C:\\a\\f.txt", u"../C:\\a\\f.txt", u"f.txt"},
};

// Both styles run on every row. The message names the operation, both arguments and the style, and
// ToUtf8 makes gtest print the strings as text.
TEST(Path, OperationsInBothStyles) {
  for (const Case& c : kCases) {
    const std::string what = ToUtf8(c.op) + " \"" + ToUtf8(c.a) + "\" \"" + ToUtf8(c.b) + "\"";
    EXPECT_EQ(ToUtf8(Apply(c.op, c.a, c.b, kPosixPathStyle)), ToUtf8(c.posix)) << what << " (POSIX)";
    EXPECT_EQ(ToUtf8(Apply(c.op, c.a, c.b, kWindowsPathStyle)), ToUtf8(c.windows)) << what << " (Windows)";
  }
}

// This holds for every input in the table, including those written for other operations. For
// example, Windows-style "C:a.txt" splits into prefix "C:" and name "a.txt". "v1.2/readme" splits
// into stem "v1" and extension ".2/readme".
TEST(Path, PartsPutTogetherGiveThePath) {
  for (const Case& c : kCases) {
    for (const PathStyle* s : {&kPosixPathStyle, &kWindowsPathStyle}) {
      const std::u16string_view p = c.a;
      // Checks that the split at the last separator neither drops nor repeats a character.
      EXPECT_EQ(ToUtf8(std::u16string(DirectoryPrefix(p, *s)) + std::u16string(NamePart(p, *s))), ToUtf8(p));
      // Checks the same for the split at the last dot.
      EXPECT_EQ(ToUtf8(std::u16string(WithoutExtension(p, *s)) + std::u16string(ExtensionPart(p, *s))),
                ToUtf8(p));
    }
  }
}

}  // namespace
}  // namespace kx
