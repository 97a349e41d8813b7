#include "scan/phonetic.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/narrow_text.h"
#include "platform/utf8.h"

namespace {

using kx::platform::ToUtf8;

struct CodeCase {
  const char16_t* text;
  const char16_t* code;
};

TEST(PhoneticNormalize, FoldsCaseAndTheListedAccentsOnly) {
  const CodeCase cases[] = {
      {u"Müßig", u"MUSIG"},  // ß becomes one S: the length is kept
      {u"élan", u"ELAN"},
      {u"Ñandú", u"ÑANDU"},
      {u"àáâäãå", u"AAAAÃÅ"},
      {u"èéêë ìíîï", u"EEEË IIIÏ"},
      {u"òóôöõø ùúûü", u"OOOOÕØ UUUU"},
      {u"æçÿω", u"ÆÇŸΩ"},  // ÿ and ω upper-case beyond 255 and stay there
      {u"a1-b_c", u"A1-B_C"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToUtf8(kx::NormalizeText(c.text)), ToUtf8(c.code));
}

TEST(PhoneticNormalize, NarrowTextGoesThroughTheWideOperation) {
  using kx::platform::WideToNarrow;
  EXPECT_EQ(kx::NormalizeNarrowText(WideToNarrow(u"Müßig élan")), "MUSIG ELAN");
  EXPECT_EQ(kx::NormalizeNarrowText(WideToNarrow(u"Ñandú")), WideToNarrow(u"ÑANDU"));
  EXPECT_EQ(kx::NormalizeNarrowText(""), "");
  // Bytes that are no UTF-8 survive unchanged where narrow text is UTF-8; in a code page every
  // byte is a character (1252: y with diaeresis upper-cases to 0x9F, the A with tilde stays).
  const bool narrowIsUtf8 = WideToNarrow(u"\u00E4").size() == 2;
  EXPECT_EQ(kx::NormalizeNarrowText("a\xff\xc3z"), narrowIsUtf8 ? "A\xff\xc3Z" : "A\x9f\xc3Z");
}

TEST(PhoneticCologne, Codes) {
  const CodeCase cases[] = {
      {u"Müller-Lüdenscheidt", u"65752682"},
      {u"Wikipedia", u"3412"},
      {u"Bob", u"1"},  // the repeat is compared after the zero is dropped
      {u"Meier", u"67"},
      {u"Mayr", u"67"},
      {u"Christoph", u"47823"},
      {u"file1.txt", u"352482"},
      {u"", u""},
      {u"Claus", u"458"},     // word-initial C before L
      {u"Aclaus", u"0858"},   // the same C inside a word
      {u"x-Claus", u"48458"}, // a C after a non-letter is word-initial
      {u"Scharf", u"873"},    // C after S is 8 whatever follows
      {u"Scx", u"8"},         // X after C is 8 only
      {u"Hexe", u"048"},      // X elsewhere is 48
      {u"Stadt", u"82"},
      {u"Rads", u"78"},       // D before S
      {u"Philipp", u"351"},   // P before H
  };
  for (const auto& c : cases) EXPECT_EQ(ToUtf8(kx::ColognePhonetic(c.text)), ToUtf8(c.code)) << ToUtf8(c.text);
}

TEST(PhoneticCologne, WhiteSpaceRunsBecomeOneBlank) {
  const CodeCase cases[] = {
      {u"  Anna  Berta ", u"06 172 "},  // leading run: nothing; trailing run: one blank
      {u"Anna\t\r\n\v\fBerta", u"06 172"},
      {u"Anna Otto", u"06 2"},  // a 0 is kept only as the very first code
      {u"Anna\u00A0Berta", u"06172"},  // a no-break space is no white space here
      {u" \t ", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToUtf8(kx::ColognePhonetic(c.text)), ToUtf8(c.code)) << ToUtf8(c.text);
}

TEST(PhoneticMetaphone, Codes) {
  const CodeCase cases[] = {
      {u"Knight", u"NT"},   {u"Gnome", u"NM"},     {u"Aeon", u"EN"},     {u"Xavier", u"SFR"},
      {u"Whale", u"WL"},    {u"Thomas", u"0M"},    {u"Machine", u"MXN"}, {u"Passion", u"PXSN"},
      {u"Nation", u"NXTN"}, {u"Laugh", u"L"},      {u"Bob", u"BB"},      {u"123", u""},
      {u"", u""},           {u"Müller", u"MLR"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToUtf8(kx::Metaphone(c.text)), ToUtf8(c.code)) << ToUtf8(c.text);
}

TEST(PhoneticMetaphone, VariantRules) {
  const CodeCase cases[] = {
      {u"AX", u"AKS"},      // the limit is tested before a letter: one past the input length
      {u"Accra", u"ACR"},   // a doubled C collapses and the second codes as C
      {u"Schule", u"SXL"},  // SCH at the start is not K
      {u"Eschen", u"ESKN"}, // from the third letter it is
      {u"Science", u"SSNS"},
      {u"Ascend", u"ASNT"}, // C after S before a front vowel is silent from the third letter on
      {u"Thrill", u"TRL"},  // initial TH before a consonant
      {u"Christ", u"KRST"}, // initial CH before a consonant
      {u"Signeda", u"SNT"}, // G with exactly four letters N E D … after it
      {u"Signa", u"SN"},    // G with exactly two letters after it, the first N
      {u"Sign", u"SKN"},
      {u"Wa", u""},         // W needs two following letters
      {u"Wal", u"WL"},
      {u"Match", u"MTX"},
      {u"Matchbox", u"MXBKS"},  // T before CH with more than three letters after it
      {u"Bus", u"B"},           // the trailing S goes first
  };
  for (const auto& c : cases) EXPECT_EQ(ToUtf8(kx::Metaphone(c.text)), ToUtf8(c.code)) << ToUtf8(c.text);
}

TEST(PhoneticMetaphone, LettersAndLengthLimit) {
  const CodeCase cases[] = {
      {u"Lamb", u"LM"},       // B after M at the end is silent
      {u"Special", u"SPXL"},  // C before IA
      {u"Edge", u"EJ"},       // D before G and a front vowel; that G is silent
      {u"Bigger", u"BKR"},    // G before a front vowel after G stays K
      {u"Ahmed", u"AMT"},     // H after a vowel and before a consonant
      {u"Back", u"BK"},       // K after C
      {u"Phone", u"FN"},
      {u"Shop", u"XP"},
      {u"Zone", u"SN"},
      {u"Queen", u"KN"},
      // The code may grow past the input length only by the letter being coded: the B is
      // never reached. Non-letters count towards the limit, so with them it is.
      {u"Oxoxb", u"OKSKS"},
      {u"Ox-ox b", u"OKSKSB"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToUtf8(kx::Metaphone(c.text)), ToUtf8(c.code)) << ToUtf8(c.text);
}

TEST(PhoneticLevenshtein, Distances) {
  const struct {
    const char16_t* a;
    const char16_t* b;
    int distance;
  } cases[] = {
      {u"Haus", u"Maus", 1},     {u"Tier", u"Tor", 2},        {u"AAAA", u"A", 3},
      {u"Müller", u"MULLER", 0}, {u"", u"abc", 3},            {u"abc", u"", 3},
      {u"", u"", 0},             {u"kitten", u"sitting", 3},  {u"straße", u"STRASSE", 1},
      {u"Äpfel", u"apfel", 0},   {u"abcdef", u"badcfe", 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kx::Levenshtein(c.a, c.b), c.distance) << ToUtf8(c.a) << " / " << ToUtf8(c.b);
    EXPECT_EQ(kx::Levenshtein(c.b, c.a), c.distance) << ToUtf8(c.b) << " / " << ToUtf8(c.a);
  }
}

TEST(PhoneticCodes, BufferFormsMatchAndReuseTheBuffer) {
  std::u16string out = u"stale content that must go";
  kx::ColognePhoneticTo(u"Meier", out);
  EXPECT_EQ(out, u"67");
  kx::MetaphoneTo(u"Knight", out);
  EXPECT_EQ(out, u"NT");
  kx::MetaphoneTo(u"", out);
  EXPECT_EQ(out, u"");
}

}  // namespace
