// Conversions with the system's code pages.
#include "platform/win32/code_page.h"

#include <algorithm>

namespace kx::platform::win32 {
namespace {

constexpr size_t kChunk = size_t(1) << 30;

// The actual code page of CP_ACP and CP_OEMCP.
UINT Resolve(UINT cp) { return cp == CP_ACP ? GetACP() : cp == CP_OEMCP ? GetOEMCP() : cp; }

// Where a chunk of at most kChunk bytes from `from` on may end without cutting a character:
// double-byte pages are walked from the chunk's start (a trail byte may look like a lead
// byte), UTF-8 steps back over continuation bytes.
size_t ByteCut(UINT cp, std::string_view bytes, size_t from) {
  size_t end = std::min(bytes.size(), from + kChunk);
  if (end == bytes.size()) return end;
  if (cp == CP_UTF8) {
    while (end > from + 1 && (BYTE(bytes[end]) & 0xC0) == 0x80) --end;
    return end;
  }
  CPINFO info;
  if (!GetCPInfo(cp, &info) || info.MaxCharSize == 1) return end;
  size_t at = from;
  while (at < end) {
    size_t step = IsDBCSLeadByteEx(cp, BYTE(bytes[at])) ? 2 : 1;
    if (at + step > end) break;
    at += step;
  }
  return at > from ? at : end;
}

}  // namespace

void AppendCodePageAsWide(UINT cp, std::string_view bytes, std::u16string& out) {
  cp = Resolve(cp);
  for (size_t done = 0; done < bytes.size();) {
    const size_t end = ByteCut(cp, bytes, done);
    const int len = int(end - done);
    const size_t at = out.size();
    out.resize(at + size_t(len));  // never more units than bytes
    int n = MultiByteToWideChar(cp, 0, bytes.data() + done, len, reinterpret_cast<wchar_t*>(out.data() + at), len);
    out.resize(at + size_t(std::max(n, 0)));
    done = end;
  }
}

void AppendWideAsCodePage(UINT cp, std::u16string_view wide, std::string& out) {
  cp = Resolve(cp);
  CPINFO info;
  const size_t perUnit = cp == CP_UTF8 ? 3 : (GetCPInfo(cp, &info) ? info.MaxCharSize : 2);
  // UTF-8 has no default character (and takes no flags); every other ANSI or OEM page does.
  const DWORD flags = cp == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  for (size_t done = 0; done < wide.size();) {
    size_t end = std::min(wide.size(), done + kChunk);
    if (end < wide.size() && wide[end - 1] >= 0xD800 && wide[end - 1] <= 0xDBFF) --end;  // a pair stays whole
    const int len = int(end - done);
    const size_t at = out.size();
    out.resize(at + size_t(len) * perUnit);
    int n = WideCharToMultiByte(cp, flags, W(wide.substr(done)), len, out.data() + at, int(out.size() - at), nullptr,
                                nullptr);
    out.resize(at + size_t(std::max(n, 0)));
    done = end;
  }
}

}  // namespace kx::platform::win32
