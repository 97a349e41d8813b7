#include "app/list_sort.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <string>

#include "app/columns.h"
#include "app/file_scan.h"
#include "platform/locale_text.h"
#include "text/case_tables.h"

namespace kx {
namespace {

// How a line reads when it is compared.
enum class TextForm {
  Stored,  // as stored
  Bars,    // the field separator read as "|"
  Layout,  // as the default layout formats the entry line
};

// The bytes two texts share at their start.
size_t CommonPrefix(const char* a, const char* b, size_t n) {
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= n; i += 8) {
      uint64_t x, y;
      memcpy(&x, a + i, 8);
      memcpy(&y, b + i, 8);
      if (x != y) return i + size_t(std::countr_zero(x ^ y)) / 8;
    }
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

bool Wide(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// Where the last non-ASCII byte of `s` ends (0: none), eight bytes at a time.
size_t WideEnd(std::string_view s) {
  size_t end = s.size();
  for (; end >= 8; end -= 8) {
    uint64_t word;
    memcpy(&word, s.data() + end - 8, 8);
    if (word & 0x8080808080808080ull) break;
  }
  while (end > 0 && !Wide(s[end - 1])) --end;
  return end;
}

// Orders the lines of a list by the collation. Most pairs share a long start (paths of one
// folder): that is skipped word by word up to a point no collation element spans (an ASCII
// character on both sides, which no tailoring these ranks allow touches), and when what
// remains of both lines is ASCII it is compared by per-character ranks. Only the other pairs
// reach the collator, with the rest of their texts. Ranks and collator agree on every pair,
// so together they form one consistent order.
class LineOrder {
 public:
  LineOrder(const std::vector<std::string_view>& lines, TextForm form, const std::array<int32_t, 100>* widths,
            const std::vector<bool>* isSize)
      : lines_(lines), form_(form), widths_(widths), isSize_(isSize), ranks_(AsciiRanks()) {
    // Facts of each line, found once: how far its text is the stored bytes, and where its
    // last non-ASCII byte ends.
    facts_.resize(lines.size());
    const bool firstLeft = form != TextForm::Layout || isSize->empty() || !(*isSize)[0];
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string_view s = lines[i];
      size_t verbatim = 0;
      if (firstLeft) verbatim = form == TextForm::Layout ? std::min(s.find(kFieldSep), s.size()) : s.size();
      size_t wide = WideEnd(s);
      if (s.size() > UINT32_MAX) verbatim = 0, wide = UINT32_MAX;
      facts_[i] = {uint32_t(verbatim), uint32_t(wide)};
    }
  }

  int Compare(uint32_t x, uint32_t y) {
    std::string_view a = lines_[x], b = lines_[y];
    const Facts &fa = facts_[x], &fb = facts_[y];
    size_t p = 0;
    if (ranks_) {
      p = CommonPrefix(a.data(), b.data(), std::min(fa.verbatim, fb.verbatim));
      if (p < fa.verbatim && p < fb.verbatim && (p == 0 || !Wide(a[p - 1])) && !Wide(a[p]) && !Wide(b[p])) {
        // The first different characters differ in their primary weight: that decides,
        // whatever follows.
        unsigned char ra = ranks_[static_cast<unsigned char>(a[p])], rb = ranks_[static_cast<unsigned char>(b[p])];
        if (ra && rb && ra != rb) return ra < rb ? -1 : 1;
      }
      while (p > 0 && (Wide(a[p - 1]) || (p < fa.verbatim && Wide(a[p])) || (p < fb.verbatim && Wide(b[p])))) --p;
      if (fa.wideEnd <= p && fb.wideEnd <= p) return CompareRanks(x, y, p);
    }
    std::string_view ta = Text(x, y), tb = Text(y, x);
    return platform::CompareUtf8Text(ta.substr(p), tb.substr(p), true);
  }

 private:
  struct Facts {
    uint32_t verbatim;  // the text starts with this many bytes of the line
    uint32_t wideEnd;   // the text from here on is ASCII
  };

  // Both texts from byte p on are ASCII: compared rank by rank, skipping ignorable ones.
  int CompareRanks(uint32_t x, uint32_t y, size_t p) const {
    std::string_view a = lines_[x], b = lines_[y];
    if (form_ == TextForm::Layout)
      return CompareRanks(TLayoutReader(a, *widths_, *isSize_, p, facts_[x].verbatim),
                          TLayoutReader(b, *widths_, *isSize_, p, facts_[y].verbatim));
    return CompareRanks(StoredReader{a, p}, StoredReader{b, p});
  }

  struct StoredReader {
    std::string_view s;
    size_t at;
    int Next() { return at < s.size() ? static_cast<unsigned char>(s[at++]) : -1; }
  };

  template <class Reader>
  int CompareRanks(Reader a, Reader b) const {
    const unsigned char sep = form_ == TextForm::Bars ? '|' : static_cast<unsigned char>(kFieldSep);
    auto next = [&](Reader& r) {
      for (int c; (c = r.Next()) >= 0;)
        if (unsigned char rank = ranks_[c == kFieldSep ? sep : c]) return rank;
      return static_cast<unsigned char>(0);
    };
    for (;;) {
      unsigned char ra = next(a), rb = next(b);
      if (ra != rb) return ra < rb ? -1 : 1;
      if (ra == 0) return 0;  // both ended
    }
  }

  // The text of line `id` for the collator. The two texts made last are kept: a sort compares
  // one line (its pivot) with many others. `keep` is the other line of the pair.
  std::string_view Text(uint32_t id, uint32_t keep) {
    std::string_view s = lines_[id];
    if (form_ == TextForm::Stored || (form_ == TextForm::Bars && s.find(kFieldSep) == std::string_view::npos))
      return s;
    Made* slot = made_[0].id == id ? &made_[0] : made_[1].id == id ? &made_[1] : nullptr;
    if (slot) return slot->text;
    slot = made_[0].id == keep ? &made_[1] : &made_[0];
    slot->id = id;
    if (form_ == TextForm::Bars) {
      slot->text.assign(s);
      std::replace(slot->text.begin(), slot->text.end(), kFieldSep, '|');
    } else {
      SplitFields(s, fields_);
      DefaultLayout(fields_, *widths_, *isSize_, slot->text);
    }
    return slot->text;
  }

  struct Made {
    uint32_t id = UINT32_MAX;
    std::string text;
  };

  const std::vector<std::string_view>& lines_;
  const TextForm form_;
  const std::array<int32_t, 100>* widths_;
  const std::vector<bool>* isSize_;
  const unsigned char* ranks_;  // null: every pair goes to the collator
  std::vector<Facts> facts_;
  Made made_[2];
  std::vector<std::string_view> fields_;
};

void Sort(std::vector<std::string_view>& lines, TextForm form, const std::array<int32_t, 100>* widths = nullptr,
          const std::vector<bool>* isSize = nullptr) {
  std::vector<uint32_t> order(lines.size());
  std::iota(order.begin(), order.end(), 0u);
  {
    LineOrder by(lines, form, widths, isSize);
    // Equal lines keep their order: the result does not depend on the sort's inner workings.
    std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
      int c = by.Compare(x, y);
      return c < 0 || (c == 0 && x < y);
    });
  }
  // Lines move into their places cycle by cycle, without a second list.
  std::vector<bool> placed(lines.size());
  for (size_t start = 0; start < lines.size(); ++start) {
    if (placed[start]) continue;
    std::string_view first = lines[start];
    size_t to = start;
    for (size_t from = order[to]; from != start; to = from, from = order[to]) {
      lines[to] = lines[from];
      placed[to] = true;
    }
    lines[to] = first;
    placed[to] = true;
  }
}

}  // namespace

void SortLinesIgnoringCase(std::vector<std::string_view>& lines, bool separatorAsBar) {
  Sort(lines, separatorAsBar ? TextForm::Bars : TextForm::Stored);
}

void SortEntriesByLayout(std::vector<std::string_view>& lines, const std::array<int32_t, 100>& widths,
                         const std::vector<bool>& isSize) {
  Sort(lines, TextForm::Layout, &widths, &isSize);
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
