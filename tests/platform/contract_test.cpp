// What every implementation of the platform layer owes its callers, written through the
// platform headers and the test helpers only, so that another system's build runs the same
// cases. Cases that rest on what only Linux has sit in tests of their own, guarded by
// LINUX_ONLY with the reason.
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
#include "test_support.h"

namespace kxtest {

// True where the system has what a Linux-only case tests.
constexpr bool LinuxOnly() {
#ifdef __linux__
  return true;
#else
  return false;
#endif
}

}  // namespace kxtest

#define LINUX_ONLY(reason) \
  if (!kxtest::LinuxOnly()) GTEST_SKIP() << "Linux only: " << (reason)

namespace {

namespace fs = std::filesystem;
namespace kp = kx::platform;
using std::errc;

std::u16string W(const std::string& s) { return kp::Widen(s); }

const char16_t kSep = kp::NativePathStyle().separator;

// A path written with '/' in the system's separators.
std::u16string Sys(std::u16string p) {
  for (auto& c : p)
    if (c == u'/') c = kSep;
  return p;
}

// 100 ns units since 1601 of a time given in seconds since 1970 (UTC).
uint64_t FileTime(int64_t unixSeconds, uint64_t extra100ns = 0) {
  return uint64_t(unixSeconds + 11644473600ll) * 10000000ull + extra100ns;
}

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Runs in a folder of its own (<temp>/a/b) and returns to the previous current folder.
class Contract : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = kp::CurrentDirectory();
    ASSERT_FALSE(kp::SetCurrentDirectory(W(t_.Dir("a/b"))));
    here_ = kp::CurrentDirectory();
  }
  void TearDown() override { EXPECT_FALSE(kp::SetCurrentDirectory(old_)); }
  std::string Here(const std::string& rel) const { return t_ / ("a/b/" + rel); }

  kxtest::TempDir t_;
  std::u16string old_, here_;
};

TEST_F(Contract, FullPathResolvesTextually) {
  const std::u16string parent = here_.substr(0, here_.find_last_of(kSep));
  const std::u16string root = here_.substr(0, here_.find(kSep) + 1);
  const std::u16string sep(1, kSep);
  struct Case {
    std::u16string in, expected;
  };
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
  for (const auto& c : cases) EXPECT_EQ(kp::FullPath(c.in), c.expected) << kp::Narrow(c.in);
}

TEST_F(Contract, FindDataOfFilesAndFolders) {
  kxtest::WriteFile(Here("file.txt"), "12345");
  t_.File("a/b/folder/inner.txt", std::string(10000, 'x'));  // a folder's own size stays 0
  kxtest::WriteFile(Here("readonly.txt"), "");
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
  const uint32_t mask = kp::kAttrReadOnly | kp::kAttrHidden | kp::kAttrSystem | kp::kAttrDirectory | kp::kAttrArchive;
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
    EXPECT_EQ(kp::GetAttributes(path), d.Attributes);
    const bool folder = c.attributes & kp::kAttrDirectory;
    EXPECT_EQ(kp::DirectoryExists(path), folder);
    EXPECT_EQ(kp::FileExists(path), !folder);
  }
  kp::TFindData d;
  EXPECT_EQ(kp::FindEntry(W(Here("missing")), d), std::errc::no_such_file_or_directory);
  EXPECT_EQ(kp::GetAttributes(W(Here("missing"))), kp::kInvalidAttributes);
  EXPECT_FALSE(kp::DirectoryExists(W(Here("missing"))));
  EXPECT_FALSE(kp::FileExists(W(Here("missing"))));
}

// The old file stays as it was until Commit; nothing else is left in the folder either way.
TEST_F(Contract, OutputFileCommitReplacesAndAbandonKeeps) {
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
    kxtest::TempDir dir;
    const std::string file = dir / "out.txt";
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
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~UtcZone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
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
    ASSERT_EQ(kp::FileTimeToLocalDos(c.fileTime, got), c.expected.has_value());
    if (!c.expected) continue;
    const auto& e = *c.expected;
    EXPECT_EQ(std::vector<int>({got.Year, got.Month, got.Day, got.Hour, got.Minute, got.Second}),
              std::vector<int>({e.Year, e.Month, e.Day, e.Hour, e.Minute, e.Second}));
  }
}

// Calls of the platform layer, each returning its error code.
struct Call {
  const char* what;
  std::function<std::error_code()> run;
};

