#include "app/console_text.h"

#include <gtest/gtest.h>

#include "platform/utf8.h"

namespace {

TEST(TerminalSafe, ReplacesEachControlCharacterAndStrayByteByOneQuestionMark) {
  const struct {
    std::string in, shown;
  } cases[] = {
      {"", ""},
      {"a\tb\x1b[31m\r\n\x7f", "a?b?[31m???"},
      {std::string("n\0l", 3), "n?l"},
      // C1 controls as characters; U+00A0 is the first printable one after them.
      {"\xc2\x80|\xc2\x9b|\xc2\x9f|\xc2\xa0", "?|?|?|\xc2\xa0"},
      {"\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf", "\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
      // Bytes outside well-formed UTF-8: one '?' each.
      {"\x9b" "1m", "?1m"},
      {"\xff\xfe", "??"},
      {"x\xc3", "x?"},
      {"\xc3(", "?("},
      {"\xc0\xaf", "??"},                  // overlong
      {"\xe0\x80\xaf", "???"},             // overlong
      {"\xed\xa0\x80", "???"},             // an encoded surrogate
      {"\xf4\x90\x80\x80", "????"},        // above U+10FFFF
      {"\xf0\x9f\x98", "???"},             // cut short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.in));
    std::string scratch;
    std::string_view got = kx::TerminalSafe(c.in, scratch);
    EXPECT_EQ(got, c.shown);
    // The columns were measured on the original: the width must not change.
    EXPECT_EQ(kx::platform::FromUtf8(got).size(), kx::platform::FromUtf8(c.in).size());
    if (c.in == c.shown) {
      EXPECT_EQ(got.data(), c.in.data());  // nothing to replace: no copy
    }
  }
}

}  // namespace
