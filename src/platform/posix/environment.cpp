// The process environment and known folders on Linux.
#include <unistd.h>

#include <cstdlib>

#include "platform/environment.h"
#include "platform/input_file.h"
#include "platform/utf8.h"

namespace kx::platform {

std::optional<std::u16string> GetEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return Widen(v);
}

std::u16string HomeDirectory() {
  auto h = GetEnv("HOME");
  return h ? *h : std::u16string();
}

std::u16string XdgUserDir(const char* key) {
  // ~/.config/user-dirs.dirs holds lines such as XDG_DESKTOP_DIR="$HOME/Desktop".
  std::u16string home = HomeDirectory();
  auto cfg = GetEnv("XDG_CONFIG_HOME");
  std::u16string file = ((cfg && !cfg->empty()) ? *cfg : home + u"/.config") + u"/user-dirs.dirs";
  std::string text;
  if (ReadWholeFile(file, text)) return {};
  std::string want = std::string("XDG_") + key + "_DIR=";
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::string line = text.substr(pos, eol - pos);
    pos = eol + 1;
    if (line.rfind(want, 0) != 0) continue;
    std::string v = line.substr(want.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    std::u16string w = Widen(v);
    if (w.rfind(u"$HOME", 0) == 0) w = home + w.substr(5);
    return w;
  }
  return {};
}

std::u16string ExecutablePath() {
  std::string buf(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  buf.resize(size_t(n));
  return Widen(buf);
}

}  // namespace kx::platform
