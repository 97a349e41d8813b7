#include "app/list_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "app/columns.h"
#include "app/file_scan.h"
#include "platform/locale_text.h"
#include "platform/utf8.h"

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

// A list as a file walk gives it: long shared folders, names in several cases, umlauts
// precomposed and decomposed, expansions (ß), ignorable and blank-like characters, "|",
// empty fields, and many lines that only differ in case (ties).
std::vector<std::string> GeneratedEntries(uint32_t seed, size_t count) {
  std::mt19937 rng(seed);
  const std::vector<std::string> folders = {"/data/Bilder", "/data/bilder", "/data/Bilder/Ärger", "/data/Bilder-2",
                                            "/data/Bilder.alt", "/data/\xC3\xA4pfel", "/data/a\xCC\x88pfel", "/d"};
  const std::vector<std::string> parts = {"a", "A", "b", "ä", "Ä", "ß", "ss", "o\xCC\x88", "ö", "-", ".", " ",
                                          "\t", "\x01", "|", "_", "1", "10", "2", "é", "€", "z", "Z", "/"};
  std::vector<std::string> out;
  for (size_t i = 0; i < count; ++i) {
    std::string e = folders[rng() % folders.size()] + "/";
    for (int k = int(rng() % 6); k >= 0; --k) e += parts[rng() % parts.size()];
    if (rng() % 4 == 0 && !out.empty()) {
      // The same name in another case, or the same line again.
      e = out[rng() % out.size()];
      for (char& c : e)
        if (rng() % 2 && c >= 'a' && c <= 'z') c = char(c - 32);
      out.push_back(e);
      continue;
    }
    e += kx::kFieldSep;
    e += std::to_string(rng() % 3 ? rng() % 1000 : rng() % 10000000);  // a size column
    e += kx::kFieldSep;
    e += rng() % 5 ? parts[rng() % parts.size()] : "";  // a short text column, sometimes empty
    out.push_back(e);
  }
  return out;
}

// Sorting entries by their layout gives exactly what a stable sort of the formatted lines by
// the collator gives: the same order, equal lines in the order they came.
TEST(ListSort, EntriesSortAsTheirFormattedLinesWithTiesInOrder) {
  std::vector<std::string> store = GeneratedEntries(11, 4000);
  for (bool sizeFirst : {false, true}) {
    std::array<int32_t, 100> widths;
    widths.fill(-1);
    std::vector<std::string_view> fields;
    for (const std::string& e : store) {
      kx::SplitFields(e, fields);
      for (size_t j = 0; j < fields.size(); ++j)
        widths[j] = std::max(widths[j], int32_t(kx::platform::Utf16Length(fields[j])));
    }
    std::vector<bool> isSize = {sizeFirst, true, false};
    auto format = [&](std::string_view e) {
      std::string out;
      kx::SplitFields(e, fields);
      kx::DefaultLayout(fields, widths, isSize, out);
      return out;
    };
    std::vector<std::string> expected;
    for (const std::string& e : store) expected.push_back(format(e));
    std::stable_sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
      return kx::platform::CompareUtf8Text(a, b, true) < 0;
    });
    std::vector<std::string_view> lines(store.begin(), store.end());
    kx::SortEntriesByLayout(lines, widths, isSize);
    std::vector<std::string> got;
    for (std::string_view e : lines) got.push_back(format(e));
    EXPECT_EQ(got, expected) << "size column first: " << sizeFirst;
  }
}

// The stored lines and the "|" reading of the separator: the same exact order.
TEST(ListSort, LinesSortAsTheCollatorWithTiesInOrder) {
  std::vector<std::string> store = GeneratedEntries(5, 4000);
  for (bool bars : {false, true}) {
    auto text = [&](std::string s) {
      if (bars) std::replace(s.begin(), s.end(), kx::kFieldSep, '|');
      return s;
    };
    std::vector<std::string> expected(store);
    std::stable_sort(expected.begin(), expected.end(), [&](const std::string& a, const std::string& b) {
      return kx::platform::CompareUtf8Text(text(a), text(b), true) < 0;
    });
    std::vector<std::string_view> lines(store.begin(), store.end());
    kx::SortLinesIgnoringCase(lines, bars);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), expected) << "bars: " << bars;
  }
}

}  // namespace
