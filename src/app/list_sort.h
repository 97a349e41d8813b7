// Sorting list lines the way the platform's string list sorts: whole lines compared
// ignoring case, locale-aware.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace kx {

// Sorts views of narrow lines. With `separatorAsBar` the internal field separator counts as
// the "|" it stands for. Lines that compare equal keep their order.
void SortLinesIgnoringCase(std::vector<std::string_view>& lines, bool separatorAsBar);
// Sorts entry lines in the order SortLinesIgnoringCase gives their default layouts
// (DefaultLayout with these widths), without making the formatted lines.
void SortEntriesByLayout(std::vector<std::string_view>& lines, const std::array<int32_t, 100>& widths,
                         const std::vector<bool>& isSize);

// <0: a belongs before b; 0: equal; >0: after.
using TLineCompare = std::function<int64_t(std::string_view a, std::string_view b)>;
// Sorts by a comparison that may answer anything (a script's): a merge sort that only ever
// asks which of two heads goes first, so an inconsistent answer costs the order, never a
// line, a crash or a hang. At most about n log2 n comparisons.
void MergeSortLines(std::vector<std::string_view>& lines, const TLineCompare& compare);

}  // namespace kx
