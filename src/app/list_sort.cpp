#include "app/list_sort.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "app/file_scan.h"
#include "platform/locale_text.h"
#include "text/case_tables.h"

namespace kx {
namespace {

// For two pure-ASCII lines the collation reduces to comparing per-character ranks, which
// avoids both the collator and sort keys for the bulk of a file list; other pairs go to the
// collator itself. Both agree on every pair, so together they form one consistent order.
bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// <0, 0, >0 by ranks; `sep` is the character the field separator stands for.
int CompareByRanks(std::string_view a, std::string_view b, const unsigned char* rank, unsigned char sep) {
  size_t i = 0, n = std::min(a.size(), b.size());
  while (i < n && a[i] == b[i]) ++i;  // equal bytes have equal ranks
  size_t j = i;
  for (;;) {
    unsigned char ra = 0, rb = 0;
    while (i < a.size()) {
      unsigned char c = static_cast<unsigned char>(a[i++]);
      ra = rank[c == kFieldSep ? sep : c];
      if (ra) break;
    }
    while (j < b.size()) {
      unsigned char c = static_cast<unsigned char>(b[j++]);
      rb = rank[c == kFieldSep ? sep : c];
      if (rb) break;
    }
    if (ra != rb) return ra < rb ? -1 : 1;
    if (ra == 0) return 0;  // both ended
  }
}

}  // namespace

void SortLinesIgnoringCase(std::vector<std::string_view>& lines, bool separatorAsBar) {
  const unsigned char* ranks = AsciiRanks();
  unsigned char sep = separatorAsBar ? '|' : static_cast<unsigned char>(kFieldSep);
  std::vector<unsigned char> ascii(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) ascii[i] = ranks && IsAscii(lines[i]);
  std::vector<uint32_t> order(lines.size());
  std::iota(order.begin(), order.end(), 0u);
  std::string ta, tb;
  auto text = [&](std::string_view s, std::string& buf) -> std::string_view {
    if (!separatorAsBar || s.find(kFieldSep) == std::string_view::npos) return s;
    buf.assign(s);
    std::replace(buf.begin(), buf.end(), kFieldSep, '|');
    return buf;
  };
  std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
    if (ascii[x] && ascii[y]) return CompareByRanks(lines[x], lines[y], ranks, sep) < 0;
    return platform::CompareUtf8Text(text(lines[x], ta), text(lines[y], tb), true) < 0;
  });
  std::vector<std::string_view> sorted(lines.size());
  for (size_t i = 0; i < order.size(); ++i) sorted[i] = lines[order[i]];
  lines.swap(sorted);
}

void MergeSortLines(std::vector<std::string_view>& lines, const TLineCompare& compare) {
  const size_t n = lines.size();
  if (n < 2) return;
  std::vector<std::string_view> other(n);
  std::vector<std::string_view>* from = &lines;
  std::vector<std::string_view>* to = &other;
  // Bottom-up: runs of `width` are merged pairwise into the other buffer; every line is
  // copied exactly once per pass, whatever the comparison says.
  for (size_t width = 1; width < n; width = width <= n / 2 ? width * 2 : n) {
    const std::vector<std::string_view>& src = *from;
    std::vector<std::string_view>& dst = *to;
    for (size_t lo = 0; lo < n; lo += std::min(2 * width, n - lo)) {
      const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) dst[k++] = compare(src[i], src[j]) > 0 ? src[j++] : src[i++];
      while (i < mid) dst[k++] = src[i++];
      while (j < hi) dst[k++] = src[j++];
    }
    std::swap(from, to);
  }
  if (from != &lines) lines.swap(other);
}

}  // namespace kx
