// The platform boundary: the only interface through which the rest of the program
// touches the operating system, the C library's locale and ICU. Everything here is in
// the program's own terms (wide text = UTF-16, Windows-style find data and attributes).
// Implementations: posix/ (Linux), win32/ (Windows).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/error.h"

namespace kx::platform {

// Attribute bits of find data.
inline constexpr uint32_t kAttrReadOnly = 0x1;
inline constexpr uint32_t kAttrHidden = 0x2;
inline constexpr uint32_t kAttrSystem = 0x4;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;
inline constexpr uint32_t kAttrTemporary = 0x100;
inline constexpr uint32_t kAttrReparsePoint = 0x400;
inline constexpr uint32_t kAttrCompressed = 0x800;
inline constexpr uint32_t kAttrOffline = 0x1000;
inline constexpr uint32_t kInvalidAttributes = 0xFFFFFFFFu;

// One directory entry. Times are 100 ns units since 1601-01-01 UTC; 0 = unknown.
struct TFindData {
  uint32_t Attributes = 0;
  uint64_t CreationTime = 0;
  uint64_t LastAccessTime = 0;
  uint64_t LastWriteTime = 0;
  uint32_t SizeHigh = 0;
  uint32_t SizeLow = 0;
  std::u16string Name;
  std::u16string ShortName;  // 8.3 name; always empty on Linux

  uint64_t Size() const { return (uint64_t(SizeHigh) << 32) | SizeLow; }
};

// ---------------------------------------------------------------- text

// Narrow text is the platform's narrow encoding (UTF-8 on Linux, with invalid bytes
// carried losslessly as the lone surrogates U+DC80..U+DCFF).
std::u16string Widen(std::string_view narrow);
// Replaces the content of `out` by the wide form of `narrow` (reuses its storage).
void WidenInto(std::string_view narrow, std::u16string& out);
// UTF-8 text that is not a name (file contents): invalid bytes become U+FFFD.
std::u16string WidenText(std::string_view utf8);
void WidenTextInto(std::string_view utf8, std::u16string& out);
// `utf8` decoded into `out` when it is well-formed; false (and `out` unspecified) otherwise.
bool WidenValid(std::string_view utf8, std::u16string& out);
// Lone surrogates other than the escapes become U+FFFD: never CESU bytes.
std::string Narrow(std::u16string_view wide);
// Appends the narrow form of `wide` to `out` (no allocation when capacity suffices).
void AppendNarrow(std::u16string_view wide, std::string& out);
// OEM code page (850) bytes to wide text.
std::u16string OemToWide(std::string_view bytes);
void OemToWideInto(std::string_view bytes, std::u16string& out);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// Locale-aware case mapping of a single UTF-16 code unit (used to build the case tables).
char16_t UpperChar(char16_t c);
char16_t LowerChar(char16_t c);
// Locale-aware comparison: <0, 0, >0.
int CompareText(std::u16string_view a, std::u16string_view b, bool ignoreCase);
// A key of `text` such that two keys are equal exactly when CompareText(…, ignoreCase=true)
// finds the texts equal.
void CollationKey(std::u16string_view text, std::string& out);
// CompareText for narrow texts.
int CompareNarrowText(std::string_view a, std::string_view b, bool ignoreCase);
// Fills the rank of each ASCII character under the case-insensitive comparison, such that
// comparing two pure-ASCII texts rank by rank (skipping rank 0, an ignorable character)
// orders them as CompareText does. False when the locale's rules do not allow that
// (contractions or expansions among ASCII characters).
bool AsciiCollationRanks(unsigned char (&ranks)[128]);

// ---------------------------------------------------------------- file system

struct EntryLocation;
struct FileStamp;

// An open folder, held to reach the names below it without looking its whole path up
// again: the walk opens each folder relative to its parent, so neither depth nor path
// length matters. Movable, closes itself.
class Folder {
 public:
  Folder() = default;
  ~Folder() { Close(); }
  Folder(Folder&& other) noexcept { *this = std::move(other); }
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // Opens the folder `path` (following links, as any path lookup does).
  std::error_code Open(const std::u16string& path);
  // Opens the child folder `name`; a link is never followed.
  std::error_code OpenChild(std::u16string_view name, Folder& out) const;
  bool IsOpen() const { return handle_ >= 0; }
  void Close();
  // Differs for every opening of a folder in this process: what was learnt about the
  // folder's content holds while the serial stays.
  uint64_t Serial() const { return serial_; }

 private:
  static uint64_t NextSerial();
  friend class DirectorySearch;
  friend class InputFile;
  friend std::error_code QueryStamp(const EntryLocation& at, FileStamp& out);
  intptr_t handle_ = -1;
  uint64_t device_ = 0;  // of the folder itself
  uint64_t serial_ = 0;
};

// Where an entry is: its open folder and its name there when the caller has the folder,
// else its path alone.
struct EntryLocation {
  const Folder* folder = nullptr;
  std::u16string_view name;  // within `folder`
  std::u16string_view path;  // the full path; used when `folder` is null
};

// What identifies a file's content cheaply: a changed file has another stamp.
struct FileStamp {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of a regular file; an error for anything else.
std::error_code QueryStamp(const EntryLocation& at, FileStamp& out);

// Reads one directory. One open search at a time is the rule of the callers.
// Entries "." and ".." are never returned. Find data is filled lazily: the name and the
// cheap facts (directory, hidden, system) come from the listing itself; Data() asks the
// file system for the rest on first use.
class DirectorySearch {
 public:
  DirectorySearch();
  ~DirectorySearch();
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;

