/*
 * Reads the version resource of a program file into the fields of TInfoVersion and derives three
 * forms of each version text: a short one, a medium one and a packed 32-bit number. Execute sets
 * the flags from FileFlags, looks up each named string entry, and then derives the forms of
 * FileVersion and ProductVersion. The compare methods test those packed numbers against four given
 * parts, so before Execute has filled them they compare against 0.
 */
#include "app/info_version.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/utf8.h"
#include "platform/version_info.h"
#include "text/string_utils.h"

namespace kx {
namespace {

// The texts before the first, second and third ".".
std::vector<std::u16string_view> DotPieces(std::u16string_view v) {
  std::vector<std::u16string_view> pieces;
  size_t start = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == u'.') {
      pieces.push_back(v.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

std::u16string Format(const char* fmt, std::initializer_list<long long> vals) {
  // The values are narrowed to int because "%d" expects int. "%.2d" pads to at least two digits,
  // so 5 becomes "05" and 24 stays "24".
  char buf[96];
  auto it = vals.begin();
  if (vals.size() == 2)
    snprintf(buf, sizeof buf, fmt, int(it[0]), int(it[1]));
  else
    snprintf(buf, sizeof buf, fmt, int(it[0]), int(it[1]), int(it[2]));
  return platform::FromUtf8(buf);
}

int Compare(uint32_t stored, uint16_t n1, uint16_t n2, uint16_t n3, uint16_t n4) {
  // Packs the four parts one byte each, as PackVersion does: 1, 24, 0, 7 gives 0x01180007. A part
  // above 255 spills into the byte above.
  uint32_t other = (uint32_t(n1) << 24) + (uint32_t(n2) << 16) + (uint32_t(n3) << 8) + uint32_t(n4);
  return stored < other ? -1 : stored > other ? 1 : 0;
}

}  // namespace

std::u16string ShortVersion(std::u16string_view v) {
  auto p = DotPieces(v);
  if (p.size() < 2) return std::u16string(v);
  auto a = ParseInteger(p[0]), b = ParseInteger(p[1]);
  if (!a || !b) return std::u16string(v);
  return Format("%d.%.2d", {*a, *b});
}

std::u16string MediumVersion(std::u16string_view v) {
  auto p = DotPieces(v);
  if (p.size() < 3) return std::u16string(v);
  auto a = ParseInteger(p[0]), b = ParseInteger(p[1]), c = ParseInteger(p[2]);
  if (!a || !b || !c) return std::u16string(v);
  return Format("%d.%.2d.%.2d", {*a, *b, *c});
}

uint32_t PackVersion(std::u16string_view v) {
  std::vector<std::u16string_view> pieces;
  size_t start = 0;
  // Splits at both "." and ",", and keeps the final piece unless it is empty. Missing or
  // non-integer pieces count 0, so "2,1" packs to 0x02010000.
  for (size_t i = 0; i <= v.size(); ++i) {
    if (i == v.size() || v[i] == u'.' || v[i] == u',') {
      if (i < v.size() || i > start) pieces.push_back(v.substr(start, i - start));
      start = i + 1;
    }
  }
  uint32_t n = 0;
  for (size_t k = 0; k < 4; ++k) {
    uint32_t piece = 0;
    if (k < pieces.size()) {
      auto x = ParseInteger(pieces[k]);
      piece = x ? uint32_t(*x) : 0;
    }
    n += piece << (8 * (3 - k));  // wraps in 32 bits; a piece above 255 spills upwards
  }
  return n;
}

void TInfoVersion::Execute() {
  std::u16string file = ProgramName.empty() ? platform::ExecutablePath() : ProgramName;
  // A named file that does not exist, or one without a readable resource, leaves every field as it
  // was.
  if (!ProgramName.empty() && !platform::FileExists(ProgramName)) return;
  platform::VersionResource res;
  if (!platform::ReadVersionResource(file, res)) return;
  Debugversion = res.FileFlags & 0x1;
  Prerelease = res.FileFlags & 0x2;
  PrivateBuild = res.FileFlags & 0x8;
  SpecialBuild = res.FileFlags & 0x20;
  if (res.Language == 0 && res.CodePage == 0) return;  // no translation: no string entries
  // Takes the first entry with that key and cuts it at its first NUL. A missing key gives an empty
  // text, whose derived forms are empty and whose packed number is 0.
  auto entry = [&](const char16_t* key) {
    for (auto& [k, v] : res.Strings)
      if (k == key) return v.substr(0, v.find(u'\0'));
    return std::u16string();
  };
  CompanyName = entry(u"CompanyName");
  FileDescription = entry(u"FileDescription");
  FileVersion = entry(u"FileVersion");
  MediumFileVersion = MediumVersion(FileVersion);
  ShortFileVersion = ShortVersion(FileVersion);
  FileVersionNumber = PackVersion(FileVersion);
  InternalName = entry(u"InternalName");
  LegalCopyright = entry(u"LegalCopyright");
  LegalTrademarks = entry(u"LegalTrademarks");
  OriginalFilename = entry(u"OriginalFilename");
  ProductName = entry(u"ProductName");
  ProductVersion = entry(u"ProductVersion");
  MediumProductVersion = MediumVersion(ProductVersion);
  ShortProductVersion = ShortVersion(ProductVersion);
  ProductVersionNumber = PackVersion(ProductVersion);
  Comments = entry(u"Comments");
  Mail = entry(u"Mail");
  Internet = entry(u"Internet");
}

int TInfoVersion::CompareFileVersion(uint16_t n1, uint16_t n2, uint16_t n3, uint16_t n4) const {
  // Uses FileVersionNumber as Execute stored it, or 0 before Execute has run.
  return Compare(FileVersionNumber, n1, n2, n3, n4);
}

int TInfoVersion::CompareProductVersion(uint16_t n1, uint16_t n2, uint16_t n3, uint16_t n4) const {
  return Compare(ProductVersionNumber, n1, n2, n3, n4);
}

}  // namespace kx
