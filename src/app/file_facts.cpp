#include "app/file_facts.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/input_file.h"
#include "platform/locale_text.h"
#include "platform/utf8.h"
#include "text/case_tables.h"
#include "text/text_file.h"

namespace kx {

// ---------------------------------------------------------------- descriptions

namespace {

constexpr size_t kMaxDescription = 1024;

std::u16string_view DirPart(std::u16string_view path) {
  for (size_t i = path.size(); i > 0; --i)
    if (platform::IsPathDelimiter(path[i - 1])) return path.substr(0, i);
  return {};
}

}  // namespace

bool DescriptionReader::Load(const platform::EntryLocation& entry) {
  // The walk reads a folder's description file once while it lists that folder.
  if (entry.folder && entry.folder->Serial() == folderSerial_) return folderHasFile_;
  folderSerial_ = entry.folder ? entry.folder->Serial() : 0;
  folderHasFile_ = false;
  // A bare name has no folder part; its description file is then looked up in the
  // current folder (not in the root). Names are case-sensitive here: the customary
  // upper-case name first, then lower case.
  platform::FileStamp stamp;
  platform::EntryLocation file{entry.folder, {}, {}};
  std::u16string_view dir = DirPart(entry.path);
  std::error_code ec;
  for (std::u16string_view name : {std::u16string_view(u"DESCRIPT.ION"), std::u16string_view(u"descript.ion")}) {
    pathBuf_.assign(dir).append(name);
    file.name = name;
    file.path = pathBuf_;
    ec = platform::QueryStamp(file, stamp);
    if (ec != std::errc::no_such_file_or_directory && ec != std::errc::is_a_directory &&
        ec != std::errc::not_a_directory)
      break;
  }
  if (ec) return false;
  if (loaded_ && stamp == stamp_) return folderHasFile_ = true;
  loaded_ = false;
  lines_.Clear();
  plain_.clear();
  quoted_.clear();
  std::string bytes;
  if (platform::ReadWholeFile(file, bytes) || !lines_.Assign(std::move(bytes))) return false;
  stamp_ = stamp;
  loaded_ = true;
  return folderHasFile_ = true;
}

// The rank sequence of a pure-ASCII text; false for any other text (or without ranks).
bool DescriptionReader::RankKey(std::u16string_view text, std::string& key) const {
  const unsigned char* ranks = AsciiRanks();
  if (!ranks) return false;
  key.resize(text.size());
  char* out = key.data();
  for (char16_t c : text) {
    if (c >= 128) return false;
    *out = char(ranks[c]);
    out += ranks[c] != 0;
  }
  key.resize(size_t(out - key.data()));
  return true;
}

DescriptionReader::Indexes& DescriptionReader::IndexOf(size_t length, bool quoted) {
  auto& all = quoted ? quoted_ : plain_;
  auto found = all.find(length);
  if (found != all.end()) return found->second;
  // A line names an entry of `length` units when a blank follows them; the quoted form
  // only in lines that start with a quotation mark, the plain form only in the others.
  Indexes& index = all[length];
  for (uint32_t i = 0; i < lines_.Count(); ++i) {
    lines_.Get(i, line_, length + 1);
    if (line_.size() <= length || line_[length] != u' ' || (line_.front() == u'"') != quoted) continue;
    std::u16string_view key = std::u16string_view(line_).substr(0, length);
    if (RankKey(key, keyBuf_)) {
      index.ascii.emplace(keyBuf_, i);  // the first line wins
    } else {
      platform::CollationKey(key, keyBuf_);
      index.other.emplace(keyBuf_, i);
    }
  }
  return index;
}

size_t DescriptionReader::Find(std::u16string_view key, bool quoted) {
  Indexes& index = IndexOf(key.size(), quoted);
  size_t best = SIZE_MAX;
  auto look = [&](const Index& in) {
    auto it = in.find(keyBuf_);
    if (it != in.end()) best = std::min<size_t>(best, it->second);
  };
  if (RankKey(key, keyBuf_)) {
    if (!index.ascii.empty()) look(index.ascii);
    if (index.other.empty()) return best;
    platform::CollationKey(key, keyBuf_);
    look(index.other);
    return best;
  }
  if (index.ascii.empty() && index.other.empty()) return best;
  if (!index.asciiByCollatorBuilt) {
    index.asciiByCollatorBuilt = true;
    std::string k;
    for (const auto& [rankKey, line] : index.ascii) {
      lines_.Get(line, line_, key.size());
      platform::CollationKey(std::u16string_view(line_).substr(0, key.size()), k);
      auto [it, added] = index.asciiByCollator.emplace(k, line);
      if (!added) it->second = std::min(it->second, line);
    }
  }
  platform::CollationKey(key, keyBuf_);
  look(index.other);
  look(index.asciiByCollator);
  return best;
}

std::u16string_view DescriptionReader::Lookup(const platform::EntryLocation& entry) {
  if (!Load(entry)) return {};
  std::u16string_view name = entry.folder ? entry.name : entry.path.substr(DirPart(entry.path).size());
  std::u16string& quoted = quotedBuf_;
  quoted.assign(1, u'"').append(name).append(1, u'"');
  size_t i = std::min(Find(name, false), Find(quoted, true));
  if (i == SIZE_MAX) return {};
  lines_.Get(i, line_);
  size_t skip = (line_.front() == u'"' ? quoted.size() : name.size()) + 1;  // the key and its blank
  return CutUnits(std::u16string_view(line_).substr(skip), kMaxDescription);
}

std::u16string ReadDescription(std::u16string_view path) {
  DescriptionReader reader;
  return std::u16string(reader.Lookup(platform::EntryLocation{nullptr, {}, path}));
}

// ---------------------------------------------------------------- checksum

uint32_t FileCrc32(const platform::EntryLocation& at, bool knownRegular) {
  platform::InputFile f;
  if (f.Open(at, knownRegular)) return 0;
  // Large blocks: one read call for most files, few for big ones.
  static constexpr size_t kBlock = 1 << 20;
  static thread_local std::unique_ptr<unsigned char[]> block = std::make_unique<unsigned char[]>(kBlock);
  uint32_t crc = 0;
  for (;;) {
    size_t got;
    if (f.Read(block.get(), kBlock, got)) return 0;
    if (got == 0) break;
    crc = libdeflate_crc32(crc, block.get(), got);
  }
  return crc;
}

uint32_t FileCrc32(std::u16string_view path) { return FileCrc32(platform::EntryLocation{nullptr, {}, path}); }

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
