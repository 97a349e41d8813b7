#include "text/text_file.h"

#include <cstring>

#include "platform/locale_text.h"
#include "platform/narrow_text.h"
#include "platform/utf8.h"

namespace kx {
namespace {

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  // An odd last byte cannot form a code unit and is dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
    out.push_back(bigEndian ? char16_t(b0 << 8 | b1) : char16_t(b1 << 8 | b0));
  }
  for (size_t i = 0; i < out.size(); ++i) {
    if (IsHigh(out[i]) && i + 1 < out.size() && IsLow(out[i + 1]))
      ++i;
    else if (IsHigh(out[i]) || IsLow(out[i]))
      out[i] = u'\uFFFD';
  }
  return out;
}

// Calls `line(at, size)` for every line of `t`: CR LF, LF and CR each end one, and a break
// at the very end adds no empty line.
template <typename Char>
size_t LineEnd(std::basic_string_view<Char> t, size_t at) {
  const size_t n = t.size();
  while (at < n && t[at] != Char('\n') && t[at] != Char('\r')) ++at;
  return at;
}

// Bytes: the line feed and a carriage return before it are found by memchr, which reads
// many bytes per step (a list of short lines spends most of its loading time here).
size_t LineEnd(std::string_view t, size_t at) {
  const char* base = t.data();
  const char* lf = static_cast<const char*>(std::memchr(base + at, '\n', t.size() - at));
  const size_t limit = lf ? size_t(lf - base) : t.size();
  const char* cr = static_cast<const char*>(std::memchr(base + at, '\r', limit - at));
  return cr ? size_t(cr - base) : limit;
}

template <typename Char, typename F>
void ForEachLine(std::basic_string_view<Char> t, F&& line) {
  const size_t n = t.size();
  for (size_t at = 0; at < n;) {
    size_t end = LineEnd(t, at);
    line(at, end - at);
    if (end + 1 < n && t[end] == Char('\r') && t[end + 1] == Char('\n')) ++end;
    at = end + 1;
  }
}

}  // namespace

std::u16string DecodeTextFile(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return platform::FromUtf8Text(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return DecodeUtf16(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return DecodeUtf16(bytes.substr(2), true);
  std::u16string text;
  if (platform::UnmarkedTextMayBeUtf8() && platform::FromValidUtf8(bytes, text)) return text;
  return platform::OemToWide(bytes);
}

std::vector<std::u16string> DecodeStringListFile(std::string_view bytes) {
  const bool marked =
      bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
  std::u16string text = marked ? DecodeTextFile(bytes) : platform::NarrowToWide(bytes);
  if (const size_t zero = text.find(u'\0'); zero != std::u16string::npos) text.resize(zero);
  std::vector<std::u16string> lines;
  const std::u16string_view t = text;
  ForEachLine(t, [&](size_t at, size_t size) { lines.emplace_back(t.substr(at, size)); });
  return lines;
}

bool IsMarkedTextFile(std::string_view bytes) {
  return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

std::vector<std::string_view> NarrowStringListLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  std::vector<std::string_view> lines;
  lines.reserve(bytes.size() / 32);
  ForEachLine(bytes, [&](size_t at, size_t size) { lines.push_back(bytes.substr(at, size)); });
  return lines;
}

void TextLines::Clear() {
  bytes_ = std::string();
  wide_ = std::u16string();
  lines_ = std::vector<Line>();
}

template <typename Char>
void TextLines::Split(std::basic_string_view<Char> t) {
  ForEachLine(t, [this](size_t at, size_t size) { lines_.push_back({uint32_t(at), uint32_t(size)}); });
}

bool TextLines::Assign(std::string bytes) {
  Clear();
  if (bytes.size() >= (uint64_t(1) << 32)) return false;
  std::string_view b = bytes;
  if (b.starts_with("\xFF\xFE") || b.starts_with("\xFE\xFF")) {
    encoding_ = Encoding::Utf16;
    wide_ = DecodeUtf16(b.substr(2), b[0] == '\xFE');
    bytes = std::string();
    Split(std::u16string_view(wide_));
    return true;
  }
  size_t skip = 0;
  if (b.starts_with("\xEF\xBB\xBF")) {
    encoding_ = Encoding::Utf8;
    skip = 3;
  } else {
    encoding_ = platform::UnmarkedTextMayBeUtf8() && platform::IsValidUtf8(b) ? Encoding::Utf8 : Encoding::Oem;
  }
  bytes_ = std::move(bytes);
  bytes_.erase(0, skip);
  Split(std::string_view(bytes_));
  return true;
}

void TextLines::Get(size_t i, std::u16string& out, size_t units) const {
  const Line& l = lines_[i];
  if (encoding_ == Encoding::Utf16) {
    out.assign(std::u16string_view(wide_).substr(l.at, std::min<size_t>(l.size, units)));
    return;
  }
  std::string_view line = std::string_view(bytes_).substr(l.at, l.size);
  if (encoding_ == Encoding::Oem) {
    platform::OemToWideInto(line.substr(0, units), out);
    return;
  }
  // Every code unit takes at most three bytes (two for the halves of a pair), so this many
  // bytes hold the first `units` units even where the cut ends inside a sequence.
  if (units < line.size() / 4) line = line.substr(0, 4 * (units + 1));
  platform::FromUtf8TextInto(line, out);
}

std::u16string_view CutUnits(std::u16string_view text, size_t max) {
  if (text.size() <= max) return text;
  if (max > 0 && IsHigh(text[max - 1]) && IsLow(text[max])) --max;
  return text.substr(0, max);
}

}  // namespace kx
