#include "scan/phonet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utf8.h"

namespace {

using kx::platform::ToUtf8;

struct Case {
  const char16_t* text;
  const char16_t* code;
};

void ExpectCodes(const std::vector<Case>& cases, bool first, int maxLen = 0) {
  for (const auto& c : cases)
    EXPECT_EQ(ToUtf8(kx::Phonet(c.text, maxLen, first)), ToUtf8(c.code))
        << ToUtf8(c.text) << (first ? " (first rules)" : " (second rules)");
}

TEST(PhonetRules, NamesThatSoundAlikeShareTheFirstRuleCode) {
  ExpectCodes({{u"Meier", u"MEIA"},         {u"Mayer", u"MEIA"},    {u"Maier", u"MEIA"},
               {u"Müller", u"MÜLA"},        {u"Mueller", u"MÜLA"},  {u"Schmidt", u"SHMIT"},
               {u"Schmitt", u"SHMIT"},      {u"Philipp", u"FILIB"}, {u"Filip", u"FILIB"},
               {u"Christoph", u"KRISTOF"},  {u"Kristof", u"KRISTOF"},
               {u"Käse", u"KESE"},          {u"", u""}},
              true);
}

TEST(PhonetRules, SecondRulesMergeMoreSounds) {
  ExpectCodes({{u"Müller", u"NILA"}, {u"Thomas", u"TUNAZ"}, {u"Meier", u"NEIA"}, {u"", u""}}, false);
}

TEST(PhonetRules, EngineSteps) {
  ExpectCodes(
      {
          {u"Übersetzung", u"ÜBASEZUNK"},  // "^^": the rest is coded as a new word
          {u"Häuser", u"HEUSA"},           // "<": ÄU is rewritten to EU and coded again
          {u"aay", u"EI"},        // "<" drops the last output char when it equals the rule's char
          {u"ueeu", u"UEU"},      // follow-up: EE9 outranks UE2; EU (5) does not outrank EE9
          {u"Kä", u"KÄ"},         // "$" at the end of a word
          {u"Kä.txt", u"KE.TXT"}, // a full stop after the match is no word end
          {u"Ä", u"E"},           // "$" needs a letter before the match
          {u"Zvonimir", u"SWONIMIR"},  // "(…)", priority digit and "^" in one pattern
          {u"Anna", u"ANA"},      // doubled letters collapse
          {u"Otto", u"OTO"},
          {u"aß", u"AS"},         // ß has no upper case and its own rule
      },
      true);
  ExpectCodes({{u"Kä", u"KE"},  // "Ä$" does not exist in the second rules
               {u"Xaver", u"ZAFA"}},
              false);
}

// The follow-up check (its "(…)", "$", priority and "-" cases), word ends measured after the
// whole match, and rewrites that take back output.
TEST(PhonetRules, FollowUpWordEndAndRewriteCases) {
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
    EXPECT_EQ(ToUtf8(kx::Phonet(c.text, 0, c.first)), ToUtf8(c.code))
        << ToUtf8(c.text) << (c.first ? " (first rules)" : " (second rules)");
}

TEST(PhonetRules, SeparatorsAndCharactersWithoutRules) {
  ExpectCodes({{u"Peter-Paul", u"PETA PAUL"},
               {u"O'Neil", u"ONEIL"},    // apostrophe deleted
               {u"a,b", u"A B"},
               {u"a:b", u"A.B"},         // colon becomes a full stop
               {u"a\"b", u"A B"},
               {u"Ωmega", u"ΩMEGA"},     // above 255: passed through
               {u"Éclair", u"ÉKLER"},    // É has no rules
               {u"x€y", u"X€I"},
               {u"123", u"123"}},
              true);
}

TEST(PhonetRules, MaxLenCutsTheCode) {
  ExpectCodes({{u"Alexander", u"ALE"}, {u"Übersetzung", u"ÜBA"}, {u"ab", u"AB"}}, true, 3);
  ExpectCodes({{u"Alexander", u"A"}}, true, 1);
  ExpectCodes({{u"Alexander", u"ALEXANDA"}}, true, -1);  // not positive: the text length
}

TEST(PhonetRules, UnusualInputNeverFails) {
  // Unpaired surrogates, NUL and long runs go through without reading past the text.
  std::u16string odd = u"a\xD800\xDC00\xDFFF";
  odd.push_back(u'\0');
  odd += u"ä";
  EXPECT_EQ(kx::Phonet(odd, 0, true).size(), 6u);  // A, three surrogates, NUL, E
  std::u16string longText(5000, u'e');
  longText += u"r-ÄU";
  EXPECT_EQ(ToUtf8(kx::Phonet(longText, 0, true)), "ER EU");
  EXPECT_EQ(ToUtf8(kx::Phonet(u"''''", 0, true)), "");
}

}  // namespace
