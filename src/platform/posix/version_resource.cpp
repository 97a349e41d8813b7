// Reads the version section (".kxversion") of an ELF executable.
#include <elf.h>

#include <cstring>

#include "platform/platform.h"

namespace kx::platform {

// Reads the whole file as a 64-bit ELF image, looks up each section's name in the section-name
// string table, and parses the first section named ".kxversion" as NUL-separated key and value
// pairs.
bool ReadVersionResource(const std::u16string& file, VersionResource& out) {
  std::string img;
  if (!ReadWholeFile(file, img)) return false;
  if (img.size() < sizeof(Elf64_Ehdr) || memcmp(img.data(), ELFMAG, SELFMAG) != 0 ||
      img[EI_CLASS] != ELFCLASS64)
    return false;
  Elf64_Ehdr eh;
  memcpy(&eh, img.data(), sizeof eh);
  auto section = [&](size_t i, Elf64_Shdr& sh) {
    size_t off = eh.e_shoff + i * eh.e_shentsize;
    // The entry size must hold a whole header, and the header must lie inside the image.
    if (eh.e_shentsize < sizeof sh || off + sizeof sh > img.size()) return false;
    memcpy(&sh, img.data() + off, sizeof sh);
    return true;
  };
  Elf64_Shdr names;
  if (eh.e_shstrndx >= eh.e_shnum || !section(eh.e_shstrndx, names) ||
      names.sh_offset + names.sh_size > img.size())
    return false;
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh;
    if (!section(i, sh) || sh.sh_name >= names.sh_size) continue;
    const char* nm = img.data() + names.sh_offset + sh.sh_name;
    // The length limit keeps the comparison inside the string table.
    if (strncmp(nm, ".kxversion", names.sh_size - sh.sh_name) != 0) continue;
    // The first matching section decides the result: one with no bytes in the file fails instead
    // of the search going on.
    if (sh.sh_type == SHT_NOBITS || sh.sh_offset + sh.sh_size > img.size()) return false;
    std::string_view data(img.data() + sh.sh_offset, sh.sh_size);
    // Splits at the next NUL; with none, the rest is the string and `rest` becomes empty.
    auto take = [&](std::string_view& rest) {
      size_t z = rest.find('\0');
      std::string_view s = rest.substr(0, z);
      rest = z == std::string_view::npos ? std::string_view() : rest.substr(z + 1);
      return s;
    };
    out = VersionResource{};
    std::string_view rest = data;
    while (!rest.empty()) {
      std::string_view key = take(rest);
      if (key.empty()) break;
      std::string_view value = take(rest);
      if (key == "#FileFlags") {
        // Base 0 also accepts "0x" hex and leading-zero octal.
        out.FileFlags = uint32_t(strtoul(std::string(value).c_str(), nullptr, 0));
      } else if (key == "#Translation" && value.size() == 8) {
        out.Language = uint16_t(strtoul(std::string(value.substr(0, 4)).c_str(), nullptr, 16));
        out.CodePage = uint16_t(strtoul(std::string(value.substr(4)).c_str(), nullptr, 16));
      } else {
        out.Strings.emplace_back(Widen(key), Widen(value));
      }
    }
    return true;
  }
  return false;
}

}  // namespace kx::platform
