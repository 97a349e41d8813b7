#include "app/file_facts.h"

#include <zlib.h>

#include <array>
#include <optional>

#include "platform/platform.h"
#include "text/case_tables.h"

namespace kx {

// ---------------------------------------------------------------- descriptions

namespace {

constexpr size_t kMaxDescription = 1024;

std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  // An odd last byte cannot form a code unit and is dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
    out.push_back(bigEndian ? char16_t(b0 << 8 | b1) : char16_t(b1 << 8 | b0));
  }
  return out;
}

// The text of a description file. A byte-order mark decides; without one, well-formed
// UTF-8 is read as UTF-8 (files written by today's tools) and anything else as DOS code
// page 850. Windows reads such a file in the ANSI code page and afterwards turns the found
// description back into ANSI bytes and reads those as OEM; decoding the bytes as OEM
// right away gives those same characters, so no second step follows here.
std::u16string DecodeDescriptionFile(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return platform::Widen(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return DecodeUtf16(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return DecodeUtf16(bytes.substr(2), true);
  if (platform::IsValidUtf8(bytes)) return platform::Widen(bytes);
  return platform::OemToWide(bytes);
}

// The description in `line` when it names `name` (plain form) or `quoted` (quoted form):
// the prefix equals ignoring case and exactly one blank follows, which is consumed.
std::optional<std::u16string> MatchLine(std::u16string_view line, std::u16string_view name,
                                        std::u16string_view quoted) {
  std::u16string_view key = !line.empty() && line.front() == u'"' ? quoted : name;
  // The cheap blank test first; the locale-aware comparison only for candidates.
  if (line.size() <= key.size() || line[key.size()] != u' ') return std::nullopt;
  if (!SameText(line.substr(0, key.size()), key)) return std::nullopt;
  return std::u16string(line.substr(key.size() + 1, kMaxDescription));
}

}  // namespace

std::u16string ReadDescription(std::u16string_view path) {
  size_t cut = 0;
  for (size_t i = path.size(); i > 0; --i)
    if (platform::IsPathDelimiter(path[i - 1])) {
      cut = i;
      break;
    }
  // A bare name has no folder part; its description file is then looked up in the
  // current folder (not in the root).
  std::u16string dir(path.substr(0, cut));
  std::u16string_view name = path.substr(cut);

  // Names are case-sensitive here: the customary upper-case name first, then lower case.
  std::u16string file = dir + u"DESCRIPT.ION";
  if (!platform::FileExists(file)) {
    file = dir + u"descript.ion";
    if (!platform::FileExists(file)) return {};
  }
  std::string bytes;
  if (!platform::ReadWholeFile(file, bytes)) return {};
  std::u16string text = DecodeDescriptionFile(bytes);

  std::u16string quoted;
  quoted.reserve(name.size() + 2);
  quoted.append(1, u'"').append(name).append(1, u'"');
  std::u16string_view rest = text;
  while (!rest.empty()) {
    size_t end = rest.find_first_of(u"\r\n");
    std::u16string_view line = rest.substr(0, end);
    if (auto d = MatchLine(line, name, quoted)) return *d;
    if (end == std::u16string_view::npos) break;
    // CR LF, LF and CR each end a line.
    size_t next = end + 1;
    if (rest[end] == u'\r' && next < rest.size() && rest[next] == u'\n') ++next;
    rest.remove_prefix(next);
  }
  return {};
}

// ---------------------------------------------------------------- checksum

uint32_t FileCrc32(std::u16string_view path) {
  platform::InputFile f;
  if (!f.Open(std::u16string(path))) return 0;
  std::array<unsigned char, 65536> block;
  uLong crc = crc32(0L, Z_NULL, 0);
  for (;;) {
    long got = f.Read(block.data(), block.size());
    if (got < 0) return 0;
    if (got == 0) break;
    crc = crc32(crc, block.data(), uInt(got));
  }
  return uint32_t(crc);
}

// ---------------------------------------------------------------- folder placeholders

namespace {

// Where a placeholder's folder comes from on this system.
enum class Source {
  None,       // no equivalent: the placeholder disappears
  Config,     // $XDG_CONFIG_HOME or ~/.config, then `arg` below it when given
  Data,       // $XDG_DATA_HOME or ~/.local/share, then `arg` below it when given
  Cache,      // $XDG_CACHE_HOME or ~/.cache
  UserDir,    // the XDG user directory `arg` (user-dirs.dirs); empty when not configured
  Home,       // $HOME
  Temp,       // $TMPDIR or /tmp, without trailing separator
  Fixed,      // the folder `arg` itself
};

struct Placeholder {
  std::u16string_view name;
  Source source;
  const char* arg;
};

// The search order matters: the first entry that occurs anywhere in the text wins, and
// each name includes its closing "%", so "%TEMPLATES%" never reads as "%TEMP%" + "LATES%".
// Beyond the obvious mappings: the fonts, programs and startup folders are the XDG user
// font folder, the application-entry folders and the autostart folders.
constexpr std::array<Placeholder, 64> kPlaceholders = {{
    {u"%ADMINTOOLS%", Source::None, nullptr},
    {u"%APPDATA%", Source::Config, nullptr},
    {u"%CACHE%", Source::Cache, nullptr},
    {u"%CDBURNING%", Source::None, nullptr},
    {u"%COOKIES%", Source::None, nullptr},
    {u"%DESKTOP%", Source::UserDir, "DESKTOP"},
    {u"%FAVORITES%", Source::None, nullptr},
    {u"%FONTS%", Source::Data, "fonts"},
    {u"%HISTORY%", Source::None, nullptr},
    {u"%LOCALAPPDATA%", Source::Data, nullptr},
    {u"%LOCALSETTINGS%", Source::None, nullptr},
    {u"%MYMUSIC%", Source::UserDir, "MUSIC"},
    {u"%MYPICTURES%", Source::UserDir, "PICTURES"},
    {u"%MYVIDEO%", Source::UserDir, "VIDEOS"},
    {u"%NETHOOD%", Source::None, nullptr},
    {u"%PERSONAL%", Source::UserDir, "DOCUMENTS"},
    {u"%PRINTHOOD%", Source::None, nullptr},
    {u"%PROGRAMS%", Source::Data, "applications"},
    {u"%RECENT%", Source::None, nullptr},
    {u"%SENDTO%", Source::None, nullptr},
    {u"%STARTMENU%", Source::None, nullptr},
    {u"%STARTUP%", Source::Config, "autostart"},
    {u"%TEMPLATES%", Source::UserDir, "TEMPLATES"},
    {u"%HOMEDRIVE%", Source::None, nullptr},  // no drives here
    {u"%HOMEPATH%", Source::Home, nullptr},
    {u"%HOMESHARE%", Source::None, nullptr},
    {u"%LOGONSERVER%", Source::None, nullptr},
    {u"%USERDNSDOMAIN%", Source::None, nullptr},
    {u"%COMMONADMINTOOLS%", Source::None, nullptr},
    {u"%COMMONAPPDATA%", Source::None, nullptr},
    {u"%COMMONDESKTOP%", Source::None, nullptr},
    {u"%COMMONDOCUMENTS%", Source::None, nullptr},
    {u"%COMMONFAVORITES%", Source::None, nullptr},
    {u"%COMMONPROGRAMS%", Source::Fixed, "/usr/share/applications"},
    {u"%COMMONSTARTMENU%", Source::None, nullptr},
    {u"%COMMONSTARTUP%", Source::Fixed, "/etc/xdg/autostart"},
    {u"%COMMONTEMPLATES%", Source::None, nullptr},
    {u"%COMMONMUSIC%", Source::None, nullptr},
    {u"%COMMONPICTURES%", Source::None, nullptr},
    {u"%COMMONVIDEO%", Source::None, nullptr},
    {u"%CHANNELFOLDER%", Source::None, nullptr},
    {u"%COMMONFILES%", Source::None, nullptr},
    {u"%COMMONFILES_X86%", Source::None, nullptr},
    {u"%COMMONFILES_X64%", Source::None, nullptr},
    {u"%DEVICEPATH%", Source::None, nullptr},
    {u"%LINKFOLDER%", Source::None, nullptr},
    {u"%MEDIA%", Source::None, nullptr},
    {u"%PFACCESSORIES%", Source::None, nullptr},
    {u"%PROGRAMFILES%", Source::None, nullptr},
    {u"%PROGRAMFILES_X86%", Source::None, nullptr},
    {u"%PROGRAMFILES_X64%", Source::None, nullptr},
    {u"%SMACCESSORIES%", Source::None, nullptr},
    {u"%SMGAMES%", Source::None, nullptr},
    {u"%WALLPAPER%", Source::None, nullptr},
    {u"%BOOTDIR%", Source::None, nullptr},
    {u"%DRIVERCACHE%", Source::None, nullptr},
    {u"%SERVICEPACKSOURCE%", Source::None, nullptr},
    {u"%SOURCEPATH%", Source::None, nullptr},
    {u"%SYSTEMDRIVE%", Source::None, nullptr},  // no drives here
    {u"%WINDIR%", Source::None, nullptr},
    {u"%WINDOWS%", Source::None, nullptr},
    {u"%SYSTEMROOT%", Source::None, nullptr},
    {u"%SYSTEM%", Source::None, nullptr},
    {u"%TEMP%", Source::Temp, nullptr},
}};

// An XDG base directory: the variable when it holds an absolute path (relative values
// are invalid by the XDG rules), else the default below the home folder.
std::u16string XdgBase(const char* variable, std::u16string_view underHome) {
  auto v = platform::GetEnv(variable);
  if (v && !v->empty() && v->front() == u'/') return *v;
  std::u16string home = platform::HomeDirectory();
  if (home.empty()) return {};
  if (home.back() != u'/') home += u'/';
  return home + std::u16string(underHome);
}

std::u16string Below(std::u16string base, const char* sub) {
  if (base.empty() || !sub) return base;
  if (base.back() != u'/') base += u'/';
  return base + platform::Widen(sub);
}

std::u16string FolderOf(const Placeholder& p) {
  switch (p.source) {
    case Source::None: return {};
    case Source::Config: return Below(XdgBase("XDG_CONFIG_HOME", u".config"), p.arg);
    case Source::Data: return Below(XdgBase("XDG_DATA_HOME", u".local/share"), p.arg);
    case Source::Cache: return XdgBase("XDG_CACHE_HOME", u".cache");
    case Source::UserDir: return platform::XdgUserDir(p.arg);
    case Source::Home: return platform::HomeDirectory();
    case Source::Temp: return platform::TempDirectory();
    case Source::Fixed: return platform::Widen(p.arg);
  }
  return {};
}

// A value that holds its own placeholder would be replaced without end; after this many
// replacements the rest of the text stays as it is.
constexpr int kMaxReplacements = 64;

}  // namespace

std::u16string ExpandFolderNames(std::u16string_view text) {
  std::u16string result;
  std::u16string s(text);
  // Folders are asked for only when their placeholder occurs, and once per call.
  std::array<std::optional<std::u16string>, kPlaceholders.size()> values;
  int replacements = 0;
  for (;;) {
    size_t a = s.find(u'%');
    if (a == std::u16string::npos) break;
    bool replaced = false;
    if (replacements < kMaxReplacements) {
      // Per-unit upper-casing keeps positions, so a match in `upper` is one in `s`.
      std::u16string upper = UpperCase(s);
      for (size_t i = 0; i < kPlaceholders.size(); ++i) {
        const Placeholder& p = kPlaceholders[i];
        size_t c = upper.find(p.name);
        if (c == std::u16string::npos) continue;
        if (!values[i]) values[i] = FolderOf(p);
        s.replace(c, p.name.size(), *values[i]);
        ++replacements;
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      result.append(s, 0, a + 1);
      s.erase(0, a + 1);
    }
  }
  return result + s;
}

}  // namespace kx
