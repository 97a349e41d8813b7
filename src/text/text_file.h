// Text files: a byte-order mark decides the encoding (UTF-8, UTF-16 LE/BE); without one,
// well-formed UTF-8 is UTF-8 and anything else the OEM code page (850 on Linux). Invalid
// bytes and lone surrogates become U+FFFD: the lossless escape belongs to file names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

std::u16string DecodeTextFile(std::string_view bytes);

// The lines of a string-list file. A byte-order mark decides as in DecodeTextFile; an unmarked
// file is narrow text with its bytes kept (invalid ones as the codec's escapes), so what a list
// wrote reads back unchanged. A character 0 ends the text. Lines end as in TextLines.
std::vector<std::u16string> DecodeStringListFile(std::string_view bytes);
// Whether the file starts with a byte-order mark. Without one a string-list file is narrow
// text already: its lines (up to a zero byte) are views into `bytes`, unconverted.
bool IsMarkedTextFile(std::string_view bytes);
std::vector<std::string_view> NarrowStringListLines(std::string_view bytes);

// The lines of a text file (CR LF, LF and CR each end one), decoded one at a time: a file
// in UTF-8 or a code page keeps its bytes, so even a huge file costs little more than its
// size. Files of 4 GiB and more are refused.
class TextLines {
 public:
  // False (and no lines) for a file too large.
  bool Assign(std::string bytes);
  void Clear();
  size_t Count() const { return lines_.size(); }
  // Line `i`, at least its first `units` code units when it has them (the whole line by
  // default), into `out`.
  void Get(size_t i, std::u16string& out, size_t units = SIZE_MAX) const;

 private:
  enum class Encoding { Utf8, Oem, Utf16 };
  struct Line {
    uint32_t at, size;  // in bytes, or in code units of wide_
  };
  template <typename Char>
  void Split(std::basic_string_view<Char> text);
  Encoding encoding_ = Encoding::Utf8;
  std::string bytes_;
  std::u16string wide_;
  std::vector<Line> lines_;
};

// The first `max` code units of `text`, one fewer when the cut would split a surrogate pair.
std::u16string_view CutUnits(std::u16string_view text, size_t max);

}  // namespace kx
