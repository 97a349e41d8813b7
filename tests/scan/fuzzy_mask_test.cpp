#include "scan/fuzzy_mask.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file_system.h"
#include "platform/utf8.h"
#include "text/case_tables.h"

namespace {

using kx::platform::ToUtf8;

TEST(FuzzyMaskCompile, KindAndText) {
  const struct {
    const char16_t* item;
    int32_t kind;
    const char16_t* text;
  } cases[] = {
      {u"(Meier.txt)", -3000000, u"MEIA.txt"},  // default: phonet, extension kept as written
      {u"(Meier.txt:P)", -3000000, u"MEIA.txt"},
      {u"(Meier.txt:p)", 3000000, u"MEIA.TXT"},  // the whole name part is coded
      {u"(meyer:c)", 1000000, u"67"},
      {u"(meyer.Doc:C)", -1000000, u"67.Doc"},
      {u"(Knight:m)", 2000000, u"NT"},
      {u"(Knight.doc:M)", -2000000, u"NT.doc"},
      {u"(datei.txt:3)", 3, u"datei.txt"},
      {u"(datei.txt:-1)", -1, u"datei.txt"},
      {u"(a:20)", 20, u"a"},
      {u"(a:-20)", -20, u"a"},
      {u"(a:+4)", 4, u"a"},
      {u"(x:abc)", 1000000, u"48"},   // only the last character chooses the method
      {u"(abc:xc)", 1000000, u"018"},
      {u"(a:b:c)", 1000000, u"01"},   // the last ":" separates
      {u"(:c)", 1000000, u""},
      {u"()", -3000000, u"()"},       // too short to strip: the whole item is the name
      {u"(.bashrc:C)", -1000000, u".bashrc"},     // a leading-dot name is all extension
  };
  for (const auto& c : cases) {
    kx::FuzzyMask m;
    ASSERT_TRUE(kx::CompileFuzzyMask(c.item, m)) << ToUtf8(c.item);
    EXPECT_EQ(m.Kind, c.kind) << ToUtf8(c.item);
    EXPECT_EQ(ToUtf8(m.Text), ToUtf8(c.text)) << ToUtf8(c.item);
  }
  // A dot before the last separator is no extension.
  std::u16string item = u"(v1.2";
  item += kx::platform::NativePathStyle().separator;
  item += u"readme:C)";
  kx::FuzzyMask m;
  ASSERT_TRUE(kx::CompileFuzzyMask(item, m));
  EXPECT_EQ(m.Kind, -1000000);
  EXPECT_EQ(ToUtf8(m.Text), "3726");
}

TEST(FuzzyMaskCompile, Failures) {
  for (const char16_t* item : {u"(x", u"(x:0)", u"(x:-0)", u"(x:21)", u"(x:-21)", u"(x:ab)", u"(x:)",
                               u"(x:1.5)", u"(x: 3)", u"(x:0x3)", u"(x:99999999999999999999)", u"",
                               u"(", u"(x:c) "}) {
    kx::FuzzyMask m{u"untouched", 7};
    EXPECT_FALSE(kx::CompileFuzzyMask(item, m)) << ToUtf8(item);
    EXPECT_EQ(m.Kind, 7);
  }
}

TEST(FuzzyMaskMatch, Names) {
  const struct {
    const char16_t* item;
    const char16_t* name;
    bool match;
  } cases[] = {
      {u"(Meier.txt)", u"Mayer.txt", true},
      {u"(Meier.txt)", u"MAYER.TXT", true},   // extensions compared ignoring case
      {u"(Meier.txt)", u"Mayer.doc", false},
      {u"(Meier.txt)", u"Mayer", false},
      {u"(Meier.txt)", u"Müller.txt", false},
      {u"(Meier.txt:p)", u"maier.TXT", true},
      {u"(Meier.txt:p)", u"Mayer.doc", false},
      {u"(datei.txt:3)", u"daten.txt", true},
      {u"(datei.txt:1)", u"datei.doc", false},
      {u"(datei.txt:-1)", u"datey.TXT", true},
      {u"(datei.txt:-1)", u"datei.doc", false},
      {u"(datei.txt:-1)", u"dat.txt", false},
      {u"(datei:-1)", u"datum", false},
      {u"(datei:-2)", u"datum", true},
      {u"(meyer:C)", u"Maier", true},        // no extension on either side
      {u"(bashrc:-1)", u".bashrc", false},   // ".bashrc" is an extension, no name
      {u"(.bashrc:-1)", u".BASHRC", true},
      {u"(meyer:C)", u"Maier.txt", false},
      {u"(meyer:C)", u"Müller", false},
      {u"(meyer:c)", u"Mayr", true},
      {u"(meyer:c)", u"Maier.txt", false},   // the extension is part of the code
      {u"(Knight:m)", u"Night", true},
      {u"(Knight.doc:M)", u"Nite.DOC", true},
      {u"(Knight.doc:M)", u"Nite.txt", false},
      {u"(x.Äb:-1)", u"x.äB", true},         // non-ASCII extensions: locale comparison
      {u"(x.öl:-1)", u"x.ol", false},        // accents are not case
      {u"(123:m)", u"456", true},            // two empty codes are equal
  };
  for (const auto& c : cases) {
    kx::FuzzyMask m;
    ASSERT_TRUE(kx::CompileFuzzyMask(c.item, m)) << ToUtf8(c.item);
    EXPECT_EQ(kx::MatchFuzzyMask(c.name, m), c.match) << ToUtf8(c.item) << " vs " << ToUtf8(c.name);
  }
}

TEST(FuzzyMaskMatch, AsciiExtensionsAgreeWithTheLocaleComparison) {
  // Printable ASCII extensions take a shortcut past the collator; it must give its answers.
  // A path delimiter would end the extension.
  auto skip = [](char16_t c) {
    return c == u'.' || kx::platform::NativePathStyle().delimiters.find(c) != std::u16string_view::npos;
  };
  for (char16_t a = 0x20; a < 0x7F; ++a) {
    for (char16_t b = 0x20; b < 0x7F; ++b) {
      if (skip(a) || skip(b)) continue;
      const std::u16string extA = std::u16string(u".x") + a, extB = std::u16string(u".x") + b;
      const kx::FuzzyMask mask{u"n" + extA, -1};
      EXPECT_EQ(kx::MatchFuzzyMask(u"n" + extB, mask), kx::SameText(extA, extB))
          << ToUtf8(extA) << " vs " << ToUtf8(extB);
    }
  }
}

TEST(FuzzyMaskMatch, UnknownKindNeverMatches) {
  for (int32_t kind : {0, 21, -21, 4000000, -999999})
    EXPECT_FALSE(kx::MatchFuzzyMask(u"a", kx::FuzzyMask{u"a", kind})) << kind;
}

}  // namespace
