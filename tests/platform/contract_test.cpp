// What every implementation of the platform layer owes its callers, written through the
// platform headers and the test helpers only, so that another system's build runs the same
// cases. Cases that rest on what only one system has sit in its posix/ or win32/ folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "platform/directory_search.h"
#include "platform/file_operations.h"
#include "platform/file_system.h"
#include "platform/input_file.h"
#include "platform/output_file.h"
#include "platform/process.h"
#include "platform/utf8.h"
#include "platform/contract_support.h"
#include "test_support.h"


namespace {

using namespace kxcontract;

TEST_F(Contract, FullPathResolvesTextually) {
  // Cuts here_ at its last separator, e.g. "/tmp/q/a/b" gives "/tmp/q/a".
  const std::u16string parent = here_.substr(0, here_.find_last_of(kSep));
  // Keeps here_ up to and including its first separator, e.g. "/" or a drive root such as "C:\".
  const std::u16string root = here_.substr(0, here_.find(kSep) + 1);
  const std::u16string sep(1, kSep);
  struct Case {
    std::u16string in, expected;
  };
  // "/x/../.." shows that climbing above the root stays at the root, and "../../a/b/x" climbs out
  // and back into the current folder.
  const Case cases[] = {
      {u"x", here_ + sep + u"x"},
      {Sys(u"x/./y/../z"), here_ + Sys(u"/x/z")},
      {Sys(u"x//y///z"), here_ + Sys(u"/x/y/z")},
      {u".", here_},
      {u"..", parent},
      {Sys(u"x/.."), here_},
      {Sys(u"../../a/b/x"), here_ + sep + u"x"},
      {Sys(u"/"), root},
      {Sys(u"/x/../.."), root},
      {Sys(u"/x//y"), root + Sys(u"x/y")},
      {u"", u""},  // nothing names no folder, not the current one
  };
  for (const auto& c : cases) EXPECT_EQ(kp::FullPath(c.in), c.expected) << kp::ToUtf8(c.in);
}

TEST_F(Contract, FindDataOfFilesAndFolders) {
  kxtest::WriteFile(Here("file.txt"), "12345");
  t_.File("a/b/folder/inner.txt", std::string(10000, 'x'));  // a folder's own size stays 0
  kxtest::WriteFile(Here("readonly.txt"), "");
  // Clearing every write bit is what makes the file read-only, so ReadOnly is expected with
  // Archive.
  fs::permissions(Here("readonly.txt"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  struct Case {
    const char* name;
    uint32_t attributes;  // of ReadOnly, Hidden, System, Directory, Archive
    uint64_t size;
    int64_t mtime;
  };
  const Case cases[] = {
      {"file.txt", kp::kAttrArchive, 5, 1700000000},
      {"folder", kp::kAttrDirectory, 0, 1600000000},
      {"readonly.txt", kp::kAttrArchive | kp::kAttrReadOnly, 0, 1500000000},
  };
  // Only these five attributes are compared, so other bits a system may set do not fail the case.
  const uint32_t mask = kp::kAttrReadOnly | kp::kAttrHidden | kp::kAttrSystem | kp::kAttrDirectory | kp::kAttrArchive;
  // All times are set in a loop of their own, before any lookup, since inner.txt already exists
  // and cannot change the folder's write time afterwards.
  for (const auto& c : cases) kxtest::SetTimes(Here(c.name), c.mtime, c.mtime + 5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string path = W(Here(c.name));
    kp::TFindData d;
    ASSERT_FALSE(kp::FindEntry(path, d));
    EXPECT_EQ(d.Name, W(c.name));
    EXPECT_EQ(d.Attributes & mask, c.attributes);
    EXPECT_EQ(d.Size(), c.size);
    EXPECT_EQ(d.LastWriteTime, FileTime(c.mtime));
    EXPECT_EQ(d.LastAccessTime, FileTime(c.mtime + 5));
    // GetAttributes must agree with FindEntry in every bit, not just the masked ones.
    EXPECT_EQ(kp::GetAttributes(path), d.Attributes);
    const bool folder = c.attributes & kp::kAttrDirectory;
    EXPECT_EQ(kp::DirectoryExists(path), folder);
    EXPECT_EQ(kp::FileExists(path), !folder);
  }
  kp::TFindData d;
  // A missing entry gives no_such_file_or_directory, kInvalidAttributes, and false from both
  // existence checks.
  EXPECT_EQ(kp::FindEntry(W(Here("missing")), d), std::errc::no_such_file_or_directory);
  EXPECT_EQ(kp::GetAttributes(W(Here("missing"))), kp::kInvalidAttributes);
  EXPECT_FALSE(kp::DirectoryExists(W(Here("missing"))));
  EXPECT_FALSE(kp::FileExists(W(Here("missing"))));
}

// A folder of more entries than one read of the system gives: each entry comes once, with
// the find data that FindEntry gives for its path. The short names are left out on request
// only (they exist on Windows; long names with blanks have one there).
TEST_F(Contract, DirectorySearchGivesEachEntryOnceWithItsFindData) {
  std::set<std::string> made{"sub folder"};
  t_.Dir("a/b/sub folder");
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "a file with a longish name " + std::to_string(10000 + i) + ".text";
    // Sizes cycle through 0 to 6 bytes, so a size taken from the wrong entry shows.
    kxtest::WriteFile(Here(name), std::string(size_t(i % 7), 'x'));
    made.insert(name);
  }
  for (bool shortNames : {true, false}) {
    SCOPED_TRACE(shortNames ? "with short names" : "without short names");
    kp::DirectorySearch s;
    // The choice is made before Open, and each of the two runs opens a search of its own.
    s.SetShortNames(shortNames);
    ASSERT_FALSE(s.Open(here_));
    std::set<std::string> seen;
    bool shortNameSeen = false;
    while (s.Next()) {
      const std::string name = kp::ToUtf8(s.Name());
      ASSERT_TRUE(seen.insert(name).second) << name << " twice";
      kp::TFindData expected;
      // Each entry is checked against a separate lookup of its full path, field by field.
      ASSERT_FALSE(kp::FindEntry(here_ + kSep + s.Name(), expected)) << name;
      const kp::TFindData& d = s.Data();
      EXPECT_EQ(d.Name, expected.Name);
      EXPECT_EQ(d.Attributes, expected.Attributes) << name;
      EXPECT_EQ(d.Size(), expected.Size()) << name;
      EXPECT_EQ(d.CreationTime, expected.CreationTime) << name;
      EXPECT_EQ(d.LastWriteTime, expected.LastWriteTime) << name;
      EXPECT_EQ(d.LastAccessTime, expected.LastAccessTime) << name;
      EXPECT_EQ(d.ShortName, shortNames ? expected.ShortName : u"") << name;
      EXPECT_EQ(s.IsDirectory(), name == "sub folder");
      shortNameSeen |= !d.ShortName.empty();
    }
    // Next ending must mean the folder is exhausted, not that a read failed.
    EXPECT_FALSE(s.Error());
    EXPECT_EQ(seen, made);
    kp::TFindData one;
    ASSERT_FALSE(kp::FindEntry(W(Here("sub folder")), one));
    // Short names are expected only when asked for and only where the system gives "sub folder"
    // one.
    EXPECT_EQ(shortNameSeen, shortNames && !one.ShortName.empty());
  }
}

// The old file stays as it was until Commit; nothing else is left in the folder either way.
TEST_F(Contract, OutputFileCommitReplacesAndAbandonKeeps) {
  // Destroy ends the scope with neither Commit nor Abandon, leaving the destructor to decide.
  enum class End { Commit, Abandon, Destroy };
  struct Case {
    const char* what;
    bool existed;
    End end;
    std::optional<std::string> after;  // nullopt: no file
  };
  const Case cases[] = {
      {"commit replaces", true, End::Commit, "new text"},
      {"abandon keeps", true, End::Abandon, "old text, longer than the new"},
      {"destruction keeps", true, End::Destroy, "old text, longer than the new"},
      {"commit creates", false, End::Commit, "new text"},
      {"abandon creates nothing", false, End::Abandon, std::nullopt},
      {"destruction creates nothing", false, End::Destroy, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh folder, so leftovers of one case cannot satisfy or fail another.
    kxtest::TempDir dir;
    const std::string file = dir / "out.txt";
    // The old text is longer than the new, so a file overwritten in place without being cut short
    // would not read back as "new text".
    if (c.existed) kxtest::WriteFile(file, "old text, longer than the new");
    {
      kp::OutputFile out;
      ASSERT_FALSE(out.Open(W(file)));
      ASSERT_FALSE(out.Write("new text"));
      if (c.end == End::Commit) {
        EXPECT_FALSE(out.Commit());
      } else {
        if (c.end == End::Abandon) out.Abandon();
        // The old file is whole while the new text waits.
        if (c.existed) {
          EXPECT_EQ(kxtest::ReadFile(file), "old text, longer than the new");
        }
      }
    }
    if (c.after) {
      EXPECT_EQ(kxtest::ReadFile(file), *c.after);
      // Only out.txt may remain, so no temporary file is left beside it.
      EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"out.txt"});
    } else {
      EXPECT_TRUE(Entries(dir.path()).empty());
    }
  }
}

// Local time is UTC here. PrepareLocalTime reads the zone once per process (tzset in a
// call_once), maybe before this test: tzset again after setting TZ, and once more after
// restoring it.
class UtcZone {
 public:
  UtcZone() {
    if (const char* tz = std::getenv("TZ")) old_ = tz;
    kxtest::SetEnv("TZ", "UTC");
    // tzset makes the C library read TZ again now, not at some later call.
    tzset();
  }
  ~UtcZone() {
    kxtest::SetEnv("TZ", old_);
    tzset();
  }

