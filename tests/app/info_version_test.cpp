/*
 * Tests the helpers that derive short, medium and packed forms from a version string, and
 * TInfoVersion, which fills its fields from the file named by ProgramName when Execute runs. The
 * program's own binary must give a product name, a version and contact fields that agree with the
 * helpers. A file that is no executable, or that does not exist, leaves the fields empty and the
 * packed number at 0.
 */
#include "app/info_version.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/utf8.h"
#include "test_support.h"

namespace {

TEST(InfoVersion, DerivedForms) {
  struct {
    std::u16string v, shortForm, mediumForm;
    uint32_t packed;
  } cases[] = {
      {u"1.24.0.7", u"1.24", u"1.24.00", 18350087u},
      {u"3.5.1.0", u"3.05", u"3.05.01", (3u << 24) + (5u << 16) + (1u << 8)},
      {u"1.24", u"1.24", u"1.24", (1u << 24) + (24u << 16)},
      {u"1,2,3,4", u"1,2,3,4", u"1,2,3,4", 0x01020304u},
      {u"1.x.3.4", u"1.x.3.4", u"1.x.3.4", 0x01000304u},  // a piece that is no number packs as 0
      {u"1.2.3.4.5", u"1.02", u"1.02.03", 0x01020304u},
      {u"0.0.300.0", u"0.00", u"0.00.300", 300u << 8},     // above 255 spills upwards
      {u"", u"", u"", 0u},
      {u"7.", u"7.", u"7.", 7u << 24},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kx::ShortVersion(c.v), c.shortForm) << kx::platform::ToUtf8(c.v);
    EXPECT_EQ(kx::MediumVersion(c.v), c.mediumForm) << kx::platform::ToUtf8(c.v);
    EXPECT_EQ(kx::PackVersion(c.v), c.packed) << kx::platform::ToUtf8(c.v);
  }
}

TEST(InfoVersion, ReadsTheEmbeddedInformationOfTheProgram) {
  kx::TInfoVersion info;
  info.ProgramName = kx::platform::FromUtf8(KANDOREX_BIN);
  info.Execute();
  EXPECT_EQ(info.ProductName, u"Kandorex");
  EXPECT_FALSE(info.FileVersion.empty());
  EXPECT_EQ(info.ShortFileVersion, kx::ShortVersion(info.FileVersion));
  EXPECT_EQ(info.FileVersionNumber, kx::PackVersion(info.FileVersion));
  EXPECT_FALSE(info.Mail.empty());
  EXPECT_FALSE(info.Internet.empty());
  EXPECT_FALSE(info.Debugversion);

  uint32_t n = info.FileVersionNumber;
  // Splits the packed number back into its four bytes, so comparing against them must give
  // equality.
  uint16_t a = uint16_t(n >> 24), b = uint16_t((n >> 16) & 0xFF), c = uint16_t((n >> 8) & 0xFF), d = uint16_t(n & 0xFF);
  EXPECT_EQ(info.CompareFileVersion(a, b, c, d), 0);
  // Raising the second piece makes the given version the newer one, so the file's version compares
  // as lower.
  EXPECT_EQ(info.CompareFileVersion(a, uint16_t(b + 1), 0, 0), -1);
  // Expects 1 only when the packed file version is nonzero, and 0 otherwise.
  EXPECT_EQ(info.CompareProductVersion(0, 0, 0, 0), n ? 1 : 0);
}

TEST(InfoVersion, FilesWithoutInformationLeaveEverythingEmpty) {
  kxtest::TempDir t;
  for (std::string file : {t.File("plain.bin", "not an executable"), t / "missing"}) {
    kx::TInfoVersion info;
    info.ProgramName = kx::platform::FromUtf8(file);
    info.Execute();
    EXPECT_TRUE(info.FileVersion.empty() && info.LegalCopyright.empty());
    EXPECT_EQ(info.FileVersionNumber, 0u);
    // Without information the version counts as 0, below 1.24.0.7.
    EXPECT_EQ(info.CompareFileVersion(1, 24, 0, 7), -1);
  }
}

}  // namespace
