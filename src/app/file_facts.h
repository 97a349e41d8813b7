// Facts about a file that its find data does not hold: the description from the
// folder's description file, the CRC32 of its content, and the expansion of folder
// placeholders in start paths.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"
#include "text/text_file.h"

namespace kx {

// Descriptions from the 4DOS-style description file ("DESCRIPT.ION", else "descript.ion")
// beside an entry. A walk asks for every entry of a folder in turn: the file is read once
// while it stays the same (same stamp), and names are found through an index, so a folder
// of n entries costs one read and n look-ups, never n reads.
class DescriptionReader {
 public:
  // The description of the entry; empty when there is none. Valid until the next call.
  std::u16string_view Lookup(const platform::EntryLocation& entry);

 private:
  // Key → the first line that names an entry by it. Pure-ASCII keys are keyed by their
  // collation ranks (cheap), all others by the collator's sort key; `asciiByCollator` holds
  // the pure-ASCII ones by sort key too, built only when a name that is not pure ASCII is
  // looked up (such a name can equal an ASCII one, e.g. in full-width letters).
  using Index = std::unordered_map<std::string, uint32_t>;
  struct Indexes {
    Index ascii, other, asciiByCollator;
    bool asciiByCollatorBuilt = false;
  };
  bool Load(const platform::EntryLocation& entry);
  Indexes& IndexOf(size_t length, bool quoted);
  bool RankKey(std::u16string_view text, std::string& key) const;
  size_t Find(std::u16string_view key, bool quoted);

  bool loaded_ = false;  // text_ holds the file of stamp_
  // The folder the last look-up was made in, while the walk is still in it: its
  // description file is not asked for again (0: none).
  uint64_t folderSerial_ = 0;
  bool folderHasFile_ = false;
  platform::FileStamp stamp_;
  TextLines lines_;
  std::u16string line_;  // the line being looked at
  std::unordered_map<size_t, Indexes> plain_, quoted_;
  std::string keyBuf_;
  std::u16string pathBuf_, quotedBuf_;
};

// The description of the file or folder `path` (a one-off look-up).
std::u16string ReadDescription(std::u16string_view path);

// CRC-32 (as zip and zlib compute it) of the file's content; 0 when the file is missing, is not
// a regular file or cannot be read. `knownRegular`: the listing said it is a regular file.
uint32_t FileCrc32(const platform::EntryLocation& at, bool knownRegular = false);
uint32_t FileCrc32(std::u16string_view path);

// The first `len` bytes of a regular file; false when it cannot be read or is shorter.
bool ReadHead(const platform::EntryLocation& at, int32_t len, std::string& out);

// `text` with every known folder placeholder ("%APPDATA%", "%TEMP%", ...; any case)
// replaced by its folder. Unknown placeholders stay as written.
std::u16string ExpandFolderNames(std::u16string_view text);

}  // namespace kx
