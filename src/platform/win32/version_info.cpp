// Reads the version resource of an executable through the system's version API. The string
// entries are read from the resource's own layout, since the API finds them only by name and
// the caller wants all of them in stored order.
#include "platform/version_info.h"

#include <cstring>
#include <vector>

#include "platform/win32/long_path.h"
#include "platform/win32/windows_api.h"

namespace kx::platform {
namespace {

// One block of the resource: length, value length, type (1: text), key, value, children;
// each part starts at a multiple of four bytes from the start of the resource. Every length
// read is checked against the block around it, so a damaged resource ends the reading.
struct Block {
  std::u16string key;
  const BYTE* value = nullptr;
  size_t valueBytes = 0;
  bool text = false;
  const BYTE* children = nullptr;
  const BYTE* end = nullptr;
};

class Reader {
 public:
  explicit Reader(const std::vector<BYTE>& data) : base_(data.data()) {}

  const BYTE* Align(const BYTE* p) const { return base_ + ((p - base_ + 3) & ~ptrdiff_t(3)); }

  // The block at `p`, which must lie before `limit`.
  bool Read(const BYTE* p, const BYTE* limit, Block& b) const {
    if (limit - p < 6) return false;
    WORD length, valueLength, type;
    memcpy(&length, p, 2);
    memcpy(&valueLength, p + 2, 2);
    memcpy(&type, p + 4, 2);
    if (length < 6 || length > limit - p) return false;
    b.end = p + length;
    const BYTE* k = p + 6;
    size_t units = 0;
    for (;; ++units) {
      if (b.end - k < ptrdiff_t(2 * units + 2)) return false;
      char16_t c;
      memcpy(&c, k + 2 * units, 2);
      if (c == 0) break;
    }
    b.key.resize(units);
    memcpy(b.key.data(), k, 2 * units);
    b.text = type == 1;
    b.value = std::min(Align(k + 2 * units + 2), b.end);
    b.valueBytes = std::min<size_t>(b.text ? size_t(valueLength) * 2 : valueLength, size_t(b.end - b.value));
    b.children = std::min(Align(b.value + b.valueBytes), b.end);
    return true;
  }

 private:
  const BYTE* base_;
};

std::u16string TextValue(const Block& b) {
  std::u16string v(b.valueBytes / 2, u'\0');
  memcpy(v.data(), b.value, v.size() * 2);
  size_t nul = v.find(u'\0');
  if (nul != std::u16string::npos) v.resize(nul);  // the stored terminator
  return v;
}

bool SameHex(std::u16string_view key, uint16_t lang, uint16_t cp) {
  if (key.size() != 8) return false;
  auto hex = [](char16_t c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  uint32_t v = 0;
  for (char16_t c : key) v = v * 16 + uint32_t(hex(c));
  return v == (uint32_t(lang) << 16 | cp);
}

}  // namespace

bool ReadVersionResource(const std::u16string& file, VersionResource& out) {
  const std::wstring path = win32::SysPath(file);
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return false;
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return false;
  out = VersionResource{};
  void* p = nullptr;
  UINT len = 0;
  if (VerQueryValueW(data.data(), L"\\", &p, &len) && len >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(p);
    out.FileFlags = fixed->dwFileFlags & fixed->dwFileFlagsMask;
  }
  bool translated = false;
  if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &p, &len) && len >= 4) {
    WORD pair[2];
    memcpy(pair, p, 4);
    out.Language = pair[0];
    out.CodePage = pair[1];
    translated = true;
  }
  // VS_VERSION_INFO > StringFileInfo > one table per language > the strings.
  Reader r(data);
  Block root, info, table, entry;
  const BYTE* end = data.data() + data.size();
  if (!r.Read(data.data(), end, root)) return false;
  for (const BYTE* at = root.children; r.Read(at, root.end, info); at = r.Align(info.end)) {
    if (info.key != u"StringFileInfo") continue;
    for (const BYTE* t = info.children; r.Read(t, info.end, table); t = r.Align(table.end)) {
      // The table of the language the translation names (the first one without it).
      if (translated && !SameHex(table.key, out.Language, out.CodePage)) continue;
      for (const BYTE* e = table.children; r.Read(e, table.end, entry); e = r.Align(entry.end))
        out.Strings.emplace_back(entry.key, TextValue(entry));
      return true;
    }
  }
  return true;
}

}  // namespace kx::platform