 private:
  // Stays empty when TZ was unset; the destructor passes that on to SetEnv.
  std::optional<std::string> old_;
};

TEST(ContractDosTime, RangeAndEvenSeconds) {
  UtcZone utc;
  kp::PrepareLocalTime();
  const int64_t first = 315532800;    // 1980-01-01 00:00:00
  const int64_t last = 4354819198;    // 2107-12-31 23:59:58
  struct Case {
    const char* what;
    uint64_t fileTime;
    std::optional<kp::DosDateTime> expected;
  };
  // DOS times hold only even seconds from 1980 through 2107: 1700000001 is 2023-11-14 22:13:21 UTC
  // and comes back as 22:13:20, and last + 1 (23:59:59) as 23:59:58.
  const Case cases[] = {
      {"first second", FileTime(first), kp::DosDateTime{1980, 1, 1, 0, 0, 0}},
      {"fraction of the first second", FileTime(first, 9999999), kp::DosDateTime{1980, 1, 1, 0, 0, 0}},
      {"odd second rounds down", FileTime(first + 1), kp::DosDateTime{1980, 1, 1, 0, 0, 0}},
      {"one second before", FileTime(first - 1), std::nullopt},
      {"an ordinary time", FileTime(1700000001), kp::DosDateTime{2023, 11, 14, 22, 13, 20}},
      {"last even second", FileTime(last), kp::DosDateTime{2107, 12, 31, 23, 59, 58}},
      {"last second", FileTime(last + 1), kp::DosDateTime{2107, 12, 31, 23, 59, 58}},
      {"one second after", FileTime(last + 2), std::nullopt},
      {"unknown time", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kp::DosDateTime got{};
    // The return value says whether the time fits; got is only read when it does.
    ASSERT_EQ(kp::FileTimeToLocalDos(c.fileTime, got), c.expected.has_value());
    if (!c.expected) continue;
    const auto& e = *c.expected;
    // Compared as vectors, so a failure prints all six fields at once.
    EXPECT_EQ(std::vector<int>({got.Year, got.Month, got.Day, got.Hour, got.Minute, got.Second}),
              std::vector<int>({e.Year, e.Month, e.Day, e.Hour, e.Minute, e.Second}));
  }
}

TEST_F(Contract, MissingEntriesAreNoSuchFile) {
  // inMissing lies in a folder that does not exist, so a call that fails for the missing folder
  // must report the same code.
  const std::string file = Here("file.txt"), missing = Here("missing"), inMissing = Here("missing/x");
  kxtest::WriteFile(file, "kept");
  const std::vector<Call> calls = {
      {"InputFile::Open", [&] { return OpenInput(missing); }},
      {"ReadWholeFile", [&] { return ReadWhole(missing); }},
      {"Folder::Open", [&] { return OpenFolder(missing); }},
      {"DirectorySearch::Open", [&] { return OpenSearch(missing); }},
      {"QueryStamp", [&] { return Stamp(missing); }},
      {"OutputFile::Open in a missing folder", [&] { return OpenOutput(inMissing); }},
      {"CopyFile from", [&] { return kp::CopyFile(W(missing), W(Here("copy")), false); }},
      {"CopyFile onto an existing file", [&] { return kp::CopyFile(W(missing), W(file), false); }},
      {"CopyFile into a missing folder", [&] { return kp::CopyFile(W(file), W(inMissing), false); }},
      {"MoveFile from", [&] { return kp::MoveFile(W(missing), W(Here("moved"))); }},
      {"MoveFile into a missing folder", [&] { return kp::MoveFile(W(file), W(inMissing)); }},
      {"RemoveFile", [&] { return kp::RemoveFile(W(missing)); }},
      {"CreateDirectory in a missing folder", [&] { return kp::CreateDirectory(W(inMissing)); }},
      {"RemoveDirectory", [&] { return kp::RemoveDirectory(W(missing)); }},
      {"SetCurrentDirectory", [&] { return kp::SetCurrentDirectory(W(missing)); }},
      {"StartProgram", [&] { return kp::StartProgram(W(missing), {}); }},
      {"StartProgram in a missing folder", [&] { return kp::StartProgram(W(KANDOREX_BIN), {}, W(missing)); }},
  };
  // Mismatches lists one line for each call that gave another code, so an empty string means every
  // call agreed.
  EXPECT_EQ(Mismatches(calls, errc::no_such_file_or_directory), "");
  // A failed SetCurrentDirectory must leave the current folder where it was.
  EXPECT_EQ(kp::CurrentDirectory(), here_);
  // No copy, moved file or folder may remain from the failed calls.
  EXPECT_EQ(Entries(Here("")), std::set<std::string>{"file.txt"});
  EXPECT_EQ(kxtest::ReadFile(file), "kept");
}

}  // namespace
