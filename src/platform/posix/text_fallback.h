// Collation used when the ICU libraries cannot be loaded at run time: code units compared
// after simple upper-casing (case-insensitive), ties broken by the units themselves when
// case counts. No language rules, but a total order that the case-insensitive comparison,
// its keys and the case-respecting comparison agree on.
#pragma once

#include <string>
#include <string_view>

namespace kx::platform::fallback {

int CompareText(std::u16string_view a, std::u16string_view b, bool ignoreCase);
// Big-endian upper-cased code units: bytewise order and equality are CompareText's.
void CollationKey(std::u16string_view text, std::string& out);

}  // namespace kx::platform::fallback
