// A list of many text lines kept in large shared blocks: a line costs its text and one
// view, so a list of millions of entries stays close to the size of its text.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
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
    inStoreOrder_ = false;
  }
  void Clear() {
    lines_.clear();
    lines_.shrink_to_fit();
    blocks_.clear();
    used_ = capacity_ = 0;
    inStoreOrder_ = true;
  }
  // The lines themselves, for reordering (the text stays where it is).
  std::vector<std::string_view>& Lines() {
    inStoreOrder_ = false;
    return lines_;
  }
  // Replaces each line, in order, by what `rewrite(line, out)` writes to `out` (a std::string).
  // While the lines are in the order they were added, each block of old text is released as
  // soon as it has been read, so the list is not held twice.
  template <class F>
  void Rewrite(F&& rewrite) {
    std::vector<Block> old;
    old.swap(blocks_);
    used_ = capacity_ = 0;
    size_t reading = 0;  // the old block the next line is read from
    std::string out;
    try {
      for (std::string_view& line : lines_) {
        if (inStoreOrder_ && !line.empty()) {
          while (reading < old.size() && !old[reading].Holds(line.data())) old[reading++].text.reset();
        }
        rewrite(line, out);
        line = Store(out);
      }
    } catch (...) {
      Clear();  // half old, half new: nothing of it can be used
      throw;
    }
    inStoreOrder_ = true;
  }

 private:
  static constexpr size_t kBlock = 1 << 20;

  struct Block {
    std::unique_ptr<char[]> text;
    size_t size;
    bool Holds(const char* p) const { return text && p >= text.get() && p < text.get() + size; }
  };

  std::string_view Store(std::string_view line) {
    if (line.empty()) return {};
    if (used_ + line.size() > capacity_) {
      capacity_ = std::max(kBlock, line.size());
      // Not zeroed: a short list touches only the first page of its block.
      blocks_.push_back({std::make_unique_for_overwrite<char[]>(capacity_), capacity_});
      used_ = 0;
    }
    char* at = blocks_.back().text.get() + used_;
    memcpy(at, line.data(), line.size());
    used_ += line.size();
    return {at, line.size()};
  }

  std::vector<std::string_view> lines_;
  std::vector<Block> blocks_;
  size_t used_ = 0, capacity_ = 0;
  bool inStoreOrder_ = true;  // lines_ lists the stored texts in the order they were stored
};

}  // namespace kx
