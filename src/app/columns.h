// Column texts of an entry and the default line layout.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "app/file_scan.h"

namespace kx {

class DescriptionReader;

struct ColumnSettings {
  bool secs = false;     // dates with seconds
  bool dinDate = false;  // dates as year-month-day
  DescriptionReader* descriptions = nullptr;  // kept over the run (one per walk)
};

// Appends the separator and the text of one column to `line` (narrow text).
void AppendColumn(std::string& line, const std::u16string& path, TEntryData& data, const TFuncType& col,
                  const ColumnSettings& settings);

// Length of narrow text in UTF-16 code units (the unit all widths are measured in).
size_t Utf16Length(std::string_view text);

// Default layout of the fields of one line: two blanks between fields, size columns
// right-aligned, everything else left-aligned and padded to its width (trailing blanks kept).
// `isSize[i]` tells whether field i is a size column.
void DefaultLayout(const std::vector<std::string_view>& fields, const std::array<int32_t, 100>& widths,
                   const std::vector<bool>& isSize, std::string& out);

// Splits an entry line at kFieldSep (every separator ends a field, empty fields stay).
void SplitFields(std::string_view entry, std::vector<std::string_view>& fields);

}  // namespace kx
