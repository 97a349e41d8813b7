// Linux only: /proc, /dev/shm, rlimits, sh scripts and an unprivileged user throughout.
// Copying, moving, removing and creating entries, and starting programs, on Linux: the cases
// of each operation side by side, with what must stay untouched when one fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/date_time.h"
#include "platform/file_operations.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/utf8.h"
#include "posix/test_support_posix.h"

namespace {

namespace fs = std::filesystem;
namespace kp = kx::platform;
using std::errc;

// Converts a UTF-8 test path into the UTF-16 form that every platform call here takes.
std::u16string W(const std::string& s) { return kp::FromUtf8(s); }

// Permission bits of the entry, following symbolic links because fs::status is used; compared
// before and after copies and moves.
fs::perms Mode(const std::string& p) { return fs::status(p).permissions(); }

// Bare names of the direct entries of a folder, kept in a set so comparisons ignore order; used to
// show that a failed operation left nothing behind.
std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A folder on another file system than the temporary folder: a scratch folder in /dev/shm
// (tmpfs). Empty path when there is none.
class OtherFsDir {
 public:
  // A scratch folder is made only when both stats succeed and the devices differ; otherwise dir_
  // stays empty and path() yields the empty string, which callers test in order to skip.
  OtherFsDir() {
    struct stat shm, tmp;
    if (stat("/dev/shm", &shm) == 0 && stat(fs::temp_directory_path().c_str(), &tmp) == 0 && shm.st_dev != tmp.st_dev)
      dir_.emplace("/dev/shm");
  }
  // Falls back to none_, an empty member string, so the returned reference stays valid in both
  // cases.
  const std::string& path() const { return dir_ ? dir_->path() : none_; }
  // Joins with "/" even when path() is empty, giving "/rel", so callers must check path() first.
  std::string operator/(const std::string& rel) const { return path() + "/" + rel; }

