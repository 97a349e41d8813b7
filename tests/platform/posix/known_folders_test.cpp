// Linux only: the XDG mapping of the known folders (Windows asks the shell).
// Known folders from the XDG base directories, user-dirs.dirs and TMPDIR.
#include <gtest/gtest.h>

#include <string>

#include "platform/environment.h"
#include "platform/utf8.h"
#include "test_support.h"

namespace {

using kx::platform::KnownFolder;

class KnownFolders : public kxtest::ScratchFolderTest {
 protected:
  void SetUp() override {
    home_ = t_.Dir("home");
    env_.Set("HOME", home_);
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"}) env_.Set(v, {});
  }
  static std::string Path(KnownFolder f) { return kx::platform::ToUtf8(kx::platform::KnownFolderPath(f)); }

  kxtest::EnvGuard env_;
  std::string home_;
};

TEST_F(KnownFolders, DefaultsBelowHome) {
  const std::pair<KnownFolder, std::string> cases[] = {
      {KnownFolder::Config, home_ + "/.config"},
      {KnownFolder::LocalData, home_ + "/.local/share"},
      {KnownFolder::Cache, home_ + "/.cache"},
      {KnownFolder::Fonts, home_ + "/.local/share/fonts"},
      {KnownFolder::Programs, home_ + "/.local/share/applications"},
      {KnownFolder::Startup, home_ + "/.config/autostart"},
      {KnownFolder::Home, home_},
      {KnownFolder::Temp, "/tmp"},
      {KnownFolder::CommonPrograms, "/usr/share/applications"},
      {KnownFolder::CommonStartup, "/etc/xdg/autostart"},
      {KnownFolder::Desktop, ""},  // no user-dirs.dirs
      {KnownFolder::Documents, ""},
  };
  for (const auto& [folder, expected] : cases) EXPECT_EQ(Path(folder), expected) << int(folder);
  // A home folder written with a trailing separator gets no second one.
  env_.Set("HOME", home_ + "/");
  EXPECT_EQ(Path(KnownFolder::Cache), home_ + "/.cache");
  env_.Set("HOME", {});
  EXPECT_EQ(Path(KnownFolder::Config), "");
  EXPECT_EQ(Path(KnownFolder::Home), "");
}

TEST_F(KnownFolders, BaseVariablesCountOnlyWhenAbsolute) {
  env_.Set("XDG_CONFIG_HOME", "/cfg");
  env_.Set("XDG_DATA_HOME", "relative/data");
  env_.Set("XDG_CACHE_HOME", "");
  EXPECT_EQ(Path(KnownFolder::Config), "/cfg");
  EXPECT_EQ(Path(KnownFolder::Startup), "/cfg/autostart");
  EXPECT_EQ(Path(KnownFolder::LocalData), home_ + "/.local/share");
  EXPECT_EQ(Path(KnownFolder::Fonts), home_ + "/.local/share/fonts");
  EXPECT_EQ(Path(KnownFolder::Cache), home_ + "/.cache");
  env_.Set("HOME", {});
  EXPECT_EQ(Path(KnownFolder::Config), "/cfg");  // needs no home folder
}

TEST_F(KnownFolders, UserDirectoriesFromTheConfigFolder) {
  const std::string dirs =
      "# XDG_MUSIC_DIR=\"$HOME/commented\"\n"
      "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
      "XDG_DOCUMENTS_DIR=\"/data/Dokumente\"\n"
      "XDG_PICTURES_DIR=$HOME/Bilder\n"
      "XDG_VIDEOS_DIR=\"$HOME\"\n"
      "XDG_DESKTOP_DIR=\"$HOME/second\"\n"
      "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"";  // no line end at the end of the file
  t_.File("home/.config/user-dirs.dirs", dirs);
  const std::pair<KnownFolder, std::string> cases[] = {
      {KnownFolder::Desktop, home_ + "/Schreibtisch"},  // the first line of a key counts
      {KnownFolder::Documents, "/data/Dokumente"},
      {KnownFolder::Pictures, home_ + "/Bilder"},
      {KnownFolder::Videos, home_},
      {KnownFolder::Templates, home_ + "/Vorlagen"},
      {KnownFolder::Music, ""},
  };
  for (const auto& [folder, expected] : cases) EXPECT_EQ(Path(folder), expected) << int(folder);

  // The file is the one of the config folder in force; a relative variable is ignored.
  t_.File("cfg/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Arbeitsfläche\"\n");
  env_.Set("XDG_CONFIG_HOME", t_ / "cfg");
  EXPECT_EQ(Path(KnownFolder::Desktop), home_ + "/Arbeitsfläche");
  EXPECT_EQ(Path(KnownFolder::Templates), "");
  env_.Set("XDG_CONFIG_HOME", "cfg");
  EXPECT_EQ(Path(KnownFolder::Desktop), home_ + "/Schreibtisch");
}

TEST_F(KnownFolders, TempWithoutTrailingSeparator) {
  const std::pair<std::string, std::string> cases[] = {
      {"/var/tmp//", "/var/tmp"},
      {"/", "/"},
      {"", "/tmp"},
  };
  for (const auto& [tmpdir, expected] : cases) {
    env_.Set("TMPDIR", tmpdir);
    EXPECT_EQ(Path(KnownFolder::Temp), expected) << tmpdir;
  }
}

}  // namespace
