// A mask list as the walk and the script listings use it: items separated by ";", each a
// wildcard, a regular expression in braces ("{...}") or a fuzzy mask in parentheses
// ("(...)"). Compiled once, then tested against any number of names.
#pragma once

#include <memory>
#include <string_view>

namespace kx {

class MaskList {
 public:
  ~MaskList();
  MaskList(const MaskList&) = delete;
  MaskList& operator=(const MaskList&) = delete;

  // Null when an item cannot be compiled. An empty list matches every name; a list of
  // nothing but ";" matches none; a first item "*" decides alone.
  static std::unique_ptr<MaskList> Compile(std::u16string_view masks, bool allowRegEx, bool allowPhonetic);
  bool Matches(std::u16string_view name);

 private:
  MaskList();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kx
