// Linux only: a FIFO, mode bits with an unprivileged user, and the XDG sources of the folder
// placeholders.
#include "app/file_facts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/utf8.h"
#include "posix/test_support_posix.h"

namespace {

using kx::platform::ToUtf8;
using kx::platform::FromUtf8;

TEST(FileFactsCrc, UnreadableGivesZero) {
  kxtest::TempDir dir;
  EXPECT_EQ(kx::FileCrc32(FromUtf8(dir / "missing")), 0u);
  // A folder gives 0 as well.
  EXPECT_EQ(kx::FileCrc32(FromUtf8(dir.Dir("folder"))), 0u);
  // Nobody writes to this FIFO: reading it would block for ever.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  EXPECT_EQ(kx::FileCrc32(FromUtf8(dir / "fifo")), 0u);
  // A file its reader may not open; checked as an unprivileged user, since root opens anything.
  std::string locked = dir.File("locked", "123456789");
  // Mode 0 takes away every permission.
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  // The unprivileged run hands its result back as text, hence to_string and the expected "0".
  EXPECT_EQ(kxtest::RunUnprivileged([&] { return std::to_string(kx::FileCrc32(FromUtf8(locked))); }), "0");
}

// ---------------------------------------------------------------- folder placeholders

class FileFactsFolders : public kxtest::ScratchFolderTest {
 protected:
  // Sets up home and temp folders inside the scratch folder and a user-dirs.dirs that configures
  // only the desktop and templates. The XDG base variables are set empty, which the expected
  // results treat as unset, so the home defaults apply.
  void SetUp() override {
    home_ = t_.Dir("home");
    tmp_ = t_.Dir("tmp");
    t_.File("home/.config/user-dirs.dirs",
              "# written by xdg-user-dirs-update\n"
              "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
              "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n");
    // HOME and TMPDIR point into the scratch folder, so every expansion yields a known path.
    env_.Set("HOME", home_);
    env_.Set("TMPDIR", tmp_);
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) env_.Set(v, {});
  }
  std::string Expand(const std::string& text) {
    return ToUtf8(kx::ExpandFolderNames(FromUtf8(text)));
  }

  kxtest::EnvGuard env_;
  std::string home_, tmp_;
};

TEST_F(FileFactsFolders, Replacement) {
  const std::pair<std::string, std::string> cases[] = {
      {"%temp%/x", tmp_ + "/x"},
      {"50%", "50%"},
      {"", ""},
      {"%FOO%/%TEMP%", "%FOO%/" + tmp_},
      {"%%Temp%%", "%" + tmp_ + "%"},
      {"a%b%TEMP%;%TEMP%", "a%b" + tmp_ + ";" + tmp_},
      {"%TEMPLATES%", home_ + "/Vorlagen"},
      {"%desktop%/%TEMPLATES%/%temp%", home_ + "/Schreibtisch/" + home_ + "/Vorlagen/" + tmp_},
      {"%MYMUSIC%/a", "/a"},  // not configured: the placeholder disappears
      {"%WINDIR%%SYSTEMDRIVE%x", "x"},
      {"%HOMEPATH%", home_},
      {"%APPDATA%", home_ + "/.config"},
      {"%LOCALAPPDATA%", home_ + "/.local/share"},
      {"%CACHE%", home_ + "/.cache"},
  };
  // The cases show several rules. Names ignore case, unknown names such as %FOO% stay, and a lone
  // % stays. Known but unconfigured names vanish. The scan runs left to right, so "%%Temp%%" keeps
  // its outer percent signs.
  for (const auto& [text, expected] : cases) EXPECT_EQ(Expand(text), expected) << text;
}

TEST_F(FileFactsFolders, XdgBaseVariables) {
  env_.Set("XDG_CONFIG_HOME", "/cfg");
  // A relative XDG_DATA_HOME is not used, and the home default takes its place.
  env_.Set("XDG_DATA_HOME", "relative/ignored");
  EXPECT_EQ(Expand("%APPDATA%|%LOCALAPPDATA%"), "/cfg|" + home_ + "/.local/share");
}

TEST_F(FileFactsFolders, ValuesAreSearchedAgain) {
  // The value of TMPDIR itself holds a placeholder, which is expanded as well.
  env_.Set("TMPDIR", "%HOMEPATH%/t");
  EXPECT_EQ(Expand("%TEMP%/x"), home_ + "/t/x");
}

TEST_F(FileFactsFolders, SelfReferenceIsBounded) {
  // TMPDIR refers to %TEMP% itself. Expansion must stop after a bounded number of rounds, leave
  // the last placeholder as text and stay under 1000 bytes.
  env_.Set("TMPDIR", "/t%TEMP%");
  std::string out = Expand("%TEMP%");
  // rfind with position 0 tests that the output starts with "/t/t/t", so at least three rounds
  // ran.
  EXPECT_EQ(out.rfind("/t/t/t", 0), 0u) << out;
  EXPECT_TRUE(out.ends_with("%TEMP%")) << out;
  EXPECT_LT(out.size(), 1000u);
}

}  // namespace
