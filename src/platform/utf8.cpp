// UTF-8 ↔ UTF-16 with the lossless escape of invalid bytes (U+DC80..U+DCFF). No system
// calls: every platform and every layer uses this one codec.
#include "platform/utf8.h"

#include <cstring>

namespace kx::platform {
namespace {

// Length of a well-formed UTF-8 sequence starting at s[i], 0 when malformed.
inline size_t SequenceLength(const unsigned char* s, size_t i, size_t n, uint32_t& cp) {
  unsigned char b = s[i];
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  auto cont = [&](size_t k) { return i + k < n && (s[i + k] & 0xC0) == 0x80; };
  if (b >= 0xC2 && b <= 0xDF) {
    if (!cont(1)) return 0;
    cp = (uint32_t(b & 0x1F) << 6) | (s[i + 1] & 0x3F);
    return 2;
  }
  if (b >= 0xE0 && b <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    cp = (uint32_t(b & 0x0F) << 12) | (uint32_t(s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    cp = (uint32_t(b & 0x07) << 18) | (uint32_t(s[i + 1] & 0x3F) << 12) |
         (uint32_t(s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
    if (cp < 0x10000 || cp > 0x10FFFF) return 0;
    return 4;
  }
  return 0;
}

}  // namespace

std::u16string FromUtf8(std::string_view narrow) {
  std::u16string out;
  FromUtf8Into(narrow, out);
  return out;
}

namespace {

enum class Invalid { Escape, Replace, Fail };

// Invalid bytes become U+DC80..U+DCFF (lossless, for names), U+FFFD, or end the decoding
// (false).
template <Invalid invalid>
bool Decode(std::string_view narrow, std::u16string& out) {
  // Every byte gives at most one code unit; write through a pointer and trim at the end.
  out.resize(narrow.size());
  char16_t* d = out.data();
  auto s = reinterpret_cast<const unsigned char*>(narrow.data());
  size_t n = narrow.size();
  size_t i = 0;
  for (; i < n && s[i] < 0x80; ++i) d[i] = char16_t(s[i]);  // the common all-ASCII run
  d += i;
  while (i < n) {
    if (s[i] < 0x80) {
      *d++ = char16_t(s[i++]);
      continue;
    }
    uint32_t cp;
    size_t len = SequenceLength(s, i, n, cp);
    if (len == 0) {
      if constexpr (invalid == Invalid::Fail) return false;
      *d++ = invalid == Invalid::Escape ? char16_t(0xDC00 + s[i]) : u'\uFFFD';
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      *d++ = char16_t(0xD800 + (cp >> 10));
      *d++ = char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      *d++ = char16_t(cp);
    }
    i += len;
  }
  out.resize(size_t(d - out.data()));
  return true;
}

}  // namespace

void FromUtf8Into(std::string_view narrow, std::u16string& out) { Decode<Invalid::Escape>(narrow, out); }

std::u16string FromUtf8Text(std::string_view utf8) {
  std::u16string out;
  Decode<Invalid::Replace>(utf8, out);
  return out;
}

void FromUtf8TextInto(std::string_view utf8, std::u16string& out) { Decode<Invalid::Replace>(utf8, out); }

bool FromValidUtf8(std::string_view utf8, std::u16string& out) { return Decode<Invalid::Fail>(utf8, out); }

void AppendUtf8(std::u16string_view w, std::string& out) {
  // At most three bytes per code unit; write through a pointer and trim at the end.
  size_t at = out.size();
  size_t n = w.size();
  size_t ascii = 0;  // the common all-ASCII run needs exactly one byte a unit
  for (uint64_t four; ascii + 4 <= n; ascii += 4) {
    memcpy(&four, w.data() + ascii, 8);
    if (four & 0xFF80FF80FF80FF80ull) break;
  }
  while (ascii < n && w[ascii] < 0x80) ++ascii;
  out.resize(at + ascii + 3 * (n - ascii));
  char* d = out.data() + at;
  size_t i = 0;
  for (; i < ascii; ++i) d[i] = char(w[i]);
  d += i;
  for (; i < n; ++i) {
    // Four ASCII units at a time: names mix a few other letters into mostly ASCII text.
    while (i + 4 <= n) {
      uint64_t four;
      memcpy(&four, w.data() + i, 8);
      if (four & 0xFF80FF80FF80FF80ull) break;
      d[0] = char(w[i]);
      d[1] = char(w[i + 1]);
      d[2] = char(w[i + 2]);
      d[3] = char(w[i + 3]);
      d += 4;
      i += 4;
    }
    if (i == n) break;
    uint32_t c = w[i];
    if (c < 0x80) {
      *d++ = char(c);
    } else if (c < 0x800) {
      *d++ = char(0xC0 | (c >> 6));
      *d++ = char(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
      uint32_t cp = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      ++i;
      *d++ = char(0xF0 | (cp >> 18));
      *d++ = char(0x80 | ((cp >> 12) & 0x3F));
      *d++ = char(0x80 | ((cp >> 6) & 0x3F));
      *d++ = char(0x80 | (cp & 0x3F));
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      *d++ = char(c & 0xFF);  // an escaped byte goes back as it came
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A lone surrogate has no UTF-8 form: U+FFFD, never the CESU bytes.
      *d++ = char(0xEF);
      *d++ = char(0xBF);
      *d++ = char(0xBD);
    } else {
      *d++ = char(0xE0 | (c >> 12));
      *d++ = char(0x80 | ((c >> 6) & 0x3F));
      *d++ = char(0x80 | (c & 0x3F));
    }
  }
  out.resize(size_t(d - out.data()));
}

std::string ToUtf8(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  AppendUtf8(wide, out);
  return out;
}

Utf8Char NextUtf8Char(std::string_view text, size_t at) {
  uint32_t cp = 0;
  auto s = reinterpret_cast<const unsigned char*>(text.data());
  size_t len = SequenceLength(s, at, text.size(), cp);
  return len ? Utf8Char{len, cp, true} : Utf8Char{1, s[at], false};
}

size_t Utf16Length(std::string_view text) {
  // The length of the decoded text: a unit per character below U+10000, two above, one per
  // invalid byte (escaped singly). Runs of ASCII go eight bytes at a time.
  auto s = reinterpret_cast<const unsigned char*>(text.data());
  size_t len = text.size(), i = 0;
  while (i + 8 <= len) {
    uint64_t word;
    memcpy(&word, s + i, 8);
    if (word & 0x8080808080808080ull) break;
    i += 8;
  }
  size_t n = i;
  while (i < len) {
    if (s[i] < 0x80) {
      ++n;
      ++i;
      continue;
    }
    uint32_t cp;
    size_t k = SequenceLength(s, i, len, cp);
    if (k == 0) {
      ++n;
      ++i;
    } else {
      n += cp >= 0x10000 ? 2 : 1;
      i += k;
    }
  }
  return n;
}

bool IsValidUtf8(std::string_view bytes) {
  auto s = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t i = 0; i < bytes.size();) {
    uint32_t cp;
    size_t len = SequenceLength(s, i, bytes.size(), cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

}  // namespace kx::platform
