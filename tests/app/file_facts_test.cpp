/*
 * Tests how an entry's description is read from a DESCRIPT.ION list in its folder, how a
 * DescriptionReader keeps or rereads that list, and the whole-file CRC-32. Each description case
 * is written into a fresh temporary folder under its own file name. It is then looked up through
 * ReadDescription by a path made of the folder, the native separator and the entry name. The
 * platform's cases for unmarked files join the shared ones. The checksum test compares the known
 * check value, an empty file and a large file against a bitwise reference defined here.
 */
#include "app/file_facts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/description_cases.h"
#include "platform/file_system.h"
#include "platform/utf8.h"
#include "test_support.h"

namespace {

using kx::platform::ToUtf8;
using kx::platform::FromUtf8;
using kxtest::DescriptionCase;

// Builds UTF-16 file bytes behind a byte-order mark, FF FE for little-endian and FE FF for
// big-endian, then each code unit's two bytes in that order; for example u"A" little-endian gives
// FF FE 41 00.
std::string Utf16Bytes(std::u16string_view text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : text) {
    // Code units are split as they are, so lone surrogates can be written into a file for the
    // decoding cases.
    char hi = char(c >> 8), lo = char(c & 0xFF);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// ---------------------------------------------------------------- descriptions


TEST(FileFactsDescription, LinesFormsAndEncodings) {
  // 2000 characters, far beyond the 1024 characters the matching case expects to be kept.
  const std::string longText(2000, 'x');
  const DescriptionCase cases[] = {
      {"quoted form, case ignored", "DESCRIPT.ION",
       "a.txt eins\r\n\"my file.txt\" Ferien 2016\r\n", u"My File.txt", u"Ferien 2016"},
      {"no blank after the name", "DESCRIPT.ION", "readme.txt\r\n", u"readme.txt", u""},
      {"longer name is no match", "DESCRIPT.ION", "readme.txtx eins\r\n", u"readme.txt", u""},
      {"one blank consumed", "DESCRIPT.ION", "readme.txt\r\nreadme.txt  zwei\r\n", u"readme.txt",
       u" zwei"},
      {"first match wins", "DESCRIPT.ION", "a.txt eins\nA.TXT zwei\n", u"a.txt", u"eins"},
      {"quoted line needs the quotes", "DESCRIPT.ION", "\"a.txt eins\na.txt zwei\n", u"a.txt",
       u"zwei"},
      {"1024 characters at most", "DESCRIPT.ION", "big.txt " + longText + "\r\n", u"big.txt",
       std::u16string(1024, u'x')},
      {"CR only", "DESCRIPT.ION", "a.txt eins\rb.txt zwei\rc.txt drei", u"b.txt", u"zwei"},
      {"LF only, last line without end", "DESCRIPT.ION", "a.txt eins\nc.txt drei", u"c.txt",
       u"drei"},
      {"UTF-8 with mark, name case ignored", "DESCRIPT.ION",
       "\xEF\xBB\xBF\xC3\xA4.txt Gr\xC3\xBC\xC3\x9F" "e\r\n", u"\u00C4.TXT", u"Gr\u00FC\u00DFe"},
      {"UTF-16 LE with mark", "DESCRIPT.ION",
       Utf16Bytes(u"x.txt eins\r\ny.txt Stra\u00DFe\r\n", false), u"y.txt", u"Stra\u00DFe"},
      {"UTF-16 BE with mark", "DESCRIPT.ION", Utf16Bytes(u"y.txt \u20AC 5\r\n", true), u"y.txt",
       u"\u20AC 5"},
      {"DOS code page 850", "DESCRIPT.ION", "\x94l.txt K\x84se \x81" "ber\r\n",
       u"\u00F6l.txt", u"K\u00E4se \u00FCber"},
      {"lower-case file name", "descript.ion", "a.txt klein\r\n", u"a.txt", u"klein"},
      {"entry not listed", "DESCRIPT.ION", "a.txt eins\r\n", u"b.txt", u""},
      // A soft hyphen is ignorable: the two names differ in code units, not in collation.
      {"names equal by collation", "DESCRIPT.ION", "\xEF\xBB\xBF" "AB\xC2\xAD.TXT breit\r\n", u"a\u00ADb.txt", u"breit"},
      {"first of collation-equal lines", "DESCRIPT.ION",
       "\xEF\xBB\xBF" "x AB\xC2\xAD.TXT\r\n\"a\xC2\xAD" "b.txt\" eins\r\nAB\xC2\xAD.TXT zwei\r\n", u"a\u00ADb.txt", u"eins"},
      {"a cut never splits a pair", "DESCRIPT.ION",
       "\xEF\xBB\xBF" "big.txt " + std::string(1023, 'x') + "\xF0\x9F\x98\x80tail\r\n", u"big.txt",
       std::u16string(1023, u'x')},
      {"lone surrogate in UTF-16", "DESCRIPT.ION", Utf16Bytes(u"y.txt a\xD800" u"b\xDC9B\r\n", false), u"y.txt",
       u"a\uFFFDb\uFFFD"},
      {"invalid bytes after a UTF-8 mark", "DESCRIPT.ION", "\xEF\xBB\xBFz.txt a\xFF\xED\xA0\xBD" "b\r\n",
       u"z.txt", u"a\uFFFD\uFFFD\uFFFD\uFFFDb"},
  };
  // Copied into a vector so the system's own cases for files without a mark can be appended.
  std::vector<DescriptionCase> all(std::begin(cases), std::end(cases));
  for (const DescriptionCase& c : kxtest::UnmarkedDescriptionCases()) all.push_back(c);
  for (const auto& c : all) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case, so no description file of one case is seen by another.
    kxtest::TempDir dir;
    dir.File(c.fileName, c.content);
    // The entry itself is never created; only its folder and its name are used to find and match
    // the line.
    const std::u16string path = FromUtf8(dir.path()) + kx::platform::NativePathStyle().separator + c.entry;
    // Compared as UTF-8 so that a failure prints readable text.
    EXPECT_EQ(ToUtf8(kx::ReadDescription(path)), ToUtf8(c.expected));
  }
}

TEST(FileFactsDescription, WhichFileIsRead) {
  kxtest::TempDir dir;
  // The path is built before the folder exists, so the first lookup runs with no description file
  // anywhere.
  const std::u16string entry = FromUtf8(dir / "sub/a.txt");
  dir.Dir("sub");
  EXPECT_EQ(kx::ReadDescription(entry), u"") << "no description file";

  dir.File("DESCRIPT.ION", "a.txt oben\r\n");
  // The list one level up names a.txt, but it only describes entries of its own folder, such as
  // "sub".
  EXPECT_EQ(kx::ReadDescription(entry), u"") << "only the entry's own folder counts";

  dir.File("sub/descript.ion", "a.txt klein\r\n");
  dir.File("sub/DESCRIPT.ION", "a.txt gross\r\n");
  EXPECT_EQ(kx::ReadDescription(entry), u"gross") << "upper-case name first";
  // A folder is described by the list in its parent, which has no line for "sub" until the next
  // step.
  EXPECT_EQ(kx::ReadDescription(FromUtf8(dir / "sub")), u"") << "folder described in its parent";
  dir.File("DESCRIPT.ION", "sub Ordner\r\n");
  EXPECT_EQ(kx::ReadDescription(FromUtf8(dir / "sub")), u"Ordner");
}

// One reader serves a whole walk: it keeps the file while its stamp stays, and reads it
// again when it changes (size, or only the modification time).
TEST(FileFactsDescription, ReaderFollowsChangesOfTheFile) {
  kxtest::TempDir dir;
  const std::u16string a = FromUtf8(dir / "a.txt"), b = FromUtf8(dir / "b.txt");
  const std::string file = dir.File("DESCRIPT.ION", "a.txt eins\r\nb.txt zwei\r\n");
  kx::DescriptionReader reader;
  auto look = [&](const std::u16string& path) { return std::u16string(reader.Lookup({nullptr, {}, path})); };
  EXPECT_EQ(look(a), u"eins");
  EXPECT_EQ(look(b), u"zwei");
  // The shorter content changes the size, so the reader must load the list again, and b.txt is
  // then no longer listed.
  kxtest::WriteFile(file, "a.txt drei\r\n");
  EXPECT_EQ(look(a), u"drei");
  EXPECT_EQ(look(b), u"");
  // Same byte count as before, so only the modification time set next tells the reader that the
  // file changed.
  kxtest::WriteFile(file, "a.txt vier\r\n");  // same size
  // A fixed time that differs from the stamp the previous write left.
  kxtest::SetTimes(file, 1457183229, 1457183229);
  EXPECT_EQ(look(a), u"vier");
  // Once the file is gone, the text held from the earlier reading must not be served.
  std::filesystem::remove(file);
  EXPECT_EQ(look(a), u"");
}

// ---------------------------------------------------------------- checksum

// Bitwise reference of the reflected CRC-32 (polynomial EDB88320).
uint32_t ReferenceCrc(const std::string& data) {
  // The register starts as all ones, each byte is XORed into its low bits, and eight shifts
  // follow, each XORing the polynomial when the bit shifted out was 1.
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : data) {
    crc ^= b;
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // masked in without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  // The final inversion makes empty input give 0, as the empty-file check expects.
  return crc ^ 0xFFFFFFFFu;
}

TEST(FileFactsCrc, Content) {
  kxtest::TempDir dir;
  // 0xCBF43926 is the published CRC-32 check value of "123456789".
  EXPECT_EQ(kx::FileCrc32(FromUtf8(dir.File("nine", "123456789"))), 0xCBF43926u);
  EXPECT_EQ(kx::FileCrc32(FromUtf8(dir.File("empty"))), 0u);
  // Larger than one 64 KiB block, not a multiple of it.
  std::string big;
  // 200000 bytes are three full 64 KiB blocks plus a 3392-byte tail.
  for (int i = 0; i < 200000; ++i) big += char(i * 7 + i / 251);
  EXPECT_EQ(kx::FileCrc32(FromUtf8(dir.File("big", big))), ReferenceCrc(big));
}

}  // namespace
