#include "text/token_list.h"

#include <algorithm>
#include <stdexcept>

namespace kx {
namespace {

// Sets keep the limit of 63 characters; a longer value is silently truncated rather than
// refused, since no caller builds sets anywhere near that size.
constexpr size_t kMaxSetSize = 63;

}  // namespace

// A set ends at its first NUL, so the text's terminator is never a member.
TTokenList::CharSet::CharSet(std::u16string_view value)
    : chars(value.substr(0, std::min(value.find(u'\0'), kMaxSetSize))) {
  for (char16_t c : chars) bloom |= uint64_t(1) << (c & 63);
}

const std::u16string TTokenList::empty_;

TTokenList::TTokenList() { Reset(); }

TTokenList::TTokenList(std::u16string_view text) { SetFromString(text); }

TTokenList::TTokenList(const TStringList& lines) { SetFromStrings(lines); }

// The text is kept whole: every scan stops at the first NUL, which ends the text.
void TTokenList::SetFromString(std::u16string_view value) {
  text_.assign(value);
  TextChanged();
}

void TTokenList::SetFromStrings(const TStringList& value) {
  text_.clear();
  for (const std::u16string& line : value) text_.append(line).append(u"\r\n");
  TextChanged();
}

void TTokenList::TextChanged() {
  count_.reset();
  Reset();
}

void TTokenList::Reset() {
  pos_ = 0;
  read_ = 0;
  starts_.clear();
  eof_ = false;
  index_ = -1;
  current_ = -1;
}

void TTokenList::SetDelimiters(std::u16string_view value) {
  delim_ = CharSet(value);
  TextChanged();
}

void TTokenList::SetWhiteSpaces(std::u16string_view value) {
  white_ = CharSet(value);
  TextChanged();
}

void TTokenList::SetQuotationMarks(std::u16string_view value) {
  quotes_ = CharSet(value);
  TextChanged();
}

void TTokenList::SetUseQuotationMarks(bool value) {
  useQuotes_ = value;
  TextChanged();
}

bool TTokenList::ScanStep(size_t& pos, size_t& start, std::u16string* out) const {
  // Locals, so the hot loops keep position and sets in registers.
  const char16_t* s = text_.c_str();
  const CharSet& delim = delim_;
  const CharSet& white = white_;
  const CharSet& quotes = quotes_;
  const bool quoting = useQuotes_;
  size_t p = pos;
  while (s[p] && white.Has(s[p]) && !delim.Has(s[p]) && !(quoting && quotes.Has(s[p]))) ++p;
  start = p;
  bool produced = false;
  // A character in both the white-space and the quotation-mark set stops the skip above, so
  // it opens a quote here; were it skipped as white space instead, the scan would stand still.
  if (const char16_t c = s[p]; c && (!white.Has(c) || (quoting && quotes.Has(c)))) {
    produced = true;
    if (!quoting) {
      while (s[p] && !delim.Has(s[p])) ++p;
      if (out) out->assign(s + start, p - start);
    } else {
      if (out) out->clear();
      while (s[p] && !delim.Has(s[p])) {
        const char16_t ch = s[p];
        if (quotes.Has(ch)) {
          // No escape: the quoted stretch runs to the same mark or to the end of the text.
          const size_t from = ++p;
          while (s[p] && s[p] != ch) ++p;
          if (out) out->append(s + from, p - from);
          if (s[p]) ++p;
        } else {
          if (out) out->push_back(ch);
          ++p;
        }
      }
    }
  }
  if (s[p] && delim.Has(s[p])) ++p;  // exactly one delimiter ends a token
  pos = p;
  return produced;
}

const std::u16string& TTokenList::Stored(int index) {
  if (index < 0 || size_t(index) >= read_) throw std::out_of_range("token index out of range");
  current_ = index;
  return tokens_[size_t(index)];
}

const std::u16string& TTokenList::First() {
  Reset();
  return Next();
}

const std::u16string& TTokenList::Next() {
  ++index_;
  current_ = -1;
  if (index_ < static_cast<int>(read_)) return Stored(index_);
  do {
    if (tokens_.size() <= read_) tokens_.emplace_back();
    size_t start = 0;
    const bool produced = ScanStep(pos_, start, &tokens_[read_]);
    eof_ = text_.c_str()[pos_] == 0;
    if (produced) {
      starts_.push_back(start);
      index_ = current_ = static_cast<int>(read_++);
      break;
    }
  } while (!eof_);
  return CurrentToken();
}

const std::u16string& TTokenList::Prior() {
  --index_;
  return Token(index_);
}

const std::u16string& TTokenList::Last() {
  index_ = static_cast<int>(Count()) - 1;
  return Token(index_);
}

void TTokenList::ReadUpTo(int index) {
  if (read_ == 0) First();
  while (static_cast<int>(read_) <= index && !eof_) Next();
}

const std::u16string& TTokenList::Token(int index) {
  if (index < static_cast<int>(read_)) return Stored(index);
  ReadUpTo(index);
  // Past the last token the answer is the empty string, not whatever was read last.
  current_ = index < static_cast<int>(read_) ? index : -1;
  return CurrentToken();
}

int TTokenList::Pos(int index) {
  if (index < 0) throw std::out_of_range("token index out of range");
  if (index >= static_cast<int>(read_)) ReadUpTo(index);
  return static_cast<int>(index < static_cast<int>(read_) ? starts_[size_t(index)] : pos_);
}

uint16_t TTokenList::Count() {
  if (!count_) {
    uint32_t n = 0;
    size_t p = 0, start = 0;
    do {
      if (ScanStep(p, start, nullptr)) ++n;
    } while (text_.c_str()[p] != 0);
    count_ = n;
  }
  return static_cast<uint16_t>(*count_);
}

void TTokenList::SetIndex(int value) {
  if (value == index_) return;
  if (value < -1) throw std::out_of_range("token index out of range");
  if (value < static_cast<int>(read_)) {
    index_ = value;
    return;
  }
  ReadUpTo(value);
  if (value < static_cast<int>(read_)) {
    index_ = current_ = value;
  } else {
    index_ = static_cast<int>(read_);  // one past the last: the next Next gives the empty string
    current_ = -1;
  }
}

}  // namespace kx
