// An ordered list of wide strings, each item carrying one pointer-sized value beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// Texts and values sit in two parallel vectors; Add, Insert and Clear change both together, so
// Value(i) always belongs to item i.
class TStringList {
 public:
  size_t Count() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  void Add(std::u16string text, intptr_t value = 0) {
    items_.push_back(std::move(text));
    values_.push_back(value);
  }
  // index may be at most Count(); the new item takes that position and later items shift up by
  // one.
  void Insert(size_t index, std::u16string text, intptr_t value = 0) {
    items_.insert(items_.begin() + static_cast<ptrdiff_t>(index), std::move(text));
    values_.insert(values_.begin() + static_cast<ptrdiff_t>(index), value);
  }
  void Clear() {
    items_.clear();
    values_.clear();
  }
  const std::u16string& operator[](size_t i) const { return items_[i]; }
  std::u16string& operator[](size_t i) { return items_[i]; }
  intptr_t Value(size_t i) const { return values_[i]; }
  void SetValue(size_t i, intptr_t v) { values_[i] = v; }
  // Items, begin and end expose the texts only; values are reached by index through Value and
  // SetValue.
  const std::vector<std::u16string>& Items() const { return items_; }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<std::u16string> items_;
  std::vector<intptr_t> values_;
};

}  // namespace kx
