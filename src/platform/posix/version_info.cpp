// Reads the version section (".kxversion") of an ELF executable.
#include <elf.h>

#include <cstdlib>
#include <cstring>

#include "platform/input_file.h"
#include "platform/utf8.h"
#include "platform/version_info.h"

namespace kx::platform {

// Every offset and size of the file is checked as "off > len || size > len - off": a sum
// of two would wrap for crafted values and let a read start outside the image.
bool ReadVersionResource(const std::u16string& file, VersionResource& out) {
  std::string img;
  if (ReadWholeFile(file, img)) return false;
  const uint64_t len = img.size();
  auto inside = [len](uint64_t off, uint64_t size) { return off <= len && size <= len - off; };
  if (len < sizeof(Elf64_Ehdr) || memcmp(img.data(), ELFMAG, SELFMAG) != 0 || img[EI_CLASS] != ELFCLASS64)
    return false;
  Elf64_Ehdr eh;
  memcpy(&eh, img.data(), sizeof eh);
  auto section = [&](size_t i, Elf64_Shdr& sh) {
    if (eh.e_shentsize < sizeof sh || eh.e_shoff > len) return false;
    uint64_t rel = uint64_t(i) * eh.e_shentsize;  // below 2^32: both factors are 16 bits
    if (rel > len - eh.e_shoff || !inside(eh.e_shoff + rel, sizeof sh)) return false;
    memcpy(&sh, img.data() + eh.e_shoff + rel, sizeof sh);
    return true;
  };
  Elf64_Shdr names;
  if (eh.e_shstrndx >= eh.e_shnum || !section(eh.e_shstrndx, names) || !inside(names.sh_offset, names.sh_size))
    return false;
  const std::string_view table(img.data() + names.sh_offset, names.sh_size);
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh;
    if (!section(i, sh) || sh.sh_name >= table.size()) continue;
    // A name runs to its terminator or to the end of the table (never beyond).
    std::string_view nm = table.substr(sh.sh_name);
    nm = nm.substr(0, nm.find('\0'));
    if (nm != ".kxversion") continue;
    if (sh.sh_type == SHT_NOBITS || !inside(sh.sh_offset, sh.sh_size)) return false;
    std::string_view data(img.data() + sh.sh_offset, sh.sh_size);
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
