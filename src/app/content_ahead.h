// File contents read ahead: the checksum and head columns of a file, made on a worker thread
// while the walk is elsewhere (TBrixDirScan::PrepareFile) and taken by the line in column
// order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/file_scan.h"
#include "platform/directory_search.h"

namespace kx {

// Whether a worker reads this column's content ahead: checksums, and heads of at most
// 64 KiB (bytes in flight stay bounded; longer heads are read by the walk).
bool ReadsAhead(const TFuncType& col);

// Reads the content of the file `s` is at for each column that ReadsAhead, in column order;
// false when there is none.
bool PrepareContent(std::span<const TFuncType> cols, platform::DirectorySearch& s, std::string& out);

// What PrepareContent made, taken column by column.
class PreparedContent {
 public:
  explicit PreparedContent(const std::string* made) : rest_(made ? std::string_view(*made) : std::string_view()) {}
  bool Empty() const { return rest_.empty(); }
  uint32_t Crc();
  // The head and whether the file could be read that far.
  bool Head(std::string_view& bytes);

 private:
  uint32_t Word();
  std::string_view rest_;
};

}  // namespace kx
