// Linux only: the version information sits in an ELF section there.
#include "app/info_version.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/utf8.h"
#include "test_support.h"

namespace {

// A small ELF image with a version section: the header, the section names, the version
// entries, then the table of section headers (null, ".kxversion", ".shstrtab") at its end,
// so that cutting the file anywhere cuts the table.
struct CraftedElf {
  Elf64_Ehdr eh{};
  Elf64_Shdr sh[3]{};
  std::string names = std::string("\0.kxversion\0.shstrtab\0", 22);
  std::string entries = std::string("#Translation\0" "040704B0\0" "FileVersion\0" "9.8.7.6\0", 42);

  CraftedElf() {
    memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = ELFCLASS64;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_ehsize = sizeof eh;
    eh.e_shentsize = sizeof(Elf64_Shdr);
    eh.e_shnum = 3;
    eh.e_shstrndx = 2;
    eh.e_shoff = 256;
    sh[1].sh_name = 1;
    sh[1].sh_type = SHT_PROGBITS;
    sh[1].sh_offset = sizeof eh + names.size();
    sh[1].sh_size = entries.size();
    sh[2].sh_name = 12;
    sh[2].sh_type = SHT_STRTAB;
    sh[2].sh_offset = sizeof eh;
    sh[2].sh_size = names.size();
  }
  std::string Image() const {
    std::string img(reinterpret_cast<const char*>(&eh), sizeof eh);
    img += names + entries;
    img.resize(256, '\0');
    return img.append(reinterpret_cast<const char*>(sh), sizeof sh);
  }
};

std::u16string FileVersionOf(const std::string& path) {
  kx::TInfoVersion info;
  info.ProgramName = kx::platform::FromUtf8(path);
  info.Execute();
  return info.FileVersion;
}

// Offsets and sizes that wrap when added would point the reader outside the file (the
// sanitizer build turns such a read into a failure); they, and any cut of the file, are no
// version information.
TEST(InfoVersion, CraftedExecutablesAreReadWithinTheirBounds) {
  kxtest::TempDir t;
  constexpr uint64_t kMinus = ~uint64_t(0);  // kMinus - n + 1 == -n
  EXPECT_EQ(FileVersionOf(t.File("valid", CraftedElf().Image())), u"9.8.7.6");
  const std::pair<const char*, std::function<void(CraftedElf&)>> cases[] = {
      {"header table before the file", [](CraftedElf& e) { e.eh.e_shoff = kMinus - 7, e.eh.e_shstrndx = 0; }},
      {"name table before the file", [](CraftedElf& e) { e.sh[2].sh_offset = kMinus - 15, e.sh[2].sh_size = 32; }},
      {"name table of wrapping size", [](CraftedElf& e) { e.sh[2].sh_size = kMinus - 63, e.sh[1].sh_name = 1u << 30; }},
      {"name cut short by its table", [](CraftedElf& e) { e.sh[2].sh_size = 4; }},  // ".kx" is another name
      {"section before the file", [](CraftedElf& e) { e.sh[1].sh_offset = kMinus - 3; }},
      {"section of wrapping size", [](CraftedElf& e) { e.sh[1].sh_size = kMinus - 63; }},
  };
  for (const auto& [what, change] : cases) {
    CraftedElf e;
    change(e);
    EXPECT_EQ(FileVersionOf(t.File("crafted", e.Image())), u"") << what;
  }
  const std::string whole = CraftedElf().Image();
  for (size_t n = 0; n < whole.size(); ++n)
    ASSERT_EQ(FileVersionOf(t.File("cut", whole.substr(0, n))), u"") << "cut at " << n;
}

}  // namespace