  // Opens the folder `dir` (a start folder).
  std::error_code Open(const std::u16string& dir);
  // Opens the child folder `name` of `parent`, never through a link. `inode` is the
  // folder's inode as its parent listed it (EntryInode): on the parent's file system it
  // is the folder's identity, so no query is needed.
  std::error_code OpenChild(const Folder& parent, std::u16string_view name, uint64_t inode);
  uint64_t EntryInode() const;
  // Moves to the next entry; false at the end or on a read error.
  bool Next();
  void Close();
  // The open folder: entries are opened relative to it. Valid until Close.
  const Folder& Dir() const;
  // Hands the open folder over (as the parent of folders found in it) and closes the search.
  Folder TakeDir();

  // An identity of the open directory (device and inode); used to enter a directory once.
  std::pair<uint64_t, uint64_t> Identity() const;

  const std::u16string& Name() const;
  bool IsDirectory();   // of the link target for links
  bool IsLink() const;  // a symbolic link (never entered)
  bool IsHidden() const;
  bool IsRegular() const;  // the listing says: a regular file
  bool IsSystem();      // device, FIFO, socket
  const TFindData& Data();  // complete find data

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Find data of exactly `path` (no wildcards). False when it does not exist.
bool FindEntry(const std::u16string& path, TFindData& out);
uint32_t GetAttributes(const std::u16string& path);  // kInvalidAttributes when missing
bool DirectoryExists(const std::u16string& path);
bool FileExists(const std::u16string& path);  // exists and is not a directory

// Absolute path; resolves "." and ".." textually against the current directory. The empty
// text stays empty.
std::u16string FullPath(const std::u16string& path);
std::u16string CurrentDirectory();
std::u16string TempDirectory();  // without trailing separator
inline constexpr char16_t kPathDelim = u'/';
// True for a character that separates path components ("/" here; "\\" and ":" on Windows).
bool IsPathDelimiter(char16_t c);

// Sequential reading of a file. Opening never blocks (FIFOs and devices are refused).
class InputFile {
 public:
  InputFile();
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  std::error_code Open(const std::u16string& path);  // regular files only
  // `knownRegular`: the folder's listing said the entry is a regular file (no link), which
  // spares the query of its type.
  std::error_code Open(const EntryLocation& at, bool knownRegular = false);
  // The size of the open file.
  std::error_code Size(uint64_t& out) const;
  // Reads up to `size` bytes in one call (fewer is no end); `got` 0 at the end.
  std::error_code Read(void* buffer, size_t size, size_t& got);
  void Close();

 private:
  int fd_ = -1;
};

// Reads the whole file (regular files only).
std::error_code ReadWholeFile(const std::u16string& path, std::string& out);
std::error_code ReadWholeFile(const EntryLocation& at, std::string& out);

// A file being written as the new content of a path. Symbolic links at the end of the path
// are followed and stay links: the file they name gets the text (a dangling link's target is
// created). A regular file is replaced: the text goes to a temporary file in its folder, which
// Commit renames over it with the old file's permission bits, and its owner and group as far
// as the process may set them; until Commit the old file stays as it was. Written in place
// instead, as a plain save would, losing the old content when writing fails: a file with more
// than one hard link, and a writable file in a folder that takes no temporary file. A device
// or FIFO is written into, never replaced. No temporary file outlives a failure, Abandon or
// destruction without Commit.
class OutputFile {
 public:
  OutputFile();
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  std::error_code Open(const std::u16string& path);
  std::error_code Write(std::string_view data);
  std::error_code Commit();
  void Abandon();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------- time

struct DosDateTime {
  int Year, Month, Day, Hour, Minute, Second;  // Second is even
};
// Prepares the local time zone once for the run (call before converting many times).
void PrepareLocalTime();
// UTC file time → local time → DOS date-time (1980..2107, 2 s resolution). False when the
// time is 0 or the local time cannot be held by the DOS format.
bool FileTimeToLocalDos(uint64_t fileTime, DosDateTime& out);
uint64_t TickCountMs();
void SleepMs(uint32_t ms);

// ---------------------------------------------------------------- console and process

// Standard output is buffered. A failed write drops what was buffered and returns its
// reason; so does the flush. A closed pipe ends the process the system's usual way (SIGPIPE
// on Linux); std::errc::broken_pipe comes back only where that signal is ignored.
std::error_code WriteStdout(std::string_view text);
std::error_code FlushStdout();
bool StdoutIsTerminal();
bool StderrIsTerminal();
void WriteStderr(std::string_view text);  // unbuffered; failures are not reported
// One character from standard input; -1 at its end or on error.
int ReadStdinChar();

std::optional<std::u16string> GetEnv(const char* name);
std::u16string HomeDirectory();
// Folder of an XDG user directory key such as "DESKTOP", "MUSIC"; empty when unknown.
std::u16string XdgUserDir(const char* key);
std::u16string ExecutablePath();

// ---------------------------------------------------------------- version information

// The version resource of an executable: string entries and fixed file flags.
struct VersionResource {
  std::vector<std::pair<std::u16string, std::u16string>> Strings;  // key → value
  uint32_t FileFlags = 0;
  uint16_t Language = 0, CodePage = 0;
};
// False when the file carries no version resource.
bool ReadVersionResource(const std::u16string& file, VersionResource& out);

}  // namespace kx::platform
