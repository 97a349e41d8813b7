// Parenthesised mask items: names selected by sound (Cologne, Metaphone, phonet) or by
// edit distance. An item is compiled once per walk into a text and a kind code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

struct FuzzyMask {
  std::u16string Text;  // the code (or name part for distances) kept in the item
  int32_t Kind = 0;     // ±1..±20, ±1000000, ±2000000, ±3000000
};

// Compiles an item that begins with "(". False when it cannot be compiled.
bool CompileFuzzyMask(std::u16string_view item, FuzzyMask& out);
// Tests a file name (without directory) against a compiled item.
bool MatchFuzzyMask(std::u16string_view name, const FuzzyMask& mask);

}  // namespace kx
