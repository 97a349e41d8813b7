// Whole-text wildcard comparison with a simple (* ?) and an extended (* ? + [set] \x) syntax.
// File names are compared in UTF-16 code units.
#pragma once

#include <string_view>

namespace kx {

// Safe for any two strings: time O(text × mask) at worst, no recursion; the only memory used
// is the case-folded copies when IgnoreCase is set.
bool CompareWildcard(std::u16string_view Text, std::u16string_view Mask, bool IgnoreCase,
                     bool Simple);
// The same on code points (the script string library): "?", "+" and set members are whole
// characters beyond U+FFFF too.
bool CompareWildcard(std::u32string_view Text, std::u32string_view Mask, bool IgnoreCase,
                     bool Simple);

// The file-name rule: a mask ending in "." compares names without extension as name + ".".
// Extended syntax, case folded. `name` must not contain a path.
bool MatchFileNameWildcard(std::u16string_view name, std::u16string_view mask);

}  // namespace kx
