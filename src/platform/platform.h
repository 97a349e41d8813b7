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
std::string Narrow(std::u16string_view wide);
// Appends the narrow form of `wide` to `out` (no allocation when capacity suffices).
void AppendNarrow(std::u16string_view wide, std::string& out);
// OEM code page (850) bytes to wide text.
std::u16string OemToWide(std::string_view bytes);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

// Locale-aware case mapping of a single UTF-16 code unit (used to build the case tables).
char16_t UpperChar(char16_t c);
char16_t LowerChar(char16_t c);
// Locale-aware comparison: <0, 0, >0.
int CompareText(std::u16string_view a, std::u16string_view b, bool ignoreCase);
// CompareText for narrow texts.
int CompareNarrowText(std::string_view a, std::string_view b, bool ignoreCase);
// Fills the rank of each ASCII character under the case-insensitive comparison, such that
// comparing two pure-ASCII texts rank by rank (skipping rank 0, an ignorable character)
// orders them as CompareText does. False when the locale's rules do not allow that
// (contractions or expansions among ASCII characters).
bool AsciiCollationRanks(unsigned char (&ranks)[128]);

// ---------------------------------------------------------------- file system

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

  // Opens `dir` (no trailing separator needed). False when it cannot be read. `inode` is
  // the folder's inode as its parent listed it (EntryInode), 0 when unknown.
  bool Open(const std::u16string& dir, uint64_t inode = 0);
  // A walk's start folder: folders below it are then opened relative to it, which spares
  // the lookup of the whole path and a query of their identity.
  void SetRoot(const std::u16string& root);
  void ClearRoot();
  uint64_t EntryInode() const;
  // Moves to the next entry; false at the end or on a read error.
  bool Next();
  void Close();

  // An identity of the open directory (device and inode); used to enter a directory once.
  std::pair<uint64_t, uint64_t> Identity() const;

  const std::u16string& Name() const;
  bool IsDirectory();   // of the link target for links
  bool IsLink() const;  // a symbolic link (never entered)
  bool IsHidden() const;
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
  bool Open(const std::u16string& path);  // regular files only
  // Reads up to `size` bytes; returns the count, 0 at the end, -1 on error.
  long Read(void* buffer, size_t size);
  void Close();

 private:
  int fd_ = -1;
};

// Reads the whole file (regular files only). False on any failure.
bool ReadWholeFile(const std::u16string& path, std::string& out);

// A file being written as the new content of a path: the text goes to a temporary file in
// the same folder, which Commit renames over the target; a target that exists and is not a
// regular file (a device, a FIFO) is written directly and never replaced. Until Commit the
// old file stays as it was; a failure or destruction without Commit leaves it untouched.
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
  int fd_ = -1;
  std::string target_, temp_, buffer_;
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

void WriteStdout(std::string_view text);
void FlushStdout();
bool StdoutIsTerminal();
void WriteStderr(std::string_view text);  // unbuffered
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
