// The process environment and known folders on Linux: the XDG base and user directories.
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "platform/environment.h"
#include "platform/input_file.h"
#include "platform/utf8.h"

namespace kx::platform {

std::optional<std::u16string> GetEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return FromUtf8(v);
}

namespace {

std::u16string Home() {
  auto h = GetEnv("HOME");
  return h ? *h : std::u16string();
}

std::u16string Below(std::u16string base, std::u16string_view sub) {
  if (base.empty()) return base;
  if (base.back() != u'/') base += u'/';
  return base.append(sub);
}

// An XDG base directory: the variable when it holds an absolute path (relative values are
// invalid by the XDG rules), else the default below the home folder.
std::u16string XdgBase(const char* variable, std::u16string_view underHome) {
  auto v = GetEnv(variable);
  if (v && !v->empty() && v->front() == u'/') return *v;
  return Below(Home(), underHome);
}

std::u16string ConfigBase() { return XdgBase("XDG_CONFIG_HOME", u".config"); }
std::u16string DataBase() { return XdgBase("XDG_DATA_HOME", u".local/share"); }

// An XDG user directory ("DESKTOP", "MUSIC", ...) from user-dirs.dirs in the config folder,
// whose lines read XDG_DESKTOP_DIR="$HOME/Desktop"; empty when not configured.
std::u16string UserDir(std::string_view key) {
  std::u16string file = Below(ConfigBase(), u"user-dirs.dirs");
  std::string text;
  if (file.empty() || ReadWholeFile(file, text)) return {};
  std::string want = "XDG_" + std::string(key) + "_DIR=";
  for (size_t pos = 0; pos < text.size();) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::string_view line(text.data() + pos, eol - pos);
    pos = eol + 1;
    if (!line.starts_with(want)) continue;
    line.remove_prefix(want.size());
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"') line = line.substr(1, line.size() - 2);
    std::u16string dir = FromUtf8(line);
    if (dir.starts_with(u"$HOME")) dir = Home() + dir.substr(5);
    return dir;
  }
  return {};
}

}  // namespace

std::u16string KnownFolderPath(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::Config: return ConfigBase();
    case KnownFolder::LocalData: return DataBase();
    case KnownFolder::Cache: return XdgBase("XDG_CACHE_HOME", u".cache");
    case KnownFolder::Fonts: return Below(DataBase(), u"fonts");
    case KnownFolder::Programs: return Below(DataBase(), u"applications");  // desktop entries
    case KnownFolder::Startup: return Below(ConfigBase(), u"autostart");
    case KnownFolder::Desktop: return UserDir("DESKTOP");
    case KnownFolder::Documents: return UserDir("DOCUMENTS");
    case KnownFolder::Music: return UserDir("MUSIC");
    case KnownFolder::Pictures: return UserDir("PICTURES");
    case KnownFolder::Videos: return UserDir("VIDEOS");
    case KnownFolder::Templates: return UserDir("TEMPLATES");
    case KnownFolder::Home: return Home();
    case KnownFolder::Temp: {
      auto t = GetEnv("TMPDIR");
      std::u16string d = (t && !t->empty()) ? *t : u"/tmp";
      while (d.size() > 1 && d.back() == u'/') d.pop_back();
      return d;
    }
    case KnownFolder::CommonPrograms: return u"/usr/share/applications";
    case KnownFolder::CommonStartup: return u"/etc/xdg/autostart";
    case KnownFolder::Windows:
    case KnownFolder::System: return {};
  }
  return {};
}

// Settings live in files of each program here; there is no common store to read.
bool HasSettingsStore() { return false; }

std::u16string ReadSettingsString(SettingsRoot, std::u16string_view, std::u16string_view) { return {}; }

std::u16string ExecutablePath() {
  std::string buf(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  buf.resize(size_t(n));
  return FromUtf8(buf);
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace kx::platform
