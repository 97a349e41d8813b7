#include "app/list_sort.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/file_scan.h"
#include "platform/locale_text.h"

namespace {

// Whatever shortcut the sort takes, its result must be ordered by the collation itself.
void ExpectCollationOrder(const std::vector<std::string_view>& lines) {
  for (size_t i = 1; i < lines.size(); ++i)
    ASSERT_LE(kx::platform::CompareUtf8Text(lines[i - 1], lines[i], true), 0)
        << "'" << lines[i - 1] << "' before '" << lines[i] << "'";
}

TEST(ListSort, RandomLinesFollowTheCollation) {
  std::mt19937 rng(7);
  const std::string ascii = " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~\t";
  const std::vector<std::string> wide = {"ä", "Ä", "ö", "ß", "é", "€"};
  for (bool withUmlauts : {false, true}) {
    std::vector<std::string> store;
    for (int i = 0; i < 3000; ++i) {
      std::string s = i % 3 ? "/data/Dir" : "";  // long equal prefixes, as in path lists
      int n = int(rng() % 12);
      for (int k = 0; k < n; ++k) {
        if (withUmlauts && rng() % 8 == 0)
          s += wide[rng() % wide.size()];
        else
          s += ascii[rng() % ascii.size()];
      }
      store.push_back(s);
    }
    std::vector<std::string_view> lines(store.begin(), store.end());
    kx::SortLinesIgnoringCase(lines, false);
    ExpectCollationOrder(lines);
  }
}

TEST(ListSort, CaseIgnoredAndSeparatorCountsAsBar) {
  std::vector<std::string> store = {"b", "A", "a|c", std::string("a") + kx::kFieldSep + "b", "Äpfel", "zebra", "ab"};
  std::vector<std::string_view> lines(store.begin(), store.end());
  kx::SortLinesIgnoringCase(lines, true);
  std::vector<std::string> got(lines.begin(), lines.end());
  // The separator sorts as "|" does: "a|b" before "a|c", both after "A" and before "ab".
  std::vector<std::string> expected = {"A", std::string("a") + kx::kFieldSep + "b", "a|c", "ab", "Äpfel", "b", "zebra"};
  EXPECT_EQ(got, expected);
}

}  // namespace
