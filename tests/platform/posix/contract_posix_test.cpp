// Contract cases that rest on what only Linux has: mode bits and an unprivileged user, names
// that are bytes, dot names, symbolic links and FIFOs.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/contract_support.h"
#include "platform/process.h"
#include "posix/test_support_posix.h"

namespace {

namespace fs = std::filesystem;
namespace kp = kx::platform;
using namespace kxcontract;
using std::errc;

// Linux cases: permissions are mode bits checked against the user, and root passes them
// all, so the calls run as an unprivileged user.
TEST_F(Contract, RefusedAccessIsPermissionDenied) {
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

// A read that fails ends the listing as its end does; the search tells the two apart. (A
// folder removed while it is open can no longer be read on Linux.)
TEST_F(Contract, DirectorySearchKeepsTheReasonOfAReadError) {
  t_.File("a/b/full/f.txt", "x");
  const std::string gone = t_.Dir("a/b/gone");
  kp::DirectorySearch s;
  ASSERT_FALSE(s.Open(W(Here("full"))));
  int seen = 0;
  while (s.Next()) ++seen;
  EXPECT_EQ(seen, 1);
  EXPECT_FALSE(s.Error());
  ASSERT_FALSE(s.Open(W(gone)));
  ASSERT_TRUE(fs::remove(gone));
  EXPECT_FALSE(s.Next());
  EXPECT_EQ(s.Error(), errc::no_such_file_or_directory);
  s.Close();
  EXPECT_FALSE(s.Error());
}

}  // namespace
