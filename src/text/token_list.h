// Splits one text into tokens at delimiter characters, lazily, one token per step.
// Every token read stays stored (with its start offset) for random access and for
// stepping back, until the next reset.
//
// The list always owns a copy of its text, so there is no attach-without-copy, no
// pointer accessor and no "don't free" flag: positions are plain 0-based offsets (Pos).
// The text ends at its first NUL character.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/string_list.h"

namespace kx {

class TTokenList {
 public:
  TTokenList();
  explicit TTokenList(std::u16string_view text);
  // The list's lines, each followed by CR LF.
  explicit TTokenList(const TStringList& lines);

  // Replace the text and reset. Buffers are reused, so attaching line after line
  // does not allocate once they have grown.
  void SetFromString(std::u16string_view value);
  void SetFromStrings(const TStringList& value);

  // Stepping. The returned references stay valid until the next call on this list.
  const std::u16string& First();
  const std::u16string& Next();
  // Throws std::out_of_range when stepping back from the first token.
  const std::u16string& Prior();
  // Throws std::out_of_range when the text has no tokens.
  const std::u16string& Last();
  void Reset();

  // Token `index`, reading on as far as needed; at or beyond Count the empty string.
  // Throws std::out_of_range for a negative index.
  const std::u16string& Token(int index);
  const std::u16string& operator[](int index) { return Token(index); }
  // 0-based start offset of token `index`; the scan position when the text has fewer tokens.
  int Pos(int index);
  // Number of tokens in the whole text, modulo 65536. Counted in a separate pass that
  // leaves the iteration alone.
  uint16_t Count();

  int Index() const { return index_; }
  // -1 puts the list before the first token; lower values throw std::out_of_range.
  void SetIndex(int value);

  const std::u16string& CurrentToken() const { return current_ >= 0 ? tokens_[size_t(current_)] : empty_; }
  int CurrentPos() const { return static_cast<int>(pos_); }
  bool Eof() const { return eof_; }

  // Character sets hold at most 63 characters, up to the first NUL; longer values are
  // truncated. Writing any setting resets the list.
  const std::u16string& Delimiters() const { return delim_.chars; }
  void SetDelimiters(std::u16string_view value);
  const std::u16string& WhiteSpaces() const { return white_.chars; }
  void SetWhiteSpaces(std::u16string_view value);
  const std::u16string& QuotationMarks() const { return quotes_.chars; }
  void SetQuotationMarks(std::u16string_view value);
  bool UseQuotationMarks() const { return useQuotes_; }
  void SetUseQuotationMarks(bool value);

 private:
  struct CharSet {
    explicit CharSet(std::u16string_view value = {});
    bool Has(char16_t c) const {
      if (!((bloom >> (c & 63)) & 1)) return false;  // rejects most characters in one test
      for (char16_t s : chars)
        if (s == c) return true;
      return false;
    }
    std::u16string chars;
    uint64_t bloom = 0;
  };

  // Scans from `pos` by the stepping rules: skips, reads at most one token body and passes
  // one delimiter. True when a token was produced; its text goes to `out` when given.
  bool ScanStep(size_t& pos, size_t& start, std::u16string* out) const;
  const std::u16string& Stored(int index);
  void ReadUpTo(int index);
  void TextChanged();

  std::u16string text_;
  std::vector<std::u16string> tokens_;  // slots reused across resets; the first read_ are valid
  std::vector<size_t> starts_;          // start offset of each token read
  size_t read_ = 0;
  size_t pos_ = 0;  // where the next token search begins
  bool eof_ = false;
  int index_ = -1;
  int current_ = -1;  // slot of the current token, -1 = empty
  std::optional<uint32_t> count_;  // survives Reset: it depends only on text and settings
  CharSet delim_{u" +-*=,;:/()[]{}#&%"};
  CharSet white_;
  CharSet quotes_{u"\"'"};
  bool useQuotes_ = false;
  static const std::u16string empty_;
};

}  // namespace kx
