// TInfoVersion: the version information of an executable, with derived short, medium
// and packed forms of the version texts.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

class TInfoVersion {
 public:
  // Reads the version information of ProgramName (empty = the running program).
  void Execute();

  // -1 when the stored number is smaller than the packed arguments, 1 when larger, 0 when equal.
  int CompareFileVersion(uint16_t n1, uint16_t n2, uint16_t n3, uint16_t n4) const;
  int CompareProductVersion(uint16_t n1, uint16_t n2, uint16_t n3, uint16_t n4) const;

  std::u16string ProgramName;
  std::u16string CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright, LegalTrademarks;
  std::u16string MediumFileVersion, MediumProductVersion;
  std::u16string OriginalFilename, ProductName, ProductVersion;
  std::u16string ShortFileVersion, ShortProductVersion;
  uint32_t FileVersionNumber = 0, ProductVersionNumber = 0;
  std::u16string Comments, Mail, Internet;
  bool Debugversion = false, Prerelease = false, PrivateBuild = false, SpecialBuild = false;
};

// The derived forms of a version text.
std::u16string ShortVersion(std::u16string_view v);   // "1.24.0.7" -> "1.24"
std::u16string MediumVersion(std::u16string_view v);  // "1.24.0.7" -> "1.24.00"
uint32_t PackVersion(std::u16string_view v);          // "1.24.0.7" -> 0x01180007

}  // namespace kx
