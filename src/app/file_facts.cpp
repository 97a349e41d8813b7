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
#include "text/path.h"
#include "text/text_file.h"

namespace kx {

// ---------------------------------------------------------------- descriptions

namespace {

constexpr size_t kMaxDescription = 1024;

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
  std::u16string_view dir = DirectoryPrefix(entry.path);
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
  std::u16string_view name = entry.folder ? entry.name : NamePart(entry.path);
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

// ---------------------------------------------------------------- head

// A file whose size is below the count fails at once; the rest is read in blocks, so a huge
// count costs no more memory than the file holds. Files that report the size 0 but have
// content (as in /proc) are read up to the count all the same.
bool ReadHead(const platform::EntryLocation& at, int32_t len, std::string& out) {
  platform::InputFile f;
  uint64_t size = 0;
  if (len < 0 || f.Open(at) || f.Size(size)) return false;
  if (size != 0 && size < uint64_t(len)) return false;
  out.clear();
  while (out.size() < size_t(len)) {
    size_t at = out.size();
    size_t want = std::min(size_t(len) - at, size_t(1) << 16);
    out.resize(at + want);
    size_t got;
    if (f.Read(out.data() + at, want, got) || got == 0) return false;
    out.resize(at + got);
  }
  return true;
}


// ---------------------------------------------------------------- folder placeholders

namespace {

using platform::KnownFolder;
using platform::SettingsRoot;

// Where a placeholder's folder comes from: a string value of the system's settings store, the
// drive of the system's own folder, or a known folder. Systems without a settings store (Linux)
// take the known folder named in `folder` for settings entries, or nothing.
enum class Source { Settings, SystemDrive, Folder };

struct Placeholder {
  std::u16string_view name;
  Source source;
  SettingsRoot root;
  std::u16string_view key, value;
  std::optional<KnownFolder> folder;
};

constexpr std::optional<KnownFolder> kNone;
constexpr std::u16string_view K1 = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr std::u16string_view K2 = u"Software\\Microsoft\\Windows\\CurrentVersion";
constexpr std::u16string_view K3 = u"Software\\Microsoft\\Windows\\CurrentVersion\\Setup";
constexpr std::u16string_view K4 = u"Volatile Environment";

// The search order matters: the first entry that occurs anywhere in the text wins, and
// each name includes its closing "%", so "%TEMPLATES%" never reads as "%TEMP%" + "LATES%".
constexpr std::array<Placeholder, 64> kPlaceholders = {{
    {u"%ADMINTOOLS%", Source::Settings, SettingsRoot::User, K1, u"Administrative Tools", kNone},
    {u"%APPDATA%", Source::Settings, SettingsRoot::User, K1, u"AppData", KnownFolder::Config},
    {u"%CACHE%", Source::Settings, SettingsRoot::User, K1, u"Cache", KnownFolder::Cache},
    {u"%CDBURNING%", Source::Settings, SettingsRoot::User, K1, u"CD Burning", kNone},
    {u"%COOKIES%", Source::Settings, SettingsRoot::User, K1, u"Cookies", kNone},
    {u"%DESKTOP%", Source::Settings, SettingsRoot::User, K1, u"Desktop", KnownFolder::Desktop},
    {u"%FAVORITES%", Source::Settings, SettingsRoot::User, K1, u"Favorites", kNone},
    {u"%FONTS%", Source::Settings, SettingsRoot::User, K1, u"Fonts", KnownFolder::Fonts},
    {u"%HISTORY%", Source::Settings, SettingsRoot::User, K1, u"History", kNone},
    {u"%LOCALAPPDATA%", Source::Settings, SettingsRoot::User, K1, u"Local AppData", KnownFolder::LocalData},
    {u"%LOCALSETTINGS%", Source::Settings, SettingsRoot::User, K1, u"Local Settings", kNone},
    {u"%MYMUSIC%", Source::Settings, SettingsRoot::User, K1, u"My Music", KnownFolder::Music},
    {u"%MYPICTURES%", Source::Settings, SettingsRoot::User, K1, u"My Pictures", KnownFolder::Pictures},
    {u"%MYVIDEO%", Source::Settings, SettingsRoot::User, K1, u"My Video", KnownFolder::Videos},
    {u"%NETHOOD%", Source::Settings, SettingsRoot::User, K1, u"NetHood", kNone},
    {u"%PERSONAL%", Source::Settings, SettingsRoot::User, K1, u"Personal", KnownFolder::Documents},
    {u"%PRINTHOOD%", Source::Settings, SettingsRoot::User, K1, u"PrintHood", kNone},
    {u"%PROGRAMS%", Source::Settings, SettingsRoot::User, K1, u"Programs", KnownFolder::Programs},
    {u"%RECENT%", Source::Settings, SettingsRoot::User, K1, u"Recent", kNone},
    {u"%SENDTO%", Source::Settings, SettingsRoot::User, K1, u"SendTo", kNone},
    {u"%STARTMENU%", Source::Settings, SettingsRoot::User, K1, u"Start Menu", kNone},
    {u"%STARTUP%", Source::Settings, SettingsRoot::User, K1, u"Startup", KnownFolder::Startup},
    {u"%TEMPLATES%", Source::Settings, SettingsRoot::User, K1, u"Templates", KnownFolder::Templates},
    {u"%HOMEDRIVE%", Source::Settings, SettingsRoot::User, K4, u"HomeDrive", kNone},
    {u"%HOMEPATH%", Source::Settings, SettingsRoot::User, K4, u"HomePath", KnownFolder::Home},
    {u"%HOMESHARE%", Source::Settings, SettingsRoot::User, K4, u"HomeShare", kNone},
    {u"%LOGONSERVER%", Source::Settings, SettingsRoot::User, K4, u"LogonServer", kNone},
    {u"%USERDNSDOMAIN%", Source::Settings, SettingsRoot::User, K4, u"UserDnsDomain", kNone},
    {u"%COMMONADMINTOOLS%", Source::Settings, SettingsRoot::Machine, K1, u"Common Administrative Tools", kNone},
    {u"%COMMONAPPDATA%", Source::Settings, SettingsRoot::Machine, K1, u"Common AppData", kNone},
    {u"%COMMONDESKTOP%", Source::Settings, SettingsRoot::Machine, K1, u"Common Desktop", kNone},
    {u"%COMMONDOCUMENTS%", Source::Settings, SettingsRoot::Machine, K1, u"Common Documents", kNone},
    {u"%COMMONFAVORITES%", Source::Settings, SettingsRoot::Machine, K1, u"Common Favorites", kNone},
    {u"%COMMONPROGRAMS%", Source::Settings, SettingsRoot::Machine, K1, u"Common Programs", KnownFolder::CommonPrograms},
    {u"%COMMONSTARTMENU%", Source::Settings, SettingsRoot::Machine, K1, u"Common Start Menu", kNone},
    {u"%COMMONSTARTUP%", Source::Settings, SettingsRoot::Machine, K1, u"Common Startup", KnownFolder::CommonStartup},
    {u"%COMMONTEMPLATES%", Source::Settings, SettingsRoot::Machine, K1, u"Common Templates", kNone},
    {u"%COMMONMUSIC%", Source::Settings, SettingsRoot::Machine, K1, u"CommonMusic", kNone},
    {u"%COMMONPICTURES%", Source::Settings, SettingsRoot::Machine, K1, u"CommonPictures", kNone},
    {u"%COMMONVIDEO%", Source::Settings, SettingsRoot::Machine, K1, u"CommonVideo", kNone},
    {u"%CHANNELFOLDER%", Source::Settings, SettingsRoot::Machine, K2, u"ChannelFolderName", kNone},
    {u"%COMMONFILES%", Source::Settings, SettingsRoot::Machine, K2, u"CommonFilesDir", kNone},
    {u"%COMMONFILES_X86%", Source::Settings, SettingsRoot::Machine, K2, u"CommonFilesDir (x86)", kNone},
    {u"%COMMONFILES_X64%", Source::Settings, SettingsRoot::Machine, K2, u"CommonW6432Dir", kNone},
    {u"%DEVICEPATH%", Source::Settings, SettingsRoot::Machine, K2, u"DevicePath", kNone},
    {u"%LINKFOLDER%", Source::Settings, SettingsRoot::Machine, K2, u"LinkFolderName", kNone},
    {u"%MEDIA%", Source::Settings, SettingsRoot::Machine, K2, u"MediaPath", kNone},
    {u"%PFACCESSORIES%", Source::Settings, SettingsRoot::Machine, K2, u"PF_AccessoriesName", kNone},
    {u"%PROGRAMFILES%", Source::Settings, SettingsRoot::Machine, K2, u"ProgramFilesDir", kNone},
    {u"%PROGRAMFILES_X86%", Source::Settings, SettingsRoot::Machine, K2, u"ProgramFilesDir (x86)", kNone},
    {u"%PROGRAMFILES_X64%", Source::Settings, SettingsRoot::Machine, K2, u"ProgramW6432Dir", kNone},
    {u"%SMACCESSORIES%", Source::Settings, SettingsRoot::Machine, K2, u"SM_AccessoriesName", kNone},
    {u"%SMGAMES%", Source::Settings, SettingsRoot::Machine, K2, u"SM_GamesName", kNone},
    {u"%WALLPAPER%", Source::Settings, SettingsRoot::Machine, K2, u"WallPaperDir", kNone},
    {u"%BOOTDIR%", Source::Settings, SettingsRoot::Machine, K3, u"BootDir", kNone},
    {u"%DRIVERCACHE%", Source::Settings, SettingsRoot::Machine, K3, u"DriverCachePath", kNone},
    {u"%SERVICEPACKSOURCE%", Source::Settings, SettingsRoot::Machine, K3, u"ServicePackSourcePath", kNone},
    {u"%SOURCEPATH%", Source::Settings, SettingsRoot::Machine, K3, u"SourcePath", kNone},
    {u"%SYSTEMDRIVE%", Source::SystemDrive, {}, {}, {}, kNone},
    {u"%WINDIR%", Source::Folder, {}, {}, {}, KnownFolder::Windows},
    {u"%WINDOWS%", Source::Folder, {}, {}, {}, KnownFolder::Windows},
    {u"%SYSTEMROOT%", Source::Folder, {}, {}, {}, KnownFolder::Windows},
    {u"%SYSTEM%", Source::Folder, {}, {}, {}, KnownFolder::System},
    {u"%TEMP%", Source::Folder, {}, {}, {}, KnownFolder::Temp},
}};

std::u16string FolderOf(const Placeholder& p) {
  switch (p.source) {
    case Source::Settings:
      if (platform::HasSettingsStore()) return platform::ReadSettingsString(p.root, p.key, p.value);
      return p.folder ? platform::KnownFolderPath(*p.folder) : std::u16string();
    case Source::SystemDrive:
      return platform::KnownFolderPath(KnownFolder::Windows).substr(0, 2);
    case Source::Folder:
      break;
  }
  return platform::KnownFolderPath(*p.folder);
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