 private:
  // Held in an optional so that a TempDir is constructed only when a second file system exists.
  std::optional<kxtest::TempDir> dir_;
  std::string none_;
};

// Skips the whole test when there is no second file system; MoveFile::Cases instead skips single
// cases and prints a message.
#define NEED_OTHER_FS(dir) \
  if ((dir).path().empty()) GTEST_SKIP() << "/dev/shm is no file system of its own beside the temporary folder"


// Sets an environment variable for the scope, restoring the old value.
class ScopedEnv {
 public:
  // Records the old value only if the variable was set, so the destructor can tell restoring apart
  // from unsetting.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // The pointer is kept, not the text, so the name passed in must outlive the object, as string
  // literals do.
  const char* name_;
  std::optional<std::string> old_;
};

// Yields "success" for an empty error code, so results from a child process can be compared as
// text, failures and successes alike.
std::string Describe(std::error_code ec) { return ec ? ec.message() : "success"; }

// A started program's output: it writes a temporary file and renames it, so the file is
// complete once it exists.
std::optional<std::string> WaitForFile(const std::string& path) {
  // Polls up to 500 times at 20 ms, about ten seconds, because a started program runs on its own;
  // nullopt means it never finished writing.
  for (int i = 0; i < 500; ++i) {
    if (fs::exists(path)) return kxtest::ReadFile(path);
    kp::SleepMs(20);
  }
  return std::nullopt;
}

TEST(CopyFile, Cases) {
  std::string big;
  // Appends "0,1,2,…" until there are at least 300000 bytes, so the copy spans many reads of
  // content that is not uniform.
  for (int i = 0; big.size() < 300000; ++i) big += std::to_string(i) + ",";
  // Longer than "abc", so an overwrite that did not truncate would leave a tail and fail the
  // content check.
  const std::string old = "old content, longer than the new one";
  struct Case {
    const char* what;
    const char* from;
    const char* to;
    bool failIfExists;
    std::error_code expected;
    std::optional<std::string> after;  // content of `to` afterwards; nullopt: no file there
  };
  // An empty expected code means success; every case starts from the same fresh set of files built
  // below.
  const Case cases[] = {
      {"new file", "big.bin", "new.bin", false, {}, big},
      {"overwrite cuts the longer old content", "small.txt", "old.txt", false, {}, "abc"},
      {"new file despite failIfExists", "small.txt", "new.txt", true, {}, "abc"},
      {"empty file", "empty.txt", "new.txt", false, {}, ""},
      {"failIfExists keeps the target", "small.txt", "old.txt", true, make_error_code(errc::file_exists), old},
      {"missing source", "missing", "old.txt", false, make_error_code(errc::no_such_file_or_directory), old},
      {"folder as source", "folder", "old.txt", false, make_error_code(errc::is_a_directory), old},
      {"target folder missing", "small.txt", "nowhere/new.txt", false,
       make_error_code(errc::no_such_file_or_directory), std::nullopt},
      {"folder as target", "small.txt", "folder", false, make_error_code(errc::is_a_directory), std::nullopt},
      {"onto itself", "small.txt", "small.txt", false, make_error_code(errc::invalid_argument), "abc"},
      {"onto itself by another name", "small.txt", "hardlink.txt", false, make_error_code(errc::invalid_argument),
       "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case, so one case's outcome cannot affect the next.
    kxtest::TempDir t;
    kxtest::WriteFile(t / "big.bin", big);
    kxtest::WriteFile(t / "small.txt", "abc");
    kxtest::WriteFile(t / "empty.txt", "");
    kxtest::WriteFile(t / "old.txt", old);
    t.File("folder/inner.txt", "inner");
    // hardlink.txt is the same file as small.txt, so copying one onto the other must be refused
    // like copying a file onto itself.
    fs::create_hard_link(t / "small.txt", t / "hardlink.txt");
    // Unusual modes and old times, so a successful copy that carried them over can be told from
    // one that used defaults.
    fs::permissions(t / "big.bin", fs::perms(0751));
    fs::permissions(t / "small.txt", fs::perms(0604));
    kxtest::SetTimes(t / "big.bin", 1500000000, 1500000000);
    kxtest::SetTimes(t / "small.txt", 1400000000, 1400000000);
    const std::string from = t / c.from, to = t / c.to;
    // The source content is kept to prove the copy never changed it; folders and missing sources
    // give "".
    const auto sourceBefore = fs::exists(from) && !fs::is_directory(from) ? kxtest::ReadFile(from) : "";

    EXPECT_EQ(kp::CopyFile(W(from), W(to), c.failIfExists), c.expected);

    // In the nullopt cases no regular file may appear at the target; for "folder as target" the
    // folder itself stays there.
    if (c.after) {
      EXPECT_EQ(kxtest::ReadFile(to), *c.after);
    } else {
      EXPECT_FALSE(fs::is_regular_file(to));
    }
    if (fs::is_regular_file(from)) {
      EXPECT_EQ(kxtest::ReadFile(from), sourceBefore);
    }
    // Only on success must the target's modification time and mode match the source's.
    if (!c.expected) {
      EXPECT_EQ(fs::last_write_time(to), fs::last_write_time(from));
      EXPECT_EQ(Mode(to), Mode(from));
    }
    // The folder must survive every case, including those that use it as source or target.
    EXPECT_TRUE(fs::is_directory(t / "folder"));
  }
}

// Pseudo-files say they are empty; their content comes only by reading.
TEST(CopyFile, PseudoFileIsRead) {
  kxtest::TempDir t;
  // /proc files report a size of 0, so a copy that trusted the size would write an empty file; the
  // last check below rules that out.
  ASSERT_FALSE(kp::CopyFile(u"/proc/version", W(t / "version"), false));
  EXPECT_EQ(kxtest::ReadFile(t / "version"), kxtest::ReadFile("/proc/version"));
  EXPECT_FALSE(kxtest::ReadFile(t / "version").empty());
}

TEST(MoveFile, Cases) {
  enum class Kind { File, Folder, None };
  struct Case {
    const char* what;
    Kind source;
    bool otherFs;    // the target on another file system
    Kind existing;   // what is already at the target
    bool sameName;   // the target is the source
    std::error_code expected;
  };
  // Unlike CopyFile, MoveFile never replaces an existing target, and it refuses to take a folder
  // to another file system, failing with cross_device_link.
  const Case cases[] = {
      {"file", Kind::File, false, Kind::None, false, {}},
      {"folder", Kind::Folder, false, Kind::None, false, {}},
      {"never onto a file", Kind::File, false, Kind::File, false, make_error_code(errc::file_exists)},
      {"never onto an empty folder", Kind::Folder, false, Kind::Folder, false, make_error_code(errc::file_exists)},
      {"onto itself", Kind::File, false, Kind::None, true, make_error_code(errc::file_exists)},
      {"missing source", Kind::None, false, Kind::None, false, make_error_code(errc::no_such_file_or_directory)},
      {"file across file systems", Kind::File, true, Kind::None, false, {}},
      {"never onto a file across file systems", Kind::File, true, Kind::File, false,
       make_error_code(errc::file_exists)},
      {"no folder across file systems", Kind::Folder, true, Kind::None, false,
       make_error_code(errc::cross_device_link)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kxtest::TempDir t;
    OtherFsDir other;
    // Skipped per case, so the cases on one file system still run without a separate /dev/shm.
    if (c.otherFs && other.path().empty()) {
      std::cerr << "skipped \"" << c.what << "\": /dev/shm is no file system of its own beside the temporary folder\n";
      continue;
    }
    const std::string from = t / "src";
    // With sameName the target is the source path itself, which must fail with file_exists.
    const std::string to = c.sameName ? from : (c.otherFs ? other / "dst" : t / "dst");
    if (c.source == Kind::File) {
      kxtest::WriteFile(from, "moved content");
      fs::permissions(from, fs::perms(0640));
      // Modification time 1400000000 and access time 1300000000 differ, so the checks below tell
      // which time was kept, also across file systems.
      kxtest::SetTimes(from, 1400000000, 1300000000);
    } else if (c.source == Kind::Folder) {
      t.File("src/child.txt", "child");
    }
    if (c.existing == Kind::File) kxtest::WriteFile(to, "existing");
    if (c.existing == Kind::Folder) fs::create_directory(to);
    // The mode is taken before the move, to be compared wherever the file ends up.
    const auto mode = fs::exists(from) ? Mode(from) : fs::perms::none;

    EXPECT_EQ(kp::MoveFile(W(from), W(to)), c.expected);

    // On failure the content must still be at the source; on success it must be at the target.
    const std::string& holder = c.expected ? from : to;  // where the source's content is now
    if (c.source == Kind::File) {
      struct stat st{};
      ASSERT_EQ(stat(holder.c_str(), &st), 0);
      EXPECT_EQ(st.st_mtime, 1400000000);
      // The stat comes before ReadFile, because reading can update the access time.
      EXPECT_EQ(st.st_atime, 1300000000);  // before reading it below
      EXPECT_EQ(Mode(holder), mode);
      EXPECT_EQ(kxtest::ReadFile(holder), "moved content");
    }
    if (c.source == Kind::Folder) {
      EXPECT_EQ(kxtest::ReadFile(holder + "/child.txt"), "child");
    }
    // After a success the source name is gone; sameName is excluded because there both names are
    // the same path.
    if (!c.expected && !c.sameName) {
      EXPECT_FALSE(fs::exists(from));
    }
    // On failure the target keeps what it held: the existing file's text, the empty folder, or
    // nothing at all.
    if (c.expected && !c.sameName) {
      if (c.existing == Kind::File) {
        EXPECT_EQ(kxtest::ReadFile(to), "existing");
      }
      if (c.existing == Kind::Folder) {
        EXPECT_TRUE(fs::is_empty(to));
      }
      if (c.existing == Kind::None) {
        EXPECT_FALSE(fs::exists(to));
      }
    }
  }
}

// Across file systems a move is a copy and a removal; a failure in either leaves the source
// where it was and no copy behind.
TEST(MoveFile, AcrossFileSystemsLosesNothingOnFailure) {
  kxtest::TempDir t;
  OtherFsDir other;
  NEED_OTHER_FS(other);
  const std::string big(1 << 20, 'b');
  kxtest::WriteFile(t / "big.bin", big);
  // The copy breaks off: the file-size limit lets only the first 64 KiB be written.
  EXPECT_EQ(kxtest::RunInChild([&] {
              struct rlimit limit{65536, 65536};
              signal(SIGXFSZ, SIG_IGN);
              if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
              return Describe(kp::MoveFile(W(t / "big.bin"), W(other / "big.bin"))) + "; " +
                     Describe(kp::CopyFile(W(t / "big.bin"), W(other / "copy.bin"), false));
            }),
            Describe(make_error_code(errc::file_too_large)) + "; " + Describe(make_error_code(errc::file_too_large)));
  // The source is whole, and the other file system holds no partial copy from either call.
  EXPECT_EQ(kxtest::ReadFile(t / "big.bin"), big);
  EXPECT_TRUE(Entries(other.path()).empty());

  // The source cannot be removed from its folder: the copy goes again.
  t.File("ro/f.txt", "stays");
  // With ro at 0555 the copy to the other file system can succeed but removing the source cannot,
  // so MoveFile must delete its own copy; the other folder is opened to all so the unprivileged
  // user may write there.
  fs::permissions(t / "ro", fs::perms(0555));
  fs::permissions(other.path(), fs::perms::all);
  // Run unprivileged, because root passes the mode bits.
  EXPECT_EQ(kxtest::RunUnprivileged([&] { return Describe(kp::MoveFile(W(t / "ro/f.txt"), W(other / "f.txt"))); }),
            Describe(make_error_code(errc::permission_denied)));
  EXPECT_EQ(kxtest::ReadFile(t / "ro/f.txt"), "stays");
  EXPECT_TRUE(Entries(other.path()).empty());
}

TEST(FolderOperations, Cases) {
  struct Case {
    const char* what;
    // Each case runs against a freshly built folder holding file.txt, empty and full/child.txt.
    std::function<std::error_code(const kxtest::TempDir&)> run;
    std::error_code expected;
    const char* present;  // relative paths that must exist afterwards ("" for none)
    const char* absent;
  };
  // The UTF-16 path of a name relative to the case's folder.
  auto in = [](const kxtest::TempDir& t, const char* rel) { return W(t / rel); };
  const Case cases[] = {
      {"remove a file", [&](auto& t) { return kp::RemoveFile(in(t, "file.txt")); }, {}, "", "file.txt"},
      {"remove a folder as file", [&](auto& t) { return kp::RemoveFile(in(t, "empty")); },
       make_error_code(errc::is_a_directory), "empty", ""},
      {"create a folder", [&](auto& t) { return kp::CreateDirectory(in(t, "new")); }, {}, "new", ""},
      {"create an existing folder", [&](auto& t) { return kp::CreateDirectory(in(t, "full")); },
       make_error_code(errc::file_exists), "full/child.txt", ""},
      {"create a folder over a file", [&](auto& t) { return kp::CreateDirectory(in(t, "file.txt")); },
       make_error_code(errc::file_exists), "file.txt", ""},
      {"remove an empty folder", [&](auto& t) { return kp::RemoveDirectory(in(t, "empty")); }, {}, "", "empty"},
      {"remove a full folder", [&](auto& t) { return kp::RemoveDirectory(in(t, "full")); },
       make_error_code(errc::directory_not_empty), "full/child.txt", ""},
      {"remove a file as folder", [&](auto& t) { return kp::RemoveDirectory(in(t, "file.txt")); },
       make_error_code(errc::not_a_directory), "file.txt", ""},
      {"change into a file", [&](auto& t) { return kp::SetCurrentDirectory(in(t, "file.txt")); },
       make_error_code(errc::not_a_directory), "file.txt", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kxtest::TempDir t;
    kxtest::WriteFile(t / "file.txt", "f");
    t.Dir("empty");
    t.File("full/child.txt", "c");
    EXPECT_EQ(c.run(t), c.expected);
    // An empty string for present or absent skips that check; only the first character is tested.
    if (*c.present) {
      EXPECT_TRUE(fs::exists(t / c.present));
    }
    if (*c.absent) {
      EXPECT_FALSE(fs::exists(t / c.absent));
    }
    // No case may destroy full, not even those aimed at it.
    EXPECT_TRUE(fs::is_directory(t / "full"));
  }
}

TEST(FolderOperations, SetCurrentDirectory) {
  kxtest::TempDir t;
  // The current directory is process-wide, so it is saved here and restored at the end to leave
  // the rest of the process unaffected.
  const std::u16string old = kp::CurrentDirectory();
  ASSERT_FALSE(kp::SetCurrentDirectory(W(t.Dir("sub"))));
  EXPECT_EQ(kp::CurrentDirectory(), W(t / "sub"));
  // A relative path is now resolved against the new current directory.
  EXPECT_FALSE(kp::CreateDirectory(u"relative"));  // relative paths now count from there
  EXPECT_TRUE(fs::is_directory(t / "sub/relative"));
  ASSERT_FALSE(kp::SetCurrentDirectory(old));
}

// Paths longer than one system call takes reach every operation.
TEST(FolderOperations, PathsLongerThanTheSystemLimit) {
  kxtest::TempDir t;
  kxtest::WriteFile(t / "src.txt", "deep");
  const std::string part(200, 'd');
  std::string deep = t.path();
  // 200-character parts are added until the path is at least 5000 characters long, past Linux's
  // PATH_MAX of 4096, and CreateDirectory must succeed at every level.
  while (deep.size() < 5000) {
    deep += "/" + part;
    ASSERT_FALSE(kp::CreateDirectory(W(deep))) << deep.size();
  }
  const std::u16string d = W(deep);
  // The file is copied in, moved within and copied out with failIfExists, so long sources and long
  // targets both get exercised.
  EXPECT_FALSE(kp::CopyFile(W(t / "src.txt"), d + u"/copy.txt", true));
  EXPECT_FALSE(kp::MoveFile(d + u"/copy.txt", d + u"/moved.txt"));
  EXPECT_FALSE(kp::CopyFile(d + u"/moved.txt", W(t / "back.txt"), true));
  EXPECT_EQ(kxtest::ReadFile(t / "back.txt"), "deep");
  const std::u16string old = kp::CurrentDirectory();
  ASSERT_FALSE(kp::SetCurrentDirectory(d));
  // The relative name resolves inside the deep folder once it is current.
  EXPECT_TRUE(kp::FileExists(u"moved.txt"));
  ASSERT_FALSE(kp::SetCurrentDirectory(old));
  // The refusal of a non-empty folder must work at this depth too.
  EXPECT_EQ(kp::RemoveDirectory(d), errc::directory_not_empty);
  EXPECT_FALSE(kp::RemoveFile(d + u"/moved.txt"));
  // Removes folders deepest first, cutting the last "/part" each round until only the temporary
  // folder is left.
  for (std::string p = deep; p.size() > t.path().size(); p.resize(p.rfind('/')))
    ASSERT_FALSE(kp::RemoveDirectory(W(p))) << p.size();
  // Only back.txt and src.txt remain, so nothing deep was left behind.
  EXPECT_EQ(Entries(t.path()), (std::set<std::string>{"back.txt", "src.txt"}));
}

// A script that writes its arguments, one "[arg]" a line, into the file $KX_OUT (default
// "out.txt") of its current folder; the file appears complete.
void WriteArgsScript(const kxtest::TempDir& t, const std::string& rel) {
  // Writes to "$out.tmp" and then runs mv, so WaitForFile sees the file only once it is complete.
  const std::string path = t.File(rel,
                    "#!/bin/sh\n"
                    "out=${KX_OUT:-out.txt}\n"
                    "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n");
  // Made executable so it can be started directly through its #! line.
  fs::permissions(path, fs::perms(0755));
}

TEST(StartProgram, FailuresToStart) {
  kxtest::TempDir t;
  kxtest::WriteFile(t / "plain.txt", "not a program");
  // A PATH folder the user may not search would turn "not found" into "permission denied".
  ScopedEnv path("PATH", "/usr/bin:/bin");
  struct Case {
    const char* what;
    std::u16string program;
    std::u16string workDir;
    errc expected;
  };
  const Case cases[] = {
      {"missing path", W(t / "missing"), u"", errc::no_such_file_or_directory},
      {"name not in PATH", u"kx-no-such-program", u"", errc::no_such_file_or_directory},
      {"empty name", u"", u"", errc::no_such_file_or_directory},
      {"missing work folder", u"/usr/bin/touch", W(t / "missing"), errc::no_such_file_or_directory},
      {"not executable", W(t / "plain.txt"), u"", errc::permission_denied},
  };
  // Each call passes the single argument "x"; the check after the loop shows that no failed start
  // left anything in the folder, such as a file x from touch.
  for (const auto& c : cases) EXPECT_EQ(kp::StartProgram(c.program, {u"x"}, c.workDir), c.expected) << c.what;
  EXPECT_EQ(Entries(t.path()), std::set<std::string>{"plain.txt"});
}

TEST(StartProgram, RunsWithArgumentsAsGiven) {
  kxtest::TempDir t;
  // The result is polled with WaitForFile rather than read at once, because the program runs on
  // its own.
  ASSERT_FALSE(kp::StartProgram(u"/usr/bin/touch", {W(t / "by-path")}));
  // touch is found through PATH, and its relative argument lands in the work folder t.
  ASSERT_FALSE(kp::StartProgram(u"touch", {u"by-name"}, W(t.path())));  // PATH; relative to the work folder
  EXPECT_TRUE(WaitForFile(t / "by-path"));
  EXPECT_TRUE(WaitForFile(t / "by-name"));

  // No shell sees the arguments; a relative program counts from here, not from the work
  // folder.
  WriteArgsScript(t, "bin/args.sh");
  t.Dir("work");
  const std::u16string old = kp::CurrentDirectory();
  // With t current, "bin/args.sh" is resolved from t while the script runs in "work", so out.txt
  // appears in work.
  ASSERT_FALSE(kp::SetCurrentDirectory(W(t.path())));
  const std::error_code ec =
      kp::StartProgram(u"bin/args.sh", {u"a b", u"\"q\"", u"$HOME", u";", u"*", u"", u"\xE4\U0001F600"}, u"work");
  // Restored before the assertion, so a failed start does not leave the process in t.
  ASSERT_FALSE(kp::SetCurrentDirectory(old));
  ASSERT_FALSE(ec) << ec.message();
  // The empty argument survives as "[]", and the last one arrives as its UTF-8 encoding.
  EXPECT_EQ(WaitForFile(t / "work/out.txt"), "[a b]\n[\"q\"]\n[$HOME]\n[;]\n[*]\n[]\n[\xC3\xA4\xF0\x9F\x98\x80]\n");
}

// A descriptor of this process opened without O_CLOEXEC does not reach the child.
TEST(StartProgram, ChildGetsNoOtherDescriptors) {
  kxtest::TempDir t;
  // Opened without O_CLOEXEC, so only StartProgram's own handling can keep it from the child;
  // descriptors 0 to 2 are taken, hence at least 3.
  int leak = open((t / "leak-marker").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(leak, 3);
  const std::error_code ec =
      kp::StartProgram(u"/bin/sh", {u"-c", u"ls -l /proc/$$/fd > fds.tmp && mv fds.tmp fds.txt"}, W(t.path()));
  close(leak);
  ASSERT_FALSE(ec);
  const auto fds = WaitForFile(t / "fds.txt");
  ASSERT_TRUE(fds);
  // Descriptor 2 must be listed, which shows the listing worked and the standard descriptors were
  // kept.
  EXPECT_NE(fds->find(" 2 -> "), std::string::npos) << *fds;
  EXPECT_EQ(fds->find("leak-marker"), std::string::npos) << *fds;
}

// The target reaches xdg-open as one argument, whatever it holds; a leading '-' cannot pass
// for an option.
TEST(StartProgram, OpenWithDefaultApplicationCallsXdgOpen) {
  kxtest::TempDir t;
  WriteArgsScript(t, "bin/xdg-open");
  ScopedEnv path("PATH", t / "bin:/usr/bin:/bin");
  const std::pair<std::u16string, std::string> cases[] = {
      {u"my file; rm -rf x", "[my file; rm -rf x]\n"},
      {u"-x", "[./-x]\n"},
      {u"https://example.org/?a=1&b=2", "[https://example.org/?a=1&b=2]\n"},
  };
  int n = 0;
  for (const auto& [target, expected] : cases) {
    // Each case gets its own output file through KX_OUT, so each wait sees only its own call.
    const std::string out = t / ("out" + std::to_string(++n));
    ScopedEnv outEnv("KX_OUT", out);
    EXPECT_FALSE(kp::OpenWithDefaultApplication(target));
    EXPECT_EQ(WaitForFile(out), expected);
  }
  // An empty target is refused with no_such_file_or_directory.
  EXPECT_EQ(kp::OpenWithDefaultApplication(u""), errc::no_such_file_or_directory);
}

}  // namespace
