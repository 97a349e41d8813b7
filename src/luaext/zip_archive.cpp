#include "luaext/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <ctime>
#include <memory>

#include "luaext/zip_file_source.h"
#include "platform/confined_folder.h"
#include "platform/date_time.h"
#include "platform/file_system.h"
#include "platform/input_file.h"
#include "platform/output_file.h"
#include "platform/utf8.h"
#include "text/path.h"

// The Linux build's libzip is compiled with its mktime calls renamed to this (see
// tools/linux-deps.sh): it converts every entry's DOS time when it reads the central
// directory, and glibc's mktime, with TZ unset, looks at /etc/localtime again on each call.
// libzip uses the result alone.
extern "C" std::time_t kx_libzip_mktime(std::tm* tm) {
  const kx::platform::DosDateTime local{tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday,
                                        tm->tm_hour, tm->tm_min, tm->tm_sec};
  const uint64_t fileTime = kx::platform::LocalDosToFileTime(local);
  if (fileTime == 0) return std::time_t(-1);
  return std::time_t(int64_t(fileTime / kx::platform::kFileTimeUnitsPerSecond) -
                     kx::platform::kUnixEpochInFileTimeSeconds);
}

namespace kx {
namespace {

constexpr zip_uint32_t kDeflateLevel = 6;
constexpr uint64_t kWholeFileLimit = uint64_t(1) << 20;

[[noreturn]] void Fail(const std::string& what) { throw EZipError(what); }
[[noreturn]] void Fail(zip* za, const char* what) { Fail(std::string(what) + ": " + zip_strerror(za)); }

// A path holding a zero byte names no file: it is never acted upon by its shortened form.
void CheckPath(const std::u16string& path) {
  if (path.find(u'\0') != std::u16string::npos) Fail("invalid path");
}

// Entry times go through the platform's zone rules both ways (libzip's own conversion uses the
// C runtime's, which on Windows follows a TZ variable rather than the system's zone).
uint32_t DosWord(uint64_t fileTime) {
  platform::DosDateTime d;
  if (!platform::FileTimeToLocalDos(fileTime, d)) return 0;
  const uint32_t date = uint32_t((d.Year - 1980) << 9 | d.Month << 5 | d.Day);
  const uint32_t time = uint32_t(d.Hour << 11 | d.Minute << 5 | d.Second / 2);
  return date << 16 | time;
}

// Seconds since 1970 of a DOS date-time word; 0 when it names no time.
int64_t UnixSecondsOf(uint32_t dos) {
  const uint32_t date = dos >> 16, time = dos & 0xFFFF;
  const platform::DosDateTime d{int(1980 + (date >> 9)), int((date >> 5) & 15), int(date & 31),
                                int(time >> 11), int((time >> 5) & 63), int((time & 31) * 2)};
  if (d.Month < 1 || d.Month > 12 || d.Day < 1 || d.Day > 31 || d.Hour > 23 || d.Minute > 59 || d.Second > 59)
    return 0;
  const uint64_t ft = platform::LocalDosToFileTime(d);
  return ft ? int64_t(ft / platform::kFileTimeUnitsPerSecond) - platform::kUnixEpochInFileTimeSeconds : 0;
}

// The parts of an entry name, split at "/" (and at "\" where that separates folders);
// nullopt when the name is absolute or climbs out with "..": it would land outside the folder.
std::optional<std::vector<std::u16string>> SafeParts(std::string_view utf8Name, bool& isFolder) {
  const std::u16string name = platform::FromUtf8(utf8Name);
  const platform::PathStyle& style = platform::NativePathStyle();
  const auto isSlash = [](char16_t c) { return c == u'/' || c == u'\\'; };
  if (name.empty() || isSlash(name[0])) return std::nullopt;
  if (style.drives && name.size() >= 2 && name[1] == u':') return std::nullopt;
  std::vector<std::u16string> parts;
  std::u16string part;
  for (size_t i = 0; i <= name.size(); ++i) {
    const bool end = i == name.size();
    if (!end && !isSlash(name[i])) {
      part += name[i];
      continue;
    }
    if (part == u"..") return std::nullopt;  // at either slash, whichever separates folders here
    if (!end && name[i] == u'\\' && style.separator != u'\\') {
      part += u'\\';  // an ordinary name character on this system
      continue;
    }
    if (!part.empty() && part != u".") parts.push_back(part);
    part.clear();
  }
  // "a\..\b" on a system where "\" is a name character still reads as climbing elsewhere.
  for (const std::u16string& p : parts) {
    size_t from = 0;
    for (size_t i = 0; i <= p.size(); ++i) {
      if (i == p.size() || p[i] == u'\\') {
        if (p.compare(from, i - from, u"..") == 0) return std::nullopt;
        from = i + 1;
      }
    }
  }
  isFolder = isSlash(name.back());
  return parts;
}

}  // namespace

TZipArchive::~TZipArchive() {
  if (za_) zip_discard(za_);
}

void TZipArchive::Open(const std::u16string& name, Mode mode) {
  Close();
  CheckPath(name);
  // Read and written where it is now, whatever the current folder is when it is closed.
  const std::u16string file = platform::FullPath(name);
  int flags = mode == Mode::Read ? ZIP_RDONLY : mode == Mode::Write ? ZIP_CREATE | ZIP_TRUNCATE : 0;
  zip_error_t e;
  zip_error_init(&e);
  // No consistency check: it refuses archives other tools read (two entries of one name,
  // data descriptors); damaged entry data still fails when it is read, by its CRC.
  zip* za = OpenZipArchive(file, flags, e);
  if (!za) {
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    Fail("cannot open archive: " + text);
  }
  zip_error_fini(&e);
  std::vector<ZipCentralEntry> stored;
  const zip_int64_t count = zip_get_num_entries(za, 0);
  if (mode != Mode::Write && count > 0) {
    auto headers = ReadZipCentralDirectory(file);
    if (!headers || headers->size() != size_t(count)) {
      zip_discard(za);
      Fail("cannot read the central directory");
    }
    stored = std::move(*headers);
  }
  za_ = za;
  file_ = file;
  mode_ = mode;
  commentChanged_ = false;
  stored_ = std::move(stored);
  pending_.assign(size_t(count), false);
  pendingDos_.assign(size_t(count), 0);
  pendingMethod_.assign(size_t(count), 0);
}

void TZipArchive::Close() {
  if (!za_) return;
  zip* za = za_;
  za_ = nullptr;
  stored_.clear();
  pending_.clear();
  pendingDos_.clear();
  pendingMethod_.clear();
  if (mode_ == Mode::Read) {
    zip_discard(za);
    return;
  }
  if (zip_get_num_entries(za, 0) == 0) {
    // libzip writes no file for an archive without entries (and removes one it changed):
    // an empty archive is its end record alone, with the comment.
    int len = 0;
    const char* c = zip_get_archive_comment(za, &len, ZIP_FL_ENC_RAW);
    std::string comment(c ? c : "", size_t(len));
    zip_discard(za);
    if (mode_ == Mode::Write || commentChanged_) {
      std::string record("PK\x05\x06", 4);
      record.append(16, '\0');
      record.push_back(char(comment.size() & 0xFF));
      record.push_back(char(comment.size() >> 8));
      record += comment;
      platform::OutputFile out;
      if (out.Open(file_) || out.Write(record) || out.Commit()) Fail("cannot write the archive");
    }
    return;
  }
  if (zip_close(za) != 0) {
    std::string text = zip_strerror(za);
    zip_discard(za);
    Fail("cannot write the archive: " + text);
  }
}

void TZipArchive::CheckIndex(size_t index) const {
  if (!za_ || index >= size_t(zip_get_num_entries(za_, 0))) Fail("index out of range");
}

void TZipArchive::CheckWritable() const {
  if (!za_ || mode_ == Mode::Read) Fail("archive is read only");
}

size_t TZipArchive::FileCount() const { return za_ ? size_t(zip_get_num_entries(za_, 0)) : 0; }

std::string TZipArchive::FileName(size_t index) const {
  CheckIndex(index);
  const char* n = zip_get_name(za_, index, ZIP_FL_ENC_GUESS);
  if (!n) Fail(za_, "cannot read name");
  return n;
}

std::vector<std::string> TZipArchive::FileNames() const {
  std::vector<std::string> out;
  for (size_t i = 0, n = FileCount(); i < n; ++i) out.push_back(FileName(i));
  return out;
}

std::optional<size_t> TZipArchive::IndexOf(std::string_view name) const {
  if (!za_) return std::nullopt;
  const std::string n(name);
  const zip_int64_t i = zip_name_locate(za_, n.c_str(), ZIP_FL_ENC_GUESS);
  if (i < 0) return std::nullopt;
  return size_t(i);
}

ZipCentralEntry TZipArchive::Header(size_t index) const {
  CheckIndex(index);
  if (index < stored_.size() && !pending_[index]) return stored_[index];
  zip_stat_t st;
  if (zip_stat_index(za_, index, 0, &st) != 0) Fail(za_, "cannot read entry");
  ZipCentralEntry e;
  if (index < pendingDos_.size()) {
    e.method = pendingMethod_[index];  // libzip answers its "default" until the entry is written
    e.dosDateTime = pendingDos_[index];
  }
  if (st.valid & ZIP_STAT_SIZE) e.uncompressedSize = uint32_t(std::min<uint64_t>(st.size, 0xFFFFFFFFu));
  return e;
}

std::string TZipArchive::Comment() const {
  if (!za_) return {};
  int len = 0;
  const char* c = zip_get_archive_comment(za_, &len, ZIP_FL_ENC_GUESS);
  return std::string(c ? c : "", c ? size_t(len) : 0);
}

void TZipArchive::SetComment(std::string_view text) {
  CheckWritable();
  if (text.size() > 0xFFFF) Fail("comment too long");
  if (zip_set_archive_comment(za_, text.data(), zip_uint16_t(text.size())) != 0) Fail(za_, "cannot set comment");
  commentChanged_ = true;
}

std::string TZipArchive::FileComment(size_t index) const {
  CheckIndex(index);
  zip_uint32_t len = 0;
  const char* c = zip_file_get_comment(za_, index, &len, ZIP_FL_ENC_GUESS);
  return std::string(c ? c : "", c ? size_t(len) : 0);
}

void TZipArchive::SetFileComment(size_t index, std::string_view text) {
  CheckIndex(index);
  CheckWritable();
  if (text.size() > 0xFFFF) Fail("comment too long");
  if (zip_file_set_comment(za_, index, text.data(), zip_uint16_t(text.size()), ZIP_FL_ENC_GUESS) != 0)
    Fail(za_, "cannot set comment");
}

void TZipArchive::Add(const std::u16string& file, std::string_view entryName, uint16_t method) {
  CheckWritable();
  CheckPath(file);
  if (entryName.find('\0') != std::string_view::npos) Fail("invalid entry name");
  // A readable regular file now; its bytes are read at Close. Size and time are the file's
  // as opened (through a link: its target's, whose bytes are stored).
  platform::InputFile::Facts facts;
  {
    platform::InputFile probe;
    if (probe.Open(file) || probe.GetFacts(facts)) Fail("cannot read " + platform::ToUtf8(file));
  }
  const uint64_t size = facts.size;
  std::string name(entryName);
  if (name.empty()) name = platform::ToUtf8(NamePart(file));
  if (name.empty()) Fail("no entry name");
  // Small files to be deflated are compressed whole; big ones stream through libzip's zlib.
  zip_source_t* src = nullptr;
  if (method != 0 && size <= kWholeFileLimit) {
    if (!deflater_) deflater_ = NewZipDeflater(kDeflateLevel);
    if (!deflater_) Fail("out of memory");
    src = ZipDeflatedFileSource(za_, platform::FullPath(file), size, deflater_);
  } else {
    src = ZipFileSource(za_, platform::FullPath(file), size);
  }
  if (!src) Fail(za_, "cannot read file");
  const uint32_t dos = DosWord(facts.lastWriteTime);
  const zip_int64_t index = zip_file_add(za_, name.c_str(), src, ZIP_FL_ENC_GUESS | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(src);
    Fail(za_, "cannot add file");
  }
  // Deflate at zlib's default level, as Info-ZIP's zip does (libzip's own default is the
  // slowest, 9, for a few bytes less).
  if (zip_set_file_compression(za_, zip_uint64_t(index), method == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                               method == 0 ? 0 : kDeflateLevel) != 0)
    Fail(za_, "cannot set compression");
  if (dos && zip_file_set_dostime(za_, zip_uint64_t(index), zip_uint16_t(dos & 0xFFFF), zip_uint16_t(dos >> 16), 0) != 0)
    Fail(za_, "cannot set time");
  if (size_t(index) >= pending_.size()) {
    pending_.resize(size_t(index) + 1, false);
    pendingDos_.resize(size_t(index) + 1, 0);
    pendingMethod_.resize(size_t(index) + 1, 0);
  }
  pending_[size_t(index)] = true;
  pendingDos_[size_t(index)] = dos;
  pendingMethod_[size_t(index)] = method == 0 ? 0 : 8;
}

// The target folder, opened (and made) at the first entry that needs it, and the folder the
// last entry went to: extracting many entries walks the target's path once, and entries of
// one folder open it once.
struct TZipArchive::ExtractTarget {
  std::optional<platform::ConfinedFolder> root;
  std::vector<std::u16string> lastParts;  // below root
  platform::ConfinedFolder last;
  std::string buffer;  // an entry's bytes on their way, sized once
};

void TZipArchive::Extract(size_t index, const std::u16string& folder, bool subfolders) {
  CheckPath(folder);
  ExtractTarget target;
  ExtractInto(index, folder, subfolders, target);
}

void TZipArchive::ExtractInto(size_t index, const std::u16string& folder, bool subfolders, ExtractTarget& target) {
  CheckIndex(index);
  const std::string name = FileName(index);
  bool isFolder = false;
  auto parts = SafeParts(name, isFolder);
  if (!parts) Fail("unsafe entry name: " + name);
  if (parts->empty()) {
    if (isFolder) return;  // "./" and the like: the target itself, nothing to make
    Fail("entry names the target folder: " + name);  // "." as a file cannot be written
  }
  if (!subfolders) {
    if (isFolder) return;  // a folder entry alone makes nothing without its folders
    parts->erase(parts->begin(), parts->end() - 1);
  }

  if (!target.root) {
    platform::ConfinedFolder opened;
    if (auto ec = opened.Open(folder)) Fail("cannot open folder: " + ec.message());
    target.root = std::move(opened);
  }
  // Continued from the last entry's folder when this one lies in it or below.
  const size_t folders = isFolder ? parts->size() : parts->size() - 1;
  const std::vector<std::u16string>& last = target.lastParts;
  const bool belowLast = !last.empty() && last.size() <= folders && std::equal(last.begin(), last.end(), parts->begin());
  const platform::ConfinedFolder* at = belowLast ? &target.last : &*target.root;
  platform::ConfinedFolder sub;
  for (size_t i = belowLast ? last.size() : 0; i < folders; ++i) {
    platform::ConfinedFolder child;
    if (auto ec = at->OpenChild((*parts)[i], child)) Fail("cannot make folder: " + ec.message());
    sub = std::move(child);
    at = &sub;
  }
  if (at == &sub) {
    target.last = std::move(sub);
    target.lastParts.assign(parts->begin(), parts->begin() + ptrdiff_t(folders));
    at = &target.last;
  }
  const platform::ConfinedFolder& dir = *at;
  if (isFolder) return;

  zip_stat_t st;
  if (zip_stat_index(za_, index, 0, &st) != 0) Fail(za_, "cannot read entry");
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> in(zip_fopen_index(za_, index, 0), zip_fclose);
  if (!in) Fail(za_, "cannot read entry");
  platform::ConfinedFile out;
  if (auto ec = out.Create(dir, parts->back())) Fail("cannot create file: " + ec.message());
  std::string& buffer = target.buffer;
  if (buffer.empty()) buffer.resize(size_t(1) << 16);
  for (;;) {
    const zip_int64_t got = zip_fread(in.get(), buffer.data(), buffer.size());
    if (got < 0) Fail("cannot read entry: " + std::string(zip_file_strerror(in.get())));  // incl. a wrong CRC
    if (got == 0) break;
    if (auto ec = out.Write(std::string_view(buffer.data(), size_t(got)))) Fail("cannot write file: " + ec.message());
  }
  int64_t mtime = index < stored_.size() && !pending_[index] ? UnixSecondsOf(stored_[index].dosDateTime) : 0;
  if (mtime == 0 && (st.valid & ZIP_STAT_MTIME)) mtime = int64_t(st.mtime);
  if (auto ec = out.Commit(mtime)) Fail("cannot write file: " + ec.message());
}

void TZipArchive::ExtractAll(const std::u16string& folder) {
  CheckPath(folder);
  std::string firstError;
  ExtractTarget target;
  for (size_t i = 0, n = FileCount(); i < n; ++i) {
    try {
      ExtractInto(i, folder, true, target);
    } catch (const EZipError& e) {
      if (firstError.empty()) firstError = e.what();
    }
  }
  if (!za_) Fail("no archive open");
  if (!firstError.empty()) Fail(firstError);
}

}  // namespace kx
