// Branches of the sound codes that the main tables leave open: the follow-up check of the
// phonet engine (its "(…)", "$", priority and "-" cases), word ends measured after the
// whole match, and the Metaphone letters and length limit not reached by common examples.
#include <gtest/gtest.h>

#include <string>

#include "platform/utf8.h"
#include "scan/phonet.h"
#include "scan/phonetic.h"

namespace {

using kx::platform::Narrow;

TEST(PhonetEngineBranches, FollowUpWordEndAndRewriteCases) {
  const struct {
    const char16_t* text;
    bool first;
    const char16_t* code;
  } cases[] = {
      // "UN^^" loses to "N(SßZ)$" of its last character: a "(…)" match of equal priority.
      {u"Unz", true, u"UNS"},
      // Here "N(SßZ)$" does not end a word, so it does not fit and "UN^^" applies.
      {u"Unzen", true, u"UNZEN"},
      // "IJ$" of equal priority stops "A(IJY)<", which would turn AI into EI.
      {u"Aij", true, u"AI"},
      // "HE(LMN)-1" keeps a character back, so no follow-up rule can stop it.
      {u"Ziehen", true, u"ZIEN"},
      {u"Ziehen", false, u"ZIEN"},
      // "RY(KN)-$": the word end is tested after the whole match, the kept-back K included.
      {u"Eryk", true, u"ERIK"},
      // "JEAN^$" needs the word to end after N; otherwise "JEAN-^" applies.
      {u"Jeans", false, u"IANZ"},
      // "TV^$": a full stop after the match is no word end, a blank is.
      {u"Tv", true, u"TV"},
      {u"Tv.", true, u"TF."},
      {u"Tv b", true, u"TV B"},
      // "Q<" writes K: the K already in the output equals the replacement's first character
      // and is taken back before the rewritten input is coded again.
      {u"Kakqs", true, u"KAX"},
      {u"Kakqs", false, u"KAX"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Narrow(kx::Phonet(c.text, 0, c.first)), Narrow(c.code))
        << Narrow(c.text) << (c.first ? " (first rules)" : " (second rules)");
}

TEST(MetaphoneLetterRules, LettersAndLengthLimit) {
  const struct {
    const char16_t* text;
    const char16_t* code;
  } cases[] = {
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
  for (const auto& c : cases) EXPECT_EQ(Narrow(kx::Metaphone(c.text)), Narrow(c.code)) << Narrow(c.text);
}

}  // namespace
