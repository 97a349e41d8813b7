// The one UTF-8 codec: lossless names, replacement for contents, lengths as decoded.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using kx::platform::ToUtf8;
using kx::platform::Utf16Length;
using kx::platform::FromUtf8;
using kx::platform::FromUtf8Text;

TEST(Utf8, LengthCountsDecodedCodeUnits) {
  EXPECT_EQ(Utf16Length(""), 0u);
  EXPECT_EQ(Utf16Length("abcdefghijk"), 11u);
  EXPECT_EQ(Utf16Length("\xC3\x84rger"), 5u);
  EXPECT_EQ(Utf16Length("a\xE2\x82\xAC" "b"), 3u);
  EXPECT_EQ(Utf16Length("\xF0\x9F\x98\x80x"), 3u);   // a surrogate pair is two units
  EXPECT_EQ(Utf16Length("bad\xff\xfe.txt"), 9u);      // each stray byte is one unit
  EXPECT_EQ(Utf16Length("\xe2\x82"), 2u);             // a cut sequence: one unit a byte
}

// Names survive any bytes; contents never carry the escape; lengths agree with decoding.
TEST(Utf8, RandomBytesRoundTripAndAgree) {
  std::mt19937 rng(7);
  const std::string pieces[] = {"a", "\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\xA0\xBD",
                                "\xC0\xAF", "\xF4\x90\x80\x80", "\x80", "\xFF", "\xE2\x82"};
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    for (int k = int(rng() % 8); k > 0; --k) s += pieces[rng() % std::size(pieces)];
    std::u16string w = FromUtf8(s);
    ASSERT_EQ(ToUtf8(w), s) << "lossless for names";
    ASSERT_EQ(Utf16Length(s), w.size());
    std::u16string t = FromUtf8Text(s);
    ASSERT_TRUE(kx::platform::IsValidUtf8(ToUtf8(t))) << "contents come out as valid UTF-8";
  }
}

TEST(Utf8, LoneSurrogatesBecomeReplacementCharacters) {
  EXPECT_EQ(ToUtf8(u"a\xD83D" u"b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(ToUtf8(u"\xDE00"), "\xEF\xBF\xBD");
  EXPECT_EQ(ToUtf8(u"\xDC9B"), "\x9B") << "the escape of a raw byte";
  EXPECT_EQ(FromUtf8Text("a\xFF"), u"a\uFFFD");
}

}  // namespace
