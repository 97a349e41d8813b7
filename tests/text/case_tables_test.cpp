#include "text/case_tables.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

TEST(CaseTables, WideMapping) {
  // ß has no single-unit upper case and stays; the table maps code unit by code unit.
  EXPECT_EQ(UpperCase(u"aäöüß"), u"AÄÖÜß");
  EXPECT_EQ(LowerCase(u"AÄÖÜ"), u"aäöü");
  EXPECT_EQ(UpperCase(u"ÿ"), u"\u0178");
  EXPECT_EQ(UpperCase(u"123 _-"), u"123 _-");
  // a lone surrogate is left alone, so lossless file names stay lossless
  EXPECT_EQ(UpperCase(u"\xdc80x"), u"\xdc80X");
  std::u16string s = u"straße";
  UpperCaseInPlace(s);
  EXPECT_EQ(s, u"STRAßE");
}

TEST(CaseTables, TableIsBuilt) {
  const char16_t* table = WideUpperTable();
  EXPECT_EQ(table[0], 0);  // the "not built" marker is gone
  EXPECT_EQ(table[0xFFFF], 0xFFFF);
  EXPECT_EQ(UpperUnit(u'a'), u'A');
  EXPECT_EQ(UpperUnit(u'é'), u'É');
  EXPECT_EQ(NarrowUpperTable()[0], 0);
  EXPECT_EQ(NarrowUpperTable()[static_cast<unsigned char>('q')], 'Q');
  EXPECT_EQ(UpperCaseUtf8("grüße"), "GRÜßE");
}

TEST(CaseTables, LocaleAwareComparison) {
  EXPECT_TRUE(SameText(u"Äpfel", u"äPFEL"));
  EXPECT_FALSE(SameText(u"Apfel", u"Äpfel"));  // accents count, only case is ignored
  EXPECT_EQ(CompareText(u"abc", u"ABC"), 0);
  EXPECT_NE(CompareStr(u"abc", u"ABC"), 0);
  EXPECT_EQ(CompareStr(u"abc", u"abc"), 0);
  // dictionary order, not code order ('B' < 'a' in code)
  EXPECT_LT(CompareText(u"a", u"B"), 0);
  EXPECT_LT(CompareStr(u"a", u"B"), 0);
  EXPECT_LT(CompareText(u"Ähre", u"Bahn"), 0);
}

}  // namespace
}  // namespace kx
