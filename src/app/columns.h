// Column texts of an entry and the default line layout.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "app/file_scan.h"

namespace kx {

class DescriptionReader;
class PreparedContent;

// The kinds of column; the values are those of TFuncType::Typ.
enum TColumnKind : int32_t {
  ckShortName = 1,
  ckAttributes = 2,
  ckDescription = 3,
  ckDate = 4,  // SubTyp: 0 last access, 1 creation, 2 last write
  ckSize = 5,
  ckContent = 6,  // Len bytes; Flag: hexadecimal
  ckCrc32 = 7,
  ckNameHex = 8,
};

// What the output needs to know of a column kind.
struct ColumnKindInfo {
  TColumnKind kind;
  const char* shortTitle;  // dates: the title of the last-write date (see ColumnTitle)
  const char* longTitle;
  bool rightAligned;   // numbers
  bool fromFindData;   // its text comes from the entry's find data
};
// The entry of `typ` in the table of kinds.
const ColumnKindInfo& KindInfo(int32_t typ);
// The title of a column: short for the title line, long for the CSV title.
const char* ColumnTitle(const TFuncType& col, bool longForm);

struct ColumnSettings {
  bool secs = false;     // dates with seconds
  bool dinDate = false;  // dates as year-month-day
  DescriptionReader* descriptions = nullptr;  // kept over the run (one per walk)
  PreparedContent* prepared = nullptr;  // the contents a worker read ahead for this entry
};

// Appends the separator and the text of one column to `line` (narrow text).
void AppendColumn(std::string& line, const std::u16string& path, TEntryData& data, const TFuncType& col,
                  const ColumnSettings& settings);


// Default layout of the fields of one line: two blanks between fields, size columns
// right-aligned, everything else left-aligned and padded to its width (trailing blanks kept).
// `isSize[i]` tells whether field i is a size column.
void DefaultLayout(const std::vector<std::string_view>& fields, const std::array<int32_t, 100>& widths,
                   const std::vector<bool>& isSize, std::string& out);

// Splits an entry line at kFieldSep (every separator ends a field, empty fields stay).
void SplitFields(std::string_view entry, std::vector<std::string_view>& fields);

}  // namespace kx
