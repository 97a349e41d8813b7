// A ZIP archive on disk, driven through libzip: open in one of three modes, list and describe
// the entries, add files, extract, comments. Every failure is an EZipError. Entry names and
// comments are UTF-8 (names stored without the UTF-8 flag are read as code page 437, as the
// format says).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "luaext/zip_central_directory.h"
#include "platform/confined_folder.h"

struct libdeflate_compressor;
struct zip;

namespace kx {

class EZipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TZipArchive {
 public:
  enum class Mode { Read, ReadWrite, Write };  // Write creates a new archive (replacing a file)

  TZipArchive() = default;
  ~TZipArchive();
  TZipArchive(const TZipArchive&) = delete;
  TZipArchive& operator=(const TZipArchive&) = delete;

  // The archive is held by its full path: Close writes the file that was opened, whatever
  // the current folder is by then.
  void Open(const std::u16string& file, Mode mode);
  // Writes an archive opened for writing (entries, comments, central directory). Closed
  // afterwards also when that fails; a closed archive closes again without effect.
  void Close();
  bool IsOpen() const { return za_ != nullptr; }

  size_t FileCount() const;
  std::string FileName(size_t index) const;
  std::vector<std::string> FileNames() const;
  // The first entry whose name equals `name` exactly (names may repeat in an archive; every
  // entry stays reachable by index).
  std::optional<size_t> IndexOf(std::string_view name) const;
  // The central-directory header as stored. For an entry added since Open (not written yet):
  // the compression method asked for, the file's time as DOS date-time and its size as the
  // uncompressed size; the other fields are 0 until the archive is written.
  ZipCentralEntry Header(size_t index) const;

  std::string Comment() const;
  void SetComment(std::string_view text);
  std::string FileComment(size_t index) const;
  void SetFileComment(size_t index, std::string_view text);

  // Adds `file` under `entryName` (empty: the file's name) with method 0 (store) or 8
  // (deflate). An entry of the same name is replaced in its place (the first, when several
  // share it). The file is read when the archive is written. A name or path holding a zero
  // byte is refused.
  void Add(const std::u16string& file, std::string_view entryName, uint16_t method);
  // Writes entry `index` below `folder` (made when missing; empty: the current one), with the
  // entry's folders when `subfolders`, else under its name alone. A name that is absolute or
  // has a ".." component is refused, and so is a file entry naming `folder` itself (".");
  // nothing is written through a link below `folder`.
  void Extract(size_t index, const std::u16string& folder, bool subfolders);
  // Every entry with its folders, in archive order (of two entries with one name the later
  // wins); the harmless ones are written even when one fails.
  void ExtractAll(const std::u16string& folder);

 private:
  struct ExtractTarget;
  void ExtractInto(size_t index, const std::u16string& folder, bool subfolders, ExtractTarget& target);
  void CheckIndex(size_t index) const;
  void CheckWritable() const;
  void WriteEmptyArchive();

  std::shared_ptr<libdeflate_compressor> deflater_;  // made at the first small file deflated
  zip* za_ = nullptr;
  std::u16string file_;
  Mode mode_ = Mode::Read;
  bool commentChanged_ = false;
  std::vector<ZipCentralEntry> stored_;  // headers of the entries in the file when opened
  std::vector<bool> pending_;            // per index: added or replaced since Open
  std::vector<uint32_t> pendingDos_;     // their DOS date-time words, as they will be stored
  std::vector<uint16_t> pendingMethod_;  // and their compression methods
};

}  // namespace kx
