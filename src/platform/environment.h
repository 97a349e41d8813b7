// The process environment and known folders.
#pragma once

#include <optional>
#include <string>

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
};

// Where `folder` is on this system; empty when the system has none (a user directory that
// is not configured, no home folder).
std::u16string KnownFolderPath(KnownFolder folder);

std::u16string ExecutablePath();

}  // namespace kx::platform
