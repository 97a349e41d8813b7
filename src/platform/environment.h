// The process environment and known folders.
#pragma once

#include <optional>
#include <string>
#include <vector>
#include <string_view>

namespace kx::platform {

std::optional<std::u16string> GetEnv(const char* name);

// Folders the system sets aside for a purpose.
enum class KnownFolder {
  Config,     // the user's settings
  LocalData,  // the user's data kept on this machine
  Cache,
  Fonts,      // the user's own fonts
  Programs,   // the user's program entries (start menu)
  Startup,    // what starts with the user's session
  Desktop,
  Documents,
  Music,
  Pictures,
  Videos,
  Templates,
  Home,
  Temp,            // without trailing separator
  CommonPrograms,  // the program entries of all users
  CommonStartup,   // what starts with every user's session
  Windows,         // the system's own folder (Windows only)
  System,          // the folder of the system's libraries (Windows only)
};

// Where `folder` is on this system; empty when the system has none (a user directory that
// is not configured, no home folder).
std::u16string KnownFolderPath(KnownFolder folder);

// A string value of the system's settings store (the registry on Windows), read as stored
// (nothing expanded): `name` under `key` in the user's or the machine's part. Empty when it is
// missing or holds no text, and on systems without such a store.
enum class SettingsRoot { User, Machine };
// Whether the system has such a store at all.
bool HasSettingsStore();
std::u16string ReadSettingsString(SettingsRoot root, std::u16string_view key, std::u16string_view name);

std::u16string ExecutablePath();

// The program's arguments (without its name) as UTF-8: as given on Linux; on Windows from the
// wide command line, so that no character outside the ANSI code page is lost.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace kx::platform