std::error_code OpenInput(const std::string& p) {
  kp::InputFile f;
  return f.Open(W(p));
}
std::error_code ReadWhole(const std::string& p) {
  std::string text;
  return kp::ReadWholeFile(W(p), text);
}
std::error_code OpenFolder(const std::string& p) {
  kp::Folder f;
  return f.Open(W(p));
}
std::error_code OpenSearch(const std::string& p) {
  kp::DirectorySearch s;
  return s.Open(W(p));
}
std::error_code Stamp(const std::string& p) {
  const std::u16string path = W(p);
  kp::FileStamp stamp;
  return kp::QueryStamp(kp::EntryLocation{nullptr, {}, path}, stamp);
}
std::error_code OpenOutput(const std::string& p) {
  kp::OutputFile f;
  return f.Open(W(p));
}

// Runs each call, returning one line for each whose error differs from `expected`.
std::string Mismatches(const std::vector<Call>& calls, errc expected) {
  std::string out;
  for (const auto& c : calls) {
    std::error_code ec = c.run();
    if (ec != expected) out += std::string(c.what) + ": " + (ec ? ec.message() : "success") + "\n";
  }
  return out;
}

TEST_F(Contract, MissingEntriesAreNoSuchFile) {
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
  EXPECT_EQ(Mismatches(calls, errc::no_such_file_or_directory), "");
  EXPECT_EQ(kp::CurrentDirectory(), here_);
  EXPECT_EQ(Entries(Here("")), std::set<std::string>{"file.txt"});
  EXPECT_EQ(kxtest::ReadFile(file), "kept");
}

// Linux cases: permissions are mode bits checked against the user, and root passes them
// all, so the calls run as an unprivileged user.
TEST_F(Contract, RefusedAccessIsPermissionDenied) {
  LINUX_ONLY("mode bits and an unprivileged user");
  const std::string locked = Here("locked"), secret = Here("secret.txt"), target = Here("target.txt");
  t_.File("a/b/locked/f.txt", "in locked");
  t_.Dir("a/b/locked/sub");
  kxtest::WriteFile(secret, "secret");
  kxtest::WriteFile(target, "keep");
  fs::permissions(locked, fs::perms::none);
  fs::permissions(secret, fs::perms::none);
  fs::permissions(target, fs::perms::all);
  fs::permissions(Here(""), fs::perms::all);  // refusals come from `locked` and `secret` alone
  const std::vector<Call> calls = {
      {"InputFile::Open", [&] { return OpenInput(secret); }},
      {"ReadWholeFile", [&] { return ReadWhole(locked + "/f.txt"); }},
      {"Folder::Open", [&] { return OpenFolder(locked + "/sub"); }},
      {"DirectorySearch::Open", [&] { return OpenSearch(locked); }},
      {"QueryStamp", [&] { return Stamp(locked + "/f.txt"); }},
      {"OutputFile::Open", [&] { return OpenOutput(locked + "/new.txt"); }},
      {"CopyFile from", [&] { return kp::CopyFile(W(secret), W(target), false); }},
      {"CopyFile to", [&] { return kp::CopyFile(W(target), W(locked + "/new.txt"), false); }},
      {"MoveFile", [&] { return kp::MoveFile(W(locked + "/f.txt"), W(Here("moved.txt"))); }},
      {"RemoveFile", [&] { return kp::RemoveFile(W(locked + "/f.txt")); }},
      {"CreateDirectory", [&] { return kp::CreateDirectory(W(locked + "/new")); }},
      {"RemoveDirectory", [&] { return kp::RemoveDirectory(W(locked + "/sub")); }},
      {"SetCurrentDirectory", [&] { return kp::SetCurrentDirectory(W(locked)); }},
      {"StartProgram", [&] { return kp::StartProgram(W(secret), {}); }},
  };
  EXPECT_EQ(kxtest::RunUnprivileged([&] { return Mismatches(calls, errc::permission_denied); }), "");
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(kxtest::ReadFile(target), "keep");  // the refused copy never touched it
  EXPECT_EQ(kxtest::ReadFile(locked + "/f.txt"), "in locked");
  EXPECT_TRUE(fs::is_directory(locked + "/sub"));
  EXPECT_EQ(Entries(Here("")), (std::set<std::string>{"locked", "secret.txt", "target.txt"}));
}

