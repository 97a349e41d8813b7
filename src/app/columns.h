// Column texts of an entry and the default line layout.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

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
// The blanks the default layout puts before and after field `field` of `length` UTF-16 units.
struct LayoutPads {
  size_t before, after;
};
LayoutPads FieldPads(const std::array<int32_t, 100>& widths, const std::vector<bool>& isSize, size_t field,
                     size_t length);

// Reads the default layout of an entry line byte by byte without making it, so that a sort
// can compare formatted lines while the list holds only the entry lines. Reading starts at
// byte `from` of the first field (0, or a byte of that field's text when it is left-aligned;
// `firstEnd` is where that field ends).
class TLayoutReader {
 public:
  TLayoutReader(std::string_view entry, const std::array<int32_t, 100>& widths, const std::vector<bool>& isSize,
                size_t from, size_t firstEnd);
  // The next byte of the formatted line; -1 after its end.
  int Next() {
    for (;;) {
      if (blanks_) {
        --blanks_;
        return ' ';
      }
      if (at_ < end_) return static_cast<unsigned char>(entry_[at_++]);
      if (!NextPiece()) return -1;
    }
  }

 private:
  static constexpr size_t kNone = size_t(-1), kUnknown = size_t(-1);
  bool NextPiece();  // the blanks after the text, or the next field; false at the end
  std::string_view entry_;
  const std::array<int32_t, 100>& widths_;
  const std::vector<bool>& isSize_;
  size_t field_ = kNone;      // the field being read
  size_t at_ = 0, end_ = 0;   // its text still to read
  size_t blanks_ = 0;         // blanks still to give before the text or after it
  size_t after_ = 0;          // the blanks after the text
  bool inText_ = false;       // the text (and its leading blanks) is being read
  bool written_ = false;      // something precedes: the next field is separated
};

// Splits an entry line at kFieldSep (every separator ends a field, empty fields stay).
void SplitFields(std::string_view entry, std::vector<std::string_view>& fields);

}  // namespace kx
