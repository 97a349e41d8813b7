// MergeSortLines: ordered by a consistent comparison, a permutation under any other.
#include "app/list_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// The views point into store, which must outlive them.
std::vector<std::string_view> Views(const std::vector<std::string>& store) {
  return std::vector<std::string_view>(store.begin(), store.end());
}

TEST(MergeSortLines, OrdersStablyUnderAConsistentComparison) {
  std::mt19937 rng(3);
  for (size_t n = 0; n <= 70; ++n) {
    std::vector<std::string> store;
    for (size_t i = 0; i < n; ++i) store.push_back(std::to_string(rng() % 10) + ":" + std::to_string(i));
    std::vector<std::string_view> lines = Views(store), expected = lines;
    // By the digit before ":" only; equal keys keep their order.
    auto key = [](std::string_view s) { return s[0]; };
    std::stable_sort(expected.begin(), expected.end(), [&](auto a, auto b) { return key(a) < key(b); });
    // The comparison returns a negative, zero or positive int64_t, here the difference of the two
    // keys.
    kx::MergeSortLines(lines, [&](std::string_view a, std::string_view b) { return int64_t(key(a) - key(b)); });
    EXPECT_EQ(lines, expected) << n;
  }
}

TEST(MergeSortLines, AnyAnswerKeepsEveryLineWithinBoundedComparisons) {
  std::mt19937 rng(5);
  std::vector<std::string> store;
  for (int i = 0; i < 1000; ++i) store.push_back(std::to_string(i));
  // Every answer ignores the lines: random -1, 0 or 1, always equal, always greater, always less,
  // and random wide values; most of them form no consistent order.
  const std::vector<std::function<int64_t()>> answers = {
      [&] { return int64_t(rng() % 3) - 1; }, [] { return int64_t(0); }, [] { return int64_t(1); },
      [] { return int64_t(-1); }, [&] { return int64_t(rng()) - int64_t(rng()); }};
  for (const auto& answer : answers) {
    std::vector<std::string_view> lines = Views(store);
    size_t calls = 0;
    kx::MergeSortLines(lines, [&](std::string_view, std::string_view) {
      ++calls;
      return answer();
    });
    // The bound is n·ceil(log2 n); for 1000 lines that is 1000·10 = 10000 calls.
    EXPECT_LE(calls, lines.size() * size_t(std::ceil(std::log2(double(lines.size())))));
    // Sorting both by plain string order shows that the result is a permutation of the input, with
    // no line lost or doubled.
    std::vector<std::string_view> sorted = lines, all = Views(store);
    std::sort(sorted.begin(), sorted.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(sorted, all);
  }
}

}  // namespace