// Linux cases: names are bytes there, and bytes that are no UTF-8 travel as U+DC80..U+DCFF.
TEST_F(Contract, NamesThatAreNoUtf8RoundTrip) {
  LINUX_ONLY("file names are bytes, not UTF-16");
  kxtest::WriteFile(Here("bad\xff.txt"), "bytes");
  const std::u16string bad = here_ + u"/bad\xDCFF.txt";
  kp::TFindData d;
  ASSERT_FALSE(kp::FindEntry(bad, d));
  EXPECT_EQ(d.Name, u"bad\xDCFF.txt");
  std::string text;
  EXPECT_FALSE(kp::ReadWholeFile(bad, text));
  EXPECT_EQ(text, "bytes");
  EXPECT_FALSE(kp::CopyFile(bad, here_ + u"/copy\xDCFE", false));
  EXPECT_EQ(kxtest::ReadFile(Here("copy\xfe")), "bytes");
  EXPECT_FALSE(kp::MoveFile(here_ + u"/copy\xDCFE", here_ + u"/moved\xDCFD"));
  EXPECT_EQ(kxtest::ReadFile(Here("moved\xfd")), "bytes");
  EXPECT_FALSE(kp::CreateDirectory(here_ + u"/dir\xDC80"));
  EXPECT_TRUE(fs::is_directory(Here("dir\x80")));
  EXPECT_FALSE(kp::SetCurrentDirectory(here_ + u"/dir\xDC80"));
  EXPECT_EQ(kp::CurrentDirectory(), here_ + u"/dir\xDC80");
  EXPECT_FALSE(kp::SetCurrentDirectory(here_));
  EXPECT_FALSE(kp::RemoveDirectory(here_ + u"/dir\xDC80"));
  EXPECT_FALSE(kp::RemoveFile(bad));
  EXPECT_FALSE(kp::RemoveFile(here_ + u"/moved\xDCFD"));
  EXPECT_TRUE(Entries(Here("")).empty());
}

// Linux cases: hidden means a leading dot there; links and FIFOs are everyday entries that
// a Windows test cannot make without privileges or at all.
TEST_F(Contract, HiddenNamesLinksAndFifos) {
  LINUX_ONLY("dot names, symbolic links and FIFOs");
  kxtest::WriteFile(Here(".hidden"), "h");
  kxtest::WriteFile(Here("file.txt"), "target text");
  t_.Dir("a/b/folder");
  fs::create_symlink("folder", Here("to-folder"));
  fs::create_symlink("file.txt", Here("to-file"));
  fs::create_symlink("nowhere", Here("dangling"));
  ASSERT_EQ(kxtest::Run({"mkfifo", Here("fifo")}).status, 0);
  const uint32_t mask =
      kp::kAttrHidden | kp::kAttrSystem | kp::kAttrDirectory | kp::kAttrReparsePoint | kp::kAttrArchive;
  const std::pair<const char*, uint32_t> attrs[] = {
      {".hidden", kp::kAttrHidden | kp::kAttrArchive},
      {"to-folder", kp::kAttrReparsePoint | kp::kAttrDirectory},
      {"to-file", kp::kAttrReparsePoint},
      {"fifo", kp::kAttrSystem},
  };
  for (const auto& [name, expected] : attrs) EXPECT_EQ(kp::GetAttributes(W(Here(name))) & mask, expected) << name;

  // A FIFO never makes a call wait for a writer or reader, and a refused copy leaves nothing.
  EXPECT_EQ(OpenInput(Here("fifo")), errc::invalid_argument);
  EXPECT_EQ(kp::CopyFile(W(Here("fifo")), W(Here("from-fifo")), false), errc::invalid_argument);
  EXPECT_TRUE(kp::CopyFile(W(Here("file.txt")), W(Here("fifo")), false));
  // Links: copying reads through them; moving and removing take the link itself.
  EXPECT_EQ(OpenInput(Here("dangling")), errc::no_such_file_or_directory);
  EXPECT_FALSE(kp::CopyFile(W(Here("to-file")), W(Here("copy.txt")), false));
  EXPECT_FALSE(fs::is_symlink(Here("copy.txt")));
  EXPECT_EQ(kxtest::ReadFile(Here("copy.txt")), "target text");
  EXPECT_FALSE(kp::MoveFile(W(Here("to-file")), W(Here("moved-link"))));
  EXPECT_TRUE(fs::is_symlink(Here("moved-link")));
  EXPECT_EQ(kp::RemoveDirectory(W(Here("to-folder"))), errc::not_a_directory);
  EXPECT_FALSE(kp::RemoveFile(W(Here("to-folder"))));
  EXPECT_TRUE(fs::is_directory(Here("folder")));
  EXPECT_EQ(kxtest::ReadFile(Here("file.txt")), "target text");
  EXPECT_EQ(Entries(Here("")), (std::set<std::string>{".hidden", "copy.txt", "dangling", "fifo", "file.txt", "folder",
                                                      "moved-link"}));
}

}  // namespace
