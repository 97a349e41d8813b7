// Sorting list lines the way the platform's string list sorts: whole lines compared
// ignoring case, locale-aware.
#pragma once

#include <string_view>
#include <vector>

namespace kx {

// Sorts views of narrow lines. With `separatorAsBar` the internal field separator counts as
// the "|" it stands for. The order of equal lines is not defined.
void SortLinesIgnoringCase(std::vector<std::string_view>& lines, bool separatorAsBar);

}  // namespace kx
