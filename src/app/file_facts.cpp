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

// ---------------------------------------------------------------- folder placeholders

namespace {

using platform::KnownFolder;

struct Placeholder {
  std::u16string_view name;
  std::optional<KnownFolder> folder;  // none: no such folder here, the placeholder disappears
};

constexpr std::optional<KnownFolder> kNone;

// The search order matters: the first entry that occurs anywhere in the text wins, and
// each name includes its closing "%", so "%TEMPLATES%" never reads as "%TEMP%" + "LATES%".
constexpr std::array<Placeholder, 64> kPlaceholders = {{
    {u"%ADMINTOOLS%", kNone},
    {u"%APPDATA%", KnownFolder::Config},
    {u"%CACHE%", KnownFolder::Cache},
    {u"%CDBURNING%", kNone},
    {u"%COOKIES%", kNone},
    {u"%DESKTOP%", KnownFolder::Desktop},
    {u"%FAVORITES%", kNone},
    {u"%FONTS%", KnownFolder::Fonts},
    {u"%HISTORY%", kNone},
    {u"%LOCALAPPDATA%", KnownFolder::LocalData},
    {u"%LOCALSETTINGS%", kNone},
    {u"%MYMUSIC%", KnownFolder::Music},
    {u"%MYPICTURES%", KnownFolder::Pictures},
    {u"%MYVIDEO%", KnownFolder::Videos},
    {u"%NETHOOD%", kNone},
    {u"%PERSONAL%", KnownFolder::Documents},
    {u"%PRINTHOOD%", kNone},
    {u"%PROGRAMS%", KnownFolder::Programs},
    {u"%RECENT%", kNone},
    {u"%SENDTO%", kNone},
    {u"%STARTMENU%", kNone},
    {u"%STARTUP%", KnownFolder::Startup},
    {u"%TEMPLATES%", KnownFolder::Templates},
    {u"%HOMEDRIVE%", kNone},  // no drives here
    {u"%HOMEPATH%", KnownFolder::Home},
    {u"%HOMESHARE%", kNone},
    {u"%LOGONSERVER%", kNone},
    {u"%USERDNSDOMAIN%", kNone},
    {u"%COMMONADMINTOOLS%", kNone},
    {u"%COMMONAPPDATA%", kNone},
    {u"%COMMONDESKTOP%", kNone},
    {u"%COMMONDOCUMENTS%", kNone},
    {u"%COMMONFAVORITES%", kNone},
    {u"%COMMONPROGRAMS%", KnownFolder::CommonPrograms},
    {u"%COMMONSTARTMENU%", kNone},
    {u"%COMMONSTARTUP%", KnownFolder::CommonStartup},
    {u"%COMMONTEMPLATES%", kNone},
    {u"%COMMONMUSIC%", kNone},
    {u"%COMMONPICTURES%", kNone},
    {u"%COMMONVIDEO%", kNone},
    {u"%CHANNELFOLDER%", kNone},
    {u"%COMMONFILES%", kNone},
    {u"%COMMONFILES_X86%", kNone},
    {u"%COMMONFILES_X64%", kNone},
    {u"%DEVICEPATH%", kNone},
    {u"%LINKFOLDER%", kNone},
    {u"%MEDIA%", kNone},
    {u"%PFACCESSORIES%", kNone},
    {u"%PROGRAMFILES%", kNone},
    {u"%PROGRAMFILES_X86%", kNone},
    {u"%PROGRAMFILES_X64%", kNone},
    {u"%SMACCESSORIES%", kNone},
    {u"%SMGAMES%", kNone},
    {u"%WALLPAPER%", kNone},
    {u"%BOOTDIR%", kNone},
    {u"%DRIVERCACHE%", kNone},
    {u"%SERVICEPACKSOURCE%", kNone},
    {u"%SOURCEPATH%", kNone},
    {u"%SYSTEMDRIVE%", kNone},  // no drives here
    {u"%WINDIR%", kNone},
    {u"%WINDOWS%", kNone},
    {u"%SYSTEMROOT%", kNone},
    {u"%SYSTEM%", kNone},
    {u"%TEMP%", KnownFolder::Temp},
}};

std::u16string FolderOf(const Placeholder& p) {
  return p.folder ? platform::KnownFolderPath(*p.folder) : std::u16string();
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
