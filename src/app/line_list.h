// A list of many text lines kept in large shared blocks: a line costs its text and one
// view, so a list of millions of entries stays close to the size of its text.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace kx {

class TLineList {
 public:
  size_t Count() const { return lines_.size(); }
  bool Empty() const { return lines_.empty(); }
  std::string_view operator[](size_t i) const { return lines_[i]; }
  auto begin() const { return lines_.begin(); }
  auto end() const { return lines_.end(); }

  void Add(std::string_view line) { lines_.push_back(Store(line)); }
  void Insert(size_t index, std::string_view line) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), Store(line));
  }
  void Clear() {
    lines_.clear();
    lines_.shrink_to_fit();
    blocks_.clear();
    used_ = capacity_ = 0;
  }
  // The lines themselves, for reordering (the text stays where it is).
  std::vector<std::string_view>& Lines() { return lines_; }

 private:
  static constexpr size_t kBlock = 1 << 20;

  std::string_view Store(std::string_view line) {
    if (line.empty()) return {};
    if (used_ + line.size() > capacity_) {
      capacity_ = std::max(kBlock, line.size());
      // Not zeroed: a short list touches only the first page of its block.
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(capacity_));
      used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    memcpy(at, line.data(), line.size());
    used_ += line.size();
    return {at, line.size()};
  }

  std::vector<std::string_view> lines_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t used_ = 0, capacity_ = 0;
};

}  // namespace kx
