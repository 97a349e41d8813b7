/*
 * Tests the directory scanner: which files a mask list selects, that a bad mask makes Execute fail
 * before any event, that kinds turned off are taken as plain wildcards, the order of a walk,
 * vetoed folders, re-entry, cancelling, a missing start and a throwing handler, and that the
 * compiled mask list agrees with the plain wildcard comparison. Each test builds a TempDir, points
 * a TBrixDirScan at it, records what OnProcessDirectory and OnProcessFile receive during Execute
 * and compares afterwards.
 */
#include "scan/dir_scan.h"
#include "scan/mask_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/utf8.h"
#include "scan/wildcard.h"
#include "scan/scan_recorder.h"
#include "test_support.h"

namespace {

using kx::platform::ToUtf8;
using kx::platform::FromUtf8;
using kxtest::Recorder;
using kxtest::Sorted;

// Keeping only the last path component and sorting makes the result independent of the platform's
// listing order; ok receives Execute's result.
std::vector<std::string> ScanNames(const kxtest::TempDir& t, const std::u16string& masks, bool* ok = nullptr) {
  kx::TBrixDirScan s;
  s.SetDirectory(FromUtf8(t.path()));
  s.SetFileName(masks);
  std::vector<std::string> names;
  s.OnProcessFile = [&](const std::u16string& p, kx::TEntryData&) {
    // find_last_of gives npos when there is no separator, and npos + 1 wraps to 0, keeping the
    // whole string.
    names.push_back(ToUtf8(p.substr(p.find_last_of(char16_t(kxtest::kDirSep)) + 1)));
  };
  bool r = s.Execute();
  if (ok) *ok = r;
  return Sorted(names);
}

TEST(DirScanMasks, SelectFileNames) {
  kxtest::TempDir t;
  for (const char* n : {"a.txt", "b.doc", "README", "AbcZ", "xxABCxx", "Ärger.TXT", "c.txt.bak"}) t.File(n);
  // The cases show: an empty list selects every file; spaces around the whole list go, but one
  // after ";" stays part of " *.doc", which matches nothing; empty items are ignored; "*." picks
  // names without a dot; braces hold a regular expression found anywhere unless anchored, matched
  // regardless of case, "ä" included.
  struct {
    std::u16string masks;
    std::vector<std::string> expected;
  } cases[] = {
      {u"", {"AbcZ", "README", "a.txt", "b.doc", "c.txt.bak", "xxABCxx", "Ärger.TXT"}},
      {u"  *.txt  ", {"a.txt", "Ärger.TXT"}},
      {u"*.txt;*.doc", {"a.txt", "b.doc", "Ärger.TXT"}},
      {u"*.txt; *.doc", {"a.txt", "Ärger.TXT"}},
      {u";;*.doc;", {"b.doc"}},
      {u"*.", {"AbcZ", "README", "xxABCxx"}},
      {u"ä*", {"Ärger.TXT"}},
      {u"{^a.*z$}", {"AbcZ"}},
      {u"{abc}", {"AbcZ", "xxABCxx"}},
      {u"{}", {}},  // the bare item is itself the expression: a literal "{}"
      {u"{^ä}", {"Ärger.TXT"}},
      {u";;;", {}},
  };
  for (const auto& c : cases) {
    bool ok = false;
    EXPECT_EQ(ScanNames(t, c.masks, &ok), c.expected) << ToUtf8(c.masks);
    EXPECT_TRUE(ok);
  }
}

TEST(DirScanMasks, BadMasksFailBeforeAnyEvent) {
  kxtest::TempDir t;
  t.File("a.txt");
  // Each list holds an unbalanced brace or parenthesis, alone or after a valid item.
  for (std::u16string bad : {u"{x", u"{(}", u"*.txt;(x", u"(abc"}) {
    kx::TBrixDirScan s;
    Recorder r;
    r.Attach(s);
    s.SetDirectory(FromUtf8(t.path()));
    s.SetFileName(bad);
    EXPECT_FALSE(s.Execute()) << ToUtf8(bad);
    // No event at all shows the masks are compiled before the walk begins.
    EXPECT_TRUE(r.dirs.empty() && r.files.empty()) << ToUtf8(bad);
  }
}

TEST(DirScanMasks, DisabledKindsAreWildcards) {
  kxtest::TempDir t;
  t.File("{x");
  t.File("(x:c)");
  kx::TBrixDirScan s;
  // "{x" fails when regular expressions are allowed, as the test above shows; with both kinds off,
  // each item is a literal wildcard and matches the file of the same name.
  s.AllowRegEx = false;
  s.AllowPhonetic = false;
  s.SetDirectory(FromUtf8(t.path()));
  std::vector<std::string> names;
  s.OnProcessFile = [&](const std::u16string& p, kx::TEntryData&) { names.push_back(ToUtf8(p)); };
  s.SetFileName(u"{x;(x:c)");
  EXPECT_TRUE(s.Execute());
  EXPECT_EQ(names.size(), 2u);
}

TEST(DirScanWalk, DepthFirstInReverseListingOrder) {
  kxtest::TempDir t;
  for (const char* d : {"A", "B", "C"}) t.File(std::string(d) + "/sub/g.txt");
  kx::TBrixDirScan s;
  s.SetDirectory(FromUtf8(t.path()));
  std::vector<std::string> events;
  s.OnProcessDirectory = [&](const std::u16string& p, kx::TEntryData&, bool&) { events.push_back("D:" + ToUtf8(p)); };
  s.OnProcessFile = [&](const std::u16string& p, kx::TEntryData&) { events.push_back("F:" + ToUtf8(p)); };
  ASSERT_TRUE(s.Execute());
  // The root and its three folders in the platform's listing order, then each folder's
  // subtree completely, the last listed folder first.
  ASSERT_EQ(events.size(), 1u + 3 + 3 * 2);
  EXPECT_EQ(events[0], "D:" + t.path());
  // The first four events are taken as they came, so the expected order follows whatever order the
  // platform listed A, B and C in.
  std::vector<std::string> expected(events.begin(), events.begin() + 4);
  // Counting down from event 3 puts the last listed folder's subtree first.
  for (int i = 3; i >= 1; --i) {
    std::string d = events[size_t(i)].substr(2);
    expected.push_back("D:" + d + kxtest::NativeSeparators("/sub"));
    expected.push_back("F:" + d + kxtest::NativeSeparators("/sub/g.txt"));
  }
  EXPECT_EQ(events, expected);
}

TEST(DirScanWalk, WithoutSubdirectoriesFoldersAreReportedNotEntered) {
  kxtest::TempDir t;
  t.File("top.txt");
  t.File("d/deep.txt");
  kx::TBrixDirScan s;
  Recorder r;
  r.Attach(s);
  s.Subdirectories = false;
  s.SetDirectory(FromUtf8(t.path() + kxtest::kDirSep));  // a trailing separator is dropped
  ASSERT_TRUE(s.Execute());
  // Folder d is reported but not read, so deep.txt never appears.
  EXPECT_EQ(r.dirs, (std::vector<std::string>{t.path(), t / "d"}));
  EXPECT_EQ(r.files, (std::vector<std::string>{t / "top.txt"}));
}

TEST(DirScanWalk, VetoedDirectoriesAreNotEntered) {
  kxtest::TempDir t;
  t.File("keep/a.txt");
  t.File("skip/b.txt");
  t.File("skip/inner/c.txt");
  kx::TBrixDirScan s;
  Recorder r;
  r.Attach(s);
  // The Recorder's handler is kept and called first, so vetoed folders are still recorded.
  auto record = s.OnProcessDirectory;
  s.OnProcessDirectory = [&](const std::u16string& p, kx::TEntryData& d, bool& use) {
    record(p, d, use);
    // Setting use to false reports "skip" but reads nothing below it: neither b.txt nor inner nor
    // c.txt.
    if (p == FromUtf8(t / "skip")) use = false;
  };
  s.SetDirectory(FromUtf8(t.path()));
  ASSERT_TRUE(s.Execute());
  EXPECT_EQ(Sorted(r.files), (std::vector<std::string>{t / "keep/a.txt"}));
  EXPECT_EQ(std::count(r.dirs.begin(), r.dirs.end(), t / "skip/inner"), 0);

  // Vetoing the start directory reads nothing and still succeeds.
  Recorder r2;
  kx::TBrixDirScan s2;
  s2.SetDirectory(FromUtf8(t.path()));
  s2.OnProcessDirectory = [&](const std::u16string&, kx::TEntryData&, bool& use) { use = false; };
  s2.OnProcessFile = [&](const std::u16string& p, kx::TEntryData&) { r2.files.push_back(ToUtf8(p)); };
  EXPECT_TRUE(s2.Execute());
  EXPECT_TRUE(r2.files.empty());
}

TEST(DirScanWalk, ReentryCancelAndMissingStart) {
  kxtest::TempDir t;
  for (char c = '0'; c < '5'; ++c) t.File(std::string{'f', c});
  kx::TBrixDirScan s;
  s.SetDirectory(FromUtf8(t.path()));
  int files = 0;
  bool nested = true;
  s.OnProcessFile = [&](const std::u16string&, kx::TEntryData&) {
    // Execute called from inside a handler of the same scanner returns false, and the outer walk
    // goes on; Cancel after the second file stops it before the other three.
    nested = s.Execute();
    if (++files == 2) s.Cancel();
  };
  EXPECT_TRUE(s.Execute());  // a cancelled walk still ends normally
  EXPECT_FALSE(nested);
  EXPECT_EQ(files, 2);

  kx::TBrixDirScan m;
  m.SetDirectory(FromUtf8(t / "missing"));
  EXPECT_FALSE(m.Execute());
  // Execute also fails when the start path names a file rather than a folder.
  m.SetDirectory(FromUtf8(t / "f1"));  // a file is no start directory
  EXPECT_FALSE(m.Execute());

  kx::TBrixDirScan thrower;
  thrower.SetDirectory(FromUtf8(t.path()));
  thrower.OnProcessFile = [&](const std::u16string&, kx::TEntryData&) { throw std::runtime_error("x"); };
  // An exception from a handler makes Execute return false rather than leave it.
  EXPECT_FALSE(thrower.Execute());
}

}  // namespace

namespace {

// The compiled list takes shortcuts for common masks; they must agree with the comparison.
TEST(DirScanMasks, CompiledListAgreesWithWildcardComparison) {
  // The names hold an empty one, a leading dot, a trailing dot, a dotless name and non-ASCII
  // letters (ä, Ä, ß), so each shortcut meets its edge cases; the masks mix case and use "?".
  const std::u16string names[] = {u"a.txt", u"A.TXT", u"README", u"x.tar.gz", u"ärger.Ä", u".txt", u"txt", u"", u"b.", u"ß"};
  const std::u16string masks[] = {u"*.txt", u"*.TxT", u"*.", u"*t", u"*.ä", u"*gz", u"*ß", u"*r.", u"a*", u"*.t?t", u"*e"};
  for (const auto& m : masks) {
    auto list = kx::MaskList::Compile(m, true, true);
    ASSERT_TRUE(list);
    for (const auto& n : names)
      EXPECT_EQ(list->Matches(n), kx::MatchFileNameWildcard(n, m))
          << ToUtf8(n) << " ~ " << ToUtf8(m);
  }
}

}  // namespace

