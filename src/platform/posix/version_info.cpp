// Reads the version section (".kxversion") of an ELF executable.
#include <elf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/input_file.h"
#include "platform/utf8.h"
#include "platform/version_info.h"

namespace kx::platform {

namespace {

// Reads exactly `size` bytes at `off` into `out`.
bool ReadRange(InputFile& f, uint64_t off, uint64_t size, std::string& out) {
  out.resize(size_t(size));
  for (size_t done = 0; done < out.size();) {
    size_t got;
    if (f.ReadAt(off + done, out.data() + done, out.size() - done, got) || got == 0) return false;
    done += got;
  }
  return true;
}

}  // namespace

// Only the parts needed are read (header, section headers, their names, the section): the
// whole program would cost a short run more than its listing.
// Every offset and size of the file is checked as "off > len || size > len - off": a sum
// of two would wrap for crafted values and let a read start outside the image.
bool ReadVersionResource(const std::u16string& file, VersionResource& out) {
  InputFile f;
  uint64_t len = 0;
  if (f.Open(file) || f.Size(len)) return false;
  auto inside = [len](uint64_t off, uint64_t size) { return off <= len && size <= len - off; };
  std::string head;
  if (len < sizeof(Elf64_Ehdr) || !ReadRange(f, 0, sizeof(Elf64_Ehdr), head) ||
      memcmp(head.data(), ELFMAG, SELFMAG) != 0 || head[EI_CLASS] != ELFCLASS64)
    return false;
  Elf64_Ehdr eh;
  memcpy(&eh, head.data(), sizeof eh);
  // The table of section headers at once, as far as it lies in the file (below 2^32 bytes:
  // both factors are 16 bits).
  if (eh.e_shentsize < sizeof(Elf64_Shdr) || eh.e_shoff > len) return false;
  const size_t count = size_t(std::min<uint64_t>(eh.e_shnum, (len - eh.e_shoff) / eh.e_shentsize));
  std::string headers;
  if (eh.e_shstrndx >= count || !ReadRange(f, eh.e_shoff, uint64_t(count) * eh.e_shentsize, headers)) return false;
  auto section = [&](size_t i) {
    Elf64_Shdr sh;
    memcpy(&sh, headers.data() + i * eh.e_shentsize, sizeof sh);
    return sh;
  };
  Elf64_Shdr names = section(eh.e_shstrndx);
  std::string table;
  if (!inside(names.sh_offset, names.sh_size) || !ReadRange(f, names.sh_offset, names.sh_size, table)) return false;
  for (size_t i = 0; i < count; ++i) {
    Elf64_Shdr sh = section(i);
    if (sh.sh_name >= table.size()) continue;
    // A name runs to its terminator or to the end of the table (never beyond).
    std::string_view nm = std::string_view(table).substr(sh.sh_name);
    nm = nm.substr(0, nm.find('\0'));
    if (nm != ".kxversion") continue;
    std::string img;
    if (sh.sh_type == SHT_NOBITS || !inside(sh.sh_offset, sh.sh_size) || !ReadRange(f, sh.sh_offset, sh.sh_size, img))
      return false;
    std::string_view data(img);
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
        out.Strings.emplace_back(FromUtf8(key), FromUtf8(value));
      }
    }
    return true;
  }
  return false;
}

}  // namespace kx::platform
