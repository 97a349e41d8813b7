// Linux only: the generated tables checked against ICU (Windows asks the system instead).
// The POSIX platform's build-time tables (case runs, code page 850) against ICU itself, and
// the collation used when ICU cannot be loaded.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>

#include <iterator>
#include <memory>
#include <string>

#include "platform/locale_text.h"
#include "platform/posix/text_fallback.h"

namespace {

using namespace kx::platform;

char16_t IcuMap(char16_t c, UChar32 (*map)(UChar32)) {
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  UChar32 u = map(c);
  return u > 0xFFFF ? c : char16_t(u);
}

TEST(LocaleTables, CaseMappingOfEveryUnitIsIcus) {
  const char16_t* table = UpperTable();
  int wrong = 0;
  for (uint32_t i = 0; i < 65536 && wrong < 10; ++i) {
    char16_t c = char16_t(i);
    char16_t up = IcuMap(c, u_toupper), low = IcuMap(c, u_tolower);
    EXPECT_EQ(UpperChar(c), up) << std::hex << i;
    EXPECT_EQ(table[i], up) << std::hex << i;
    EXPECT_EQ(LowerChar(c), low) << std::hex << i;
    wrong += UpperChar(c) != up || table[i] != up || LowerChar(c) != low;
  }
}

TEST(LocaleTables, CodePage850IsIcus) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open("ibm-850", &err);
  ASSERT_TRUE(U_SUCCESS(err)) << u_errorName(err);
  std::string all;
  for (int i = 0; i < 256; ++i) all += char(i);
  std::u16string wide = OemToWide(all);
  ASSERT_EQ(wide.size(), 256u);
  for (int i = 0; i < 0x80; ++i) EXPECT_EQ(wide[i], char16_t(i));  // ASCII (not IBM's control swaps)
  for (int i = 0x80; i < 256; ++i) {
    char b = char(i);
    UChar u[4];
    UErrorCode e = U_ZERO_ERROR;
    ASSERT_EQ(ucnv_toUChars(cnv, u, 4, &b, 1, &e), 1) << i;
    EXPECT_EQ(wide[i], char16_t(u[0])) << std::hex << i;
  }
  ucnv_close(cnv);
}

int Sign(int v) { return (v > 0) - (v < 0); }

// The fallback's three answers must agree: keys order and equate as the case-insensitive
// comparison does, and the case-respecting one only splits its ties.
TEST(LocaleTables, FallbackCollationIsOneOrder) {
  struct Case {
    std::u16string a, b;
    int ignoring, respecting;
  };
  const Case cases[] = {
      {u"abc", u"ABC", 0, 1},      // ties split by the units: 'A' < 'a'
      {u"a", u"B", -1, -1},        // case-insensitive, not code-unit order
      {u"Zebra", u"apfel", 1, 1},
      {u"äpfel", u"ÄPFEL", 0, 1},  // beyond ASCII
      {u"ab", u"abc", -1, -1},     // a prefix first
      {u"", u"a", -1, -1},
      {u"\xFF21", u"\xFF41", 0, -1},  // fullwidth A, a
      {u"\xD83D\xDE00", u"\xD83D\xDE01", -1, -1},
      {u"\x1C4", u"\x1C6", 0, -1},  // DŽ, dž (dž has three case forms)
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(Sign(fallback::CompareText(c.a, c.b, true)), c.ignoring);
    EXPECT_EQ(Sign(fallback::CompareText(c.b, c.a, true)), -c.ignoring);
    EXPECT_EQ(Sign(fallback::CompareText(c.a, c.b, false)), c.respecting);
    std::string ka = "stale contents", kb;
    fallback::CollationKey(c.a, ka);
    fallback::CollationKey(c.b, kb);
    EXPECT_EQ(Sign(ka.compare(kb)), c.ignoring);
  }
}

}  // namespace
