// The default line layout, the CSV form of entry lines and width measuring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/columns.h"
#include "app/file_scan.h"

namespace {

// Joins the fields with kFieldSep as entry lines store them: a separator goes before every field
// but the first, so Entry({"x", ""}) is "x", a separator and nothing after it.
std::string Entry(std::initializer_list<std::string> fields) {
  std::string e;
  for (const auto& f : fields) {
    if (!e.empty() || &f != fields.begin()) e += kx::kFieldSep;
    e += f;
  }
  return e;
}

TEST(Layout, PadsLeftAlignedAndRightAlignsSizes) {
  // -1 marks a column as unmeasured; only the first three columns get widths.
  std::array<int32_t, 100> w;
  w.fill(-1);
  w[0] = 8;
  w[1] = 5;
  w[2] = 3;
  struct {
    std::vector<std::string_view> fields;
    std::vector<bool> isSize;
    std::string expected;
  } cases[] = {
      {{"/a/x", "12", "ab"}, {false, true, false}, "/a/x" + std::string(9, ' ') + "12  ab "},
      {{"/a/xyz.txt", "123456", "a"}, {false, true, false}, "/a/xyz.txt  123456  a  "},  // longer fields push
      {{"ä", "1", "b", "extra"}, {false, true, false}, "ä" + std::string(13, ' ') + "1  b    extra"},  // unmeasured: no padding
      {{"", "1"}, {false, true}, std::string(14, ' ') + "1"},
  };
  // One output string serves all cases; each expected value is complete, so every call must
  // replace the earlier content.
  std::string out;
  for (const auto& c : cases) {
    kx::DefaultLayout(c.fields, w, c.isSize, out);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(Layout, CsvQuotesEveryFieldAndDoublesQuotationMarks) {
  kx::TFileScan scan;
  EXPECT_EQ(scan.List2Csv(Entry({"/a/b.txt", "12"}), false), "\"/a/b.txt\";\"12\"");
  EXPECT_EQ(scan.List2Csv(Entry({"/a/say \"hi\".txt", "", "x|y;z"}), false),
            "\"/a/say \"\"hi\"\".txt\";\"\";\"x|y;z\"");
  EXPECT_EQ(scan.List2Csv(Entry({"Datei", "Gr."}), true), "\"Datei\";\"Gr.\"");
}

TEST(Layout, FieldsSplitAtTheSeparatorOnly) {
  std::vector<std::string_view> f;
  // "/a|b" holds a literal bar that must not split, and empty fields, including a trailing one,
  // must survive.
  std::string three = Entry({"/a|b", "", "c"}), two = Entry({"x", ""});
  kx::SplitFields(three, f);
  EXPECT_EQ(f, (std::vector<std::string_view>{"/a|b", "", "c"}));
  kx::SplitFields(two, f);
  EXPECT_EQ(f, (std::vector<std::string_view>{"x", ""}));
}

}  // namespace
