#include "text/text_file.h"

#include "platform/platform.h"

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

}  // namespace

std::u16string DecodeTextFile(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return platform::WidenText(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return DecodeUtf16(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return DecodeUtf16(bytes.substr(2), true);
  if (platform::IsValidUtf8(bytes)) return platform::WidenText(bytes);
  return platform::OemToWide(bytes);
}

std::u16string_view CutUnits(std::u16string_view text, size_t max) {
  if (text.size() <= max) return text;
  if (max > 0 && IsHigh(text[max - 1]) && IsLow(text[max])) --max;
  return text.substr(0, max);
}

}  // namespace kx
