// Maps a PE32+ DLL for x64 from a memory buffer, doing what the system's loader does for a
// file: sections placed, base relocations applied, imports bound, protections set, unwind
// table registered, TLS callbacks and DllMain run. Every offset the image gives is checked
// against the buffer or the mapped size first, so a damaged image is refused, never read
// past its end.
#include "platform/win32/windows_api.h"

#include "platform/module_loader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace kx::platform {

struct MemoryModule::Mapped {
  std::byte* base = nullptr;  // the image's memory, SizeOfImage bytes
  size_t size = 0;
  IMAGE_NT_HEADERS64* headers = nullptr;  // inside the mapped copy
  std::vector<HMODULE> imports;           // in import-directory order
  RUNTIME_FUNCTION* unwindTable = nullptr;  // registered with the system while set
  bool attached = false;  // DllMain returned TRUE for the process attach

  Mapped() = default;
  Mapped(const Mapped&) = delete;
  Mapped& operator=(const Mapped&) = delete;
  ~Mapped();

  // The data directory `index` when it lies inside the image; null when absent.
  const IMAGE_DATA_DIRECTORY* Directory(unsigned index) const {
    const IMAGE_OPTIONAL_HEADER64& opt = headers->OptionalHeader;
    if (index >= opt.NumberOfRvaAndSizes) return nullptr;
    const IMAGE_DATA_DIRECTORY& d = opt.DataDirectory[index];
    if (d.VirtualAddress == 0 || d.Size == 0) return nullptr;
    return &d;
  }
  // True when [rva, rva + length) lies inside the image.
  bool Inside(uint64_t rva, uint64_t length) const { return rva <= size && length <= size - rva; }
  template <class T>
  T* At(uint64_t rva) const { return reinterpret_cast<T*>(base + rva); }
  // A zero-terminated text at `rva`, or null when it runs past the image.
  const char* Text(uint64_t rva) const {
    if (rva >= size) return nullptr;
    const char* s = At<const char>(rva);
    return std::memchr(s, 0, size - rva) ? s : nullptr;
  }

  const IMAGE_EXPORT_DIRECTORY* Exports() const;
  void* Export(uint64_t index) const;  // index into the export address table
  bool Relocate(int64_t delta);
  std::error_code BindImports();
  void Protect() const;
  void CallTlsCallbacks(DWORD reason) const;
  bool CallEntry(DWORD reason) const;
};

namespace {

using DllEntry = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

std::error_code Failure(std::errc e) { return std::make_error_code(e); }

bool AsciiEqualNoCase(const char* a, std::string_view b) {
  for (char c : b) {
    char d = *a++;
    if (d == 0) return false;
    auto lower = [](char x) { return x >= 'A' && x <= 'Z' ? char(x - 'A' + 'a') : x; };
    if (lower(c) != lower(d)) return false;
  }
  return *a == 0;
}

// The checks that need only the buffer: a PE32+ DLL for x64 whose headers and section data
// all lie inside it and whose sections lie inside SizeOfImage.
bool ImageFits(std::span<const std::byte> image, size_t pageSize) {
  const uint64_t length = image.size();
  if (length < sizeof(IMAGE_DOS_HEADER)) return false;
  IMAGE_DOS_HEADER dos;
  std::memcpy(&dos, image.data(), sizeof dos);
  if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0) return false;
  const uint64_t ntOffset = uint64_t(dos.e_lfanew);
  if (ntOffset + sizeof(IMAGE_NT_HEADERS64) > length) return false;
  IMAGE_NT_HEADERS64 nt;
  std::memcpy(&nt, image.data() + ntOffset, sizeof nt);
  const IMAGE_OPTIONAL_HEADER64& opt = nt.OptionalHeader;
  if (nt.Signature != IMAGE_NT_SIGNATURE || nt.FileHeader.Machine != IMAGE_FILE_MACHINE_AMD64 ||
      opt.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC || !(nt.FileHeader.Characteristics & IMAGE_FILE_DLL))
    return false;
  if (opt.NumberOfRvaAndSizes > IMAGE_NUMBEROF_DIRECTORY_ENTRIES ||
      nt.FileHeader.SizeOfOptionalHeader <
          offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory) + opt.NumberOfRvaAndSizes * sizeof(IMAGE_DATA_DIRECTORY))
    return false;
  // Per-section protections need sections on pages of their own.
  if (opt.SectionAlignment < pageSize || opt.SizeOfImage == 0) return false;
  if (opt.SizeOfHeaders > length || opt.SizeOfHeaders > opt.SizeOfImage) return false;
  const uint64_t sectionTable = ntOffset + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader;
  if (sectionTable + uint64_t(nt.FileHeader.NumberOfSections) * sizeof(IMAGE_SECTION_HEADER) > opt.SizeOfHeaders)
    return false;
  for (unsigned i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
    IMAGE_SECTION_HEADER s;
    std::memcpy(&s, image.data() + sectionTable + i * sizeof s, sizeof s);
    if (s.SizeOfRawData != 0 && uint64_t(s.PointerToRawData) + s.SizeOfRawData > length) return false;
    if (uint64_t(s.VirtualAddress) + std::max<uint64_t>(s.Misc.VirtualSize, s.SizeOfRawData) > opt.SizeOfImage)
      return false;
  }
  for (unsigned i = 0; i < opt.NumberOfRvaAndSizes; ++i) {
    const IMAGE_DATA_DIRECTORY& d = opt.DataDirectory[i];
    // The certificate directory holds a file offset, not an address in the image.
    if (i != IMAGE_DIRECTORY_ENTRY_SECURITY && uint64_t(d.VirtualAddress) + d.Size > opt.SizeOfImage) return false;
  }
  return opt.AddressOfEntryPoint < opt.SizeOfImage;
}

IMAGE_SECTION_HEADER* Sections(IMAGE_NT_HEADERS64* nt) { return IMAGE_FIRST_SECTION(nt); }

DWORD Protection(DWORD characteristics) {
  const bool execute = characteristics & IMAGE_SCN_MEM_EXECUTE;
  const bool read = characteristics & IMAGE_SCN_MEM_READ;
  const bool write = characteristics & IMAGE_SCN_MEM_WRITE;
  // Private memory knows no copy-on-write: written sections are plainly writable.
  DWORD p = write ? (execute ? PAGE_EXECUTE_READWRITE : PAGE_READWRITE)
            : read ? (execute ? PAGE_EXECUTE_READ : PAGE_READONLY)
                   : (execute ? PAGE_EXECUTE : PAGE_NOACCESS);
  if (characteristics & IMAGE_SCN_MEM_NOT_CACHED) p |= PAGE_NOCACHE;
  return p;
}

}  // namespace

// Adds `delta` to every address the relocation directory names. False for a kind of
// relocation an x64 image does not use, or a block that leaves the directory or the image.
bool MemoryModule::Mapped::Relocate(int64_t delta) {
  const IMAGE_DATA_DIRECTORY* dir = Directory(IMAGE_DIRECTORY_ENTRY_BASERELOC);
  if (!dir) return false;  // the image cannot run anywhere but at its preferred base
  uint64_t at = dir->VirtualAddress;
  const uint64_t end = at + dir->Size;
  while (at + sizeof(IMAGE_BASE_RELOCATION) <= end) {
    const auto* block = At<const IMAGE_BASE_RELOCATION>(at);
    if (block->VirtualAddress == 0 || block->SizeOfBlock == 0) break;
    if (block->SizeOfBlock < sizeof(IMAGE_BASE_RELOCATION) || at + block->SizeOfBlock > end) return false;
    const auto* entries = At<const uint16_t>(at + sizeof(IMAGE_BASE_RELOCATION));
    const size_t count = (block->SizeOfBlock - sizeof(IMAGE_BASE_RELOCATION)) / sizeof(uint16_t);
    for (size_t i = 0; i < count; ++i) {
      const unsigned type = entries[i] >> 12;
      const uint64_t target = uint64_t(block->VirtualAddress) + (entries[i] & 0xFFF);
      switch (type) {
        case IMAGE_REL_BASED_ABSOLUTE:  // padding
          break;
        case IMAGE_REL_BASED_HIGHLOW: {
          if (!Inside(target, 4)) return false;
          uint32_t v;
          std::memcpy(&v, base + target, 4);
          v += uint32_t(delta);
          std::memcpy(base + target, &v, 4);
          break;
        }
        case IMAGE_REL_BASED_DIR64: {
          if (!Inside(target, 8)) return false;
          uint64_t v;
          std::memcpy(&v, base + target, 8);
          v += uint64_t(delta);
          std::memcpy(base + target, &v, 8);
          break;
        }
        default:
          return false;
      }
    }
    at += block->SizeOfBlock;
  }
  return true;
}

std::error_code MemoryModule::Mapped::BindImports() {
  const IMAGE_DATA_DIRECTORY* dir = Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
  if (!dir) return {};
  for (uint64_t at = dir->VirtualAddress; at + sizeof(IMAGE_IMPORT_DESCRIPTOR) <= uint64_t(dir->VirtualAddress) + dir->Size;
       at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    const auto* desc = At<const IMAGE_IMPORT_DESCRIPTOR>(at);
    if (desc->Name == 0) break;
    const char* dllName = Text(desc->Name);
    if (!dllName) return Failure(std::errc::executable_format_error);
    HMODULE dll = LoadLibraryA(dllName);
    if (!dll) return Failure(std::errc::no_such_file_or_directory);
    imports.push_back(dll);
    // The lookup table names what to bind; old binders left only the address table.
    const uint64_t lookup = desc->OriginalFirstThunk ? desc->OriginalFirstThunk : desc->FirstThunk;
    for (uint64_t i = 0;; ++i) {
      const uint64_t entryAt = lookup + i * sizeof(IMAGE_THUNK_DATA64);
      const uint64_t slotAt = uint64_t(desc->FirstThunk) + i * sizeof(IMAGE_THUNK_DATA64);
      if (!Inside(entryAt, 8) || !Inside(slotAt, 8)) return Failure(std::errc::executable_format_error);
      const uint64_t entry = At<const IMAGE_THUNK_DATA64>(entryAt)->u1.Ordinal;
      if (entry == 0) break;
      FARPROC proc;
      if (IMAGE_SNAP_BY_ORDINAL64(entry)) {
        proc = GetProcAddress(dll, MAKEINTRESOURCEA(IMAGE_ORDINAL64(entry)));
      } else {
        const char* name = Text(entry + offsetof(IMAGE_IMPORT_BY_NAME, Name));
        if (!name) return Failure(std::errc::executable_format_error);
        proc = GetProcAddress(dll, name);
      }
      if (!proc) return Failure(std::errc::function_not_supported);
      At<IMAGE_THUNK_DATA64>(slotAt)->u1.Function = reinterpret_cast<ULONGLONG>(proc);
    }
  }
  return {};
}

// Sections get their own protections once nothing more is written into the image.
void MemoryModule::Mapped::Protect() const {
  DWORD old;
  VirtualProtect(base, headers->OptionalHeader.SizeOfHeaders, PAGE_READONLY, &old);
  const IMAGE_SECTION_HEADER* s = Sections(headers);
  for (unsigned i = 0; i < headers->FileHeader.NumberOfSections; ++i, ++s) {
    const size_t length = std::max<size_t>(s->Misc.VirtualSize, s->SizeOfRawData);
    if (length == 0) continue;
    if (s->Characteristics & IMAGE_SCN_MEM_DISCARDABLE)  // relocations, debug data
      VirtualFree(base + s->VirtualAddress, length, MEM_DECOMMIT);
    else
      VirtualProtect(base + s->VirtualAddress, length, Protection(s->Characteristics), &old);
  }
}

void MemoryModule::Mapped::CallTlsCallbacks(DWORD reason) const {
  const IMAGE_DATA_DIRECTORY* dir = Directory(IMAGE_DIRECTORY_ENTRY_TLS);
  if (!dir || dir->Size < sizeof(IMAGE_TLS_DIRECTORY64)) return;
  const auto* tls = At<const IMAGE_TLS_DIRECTORY64>(dir->VirtualAddress);
  // The callback list and its entries are addresses, already relocated.
  const uintptr_t first = uintptr_t(base), last = first + size;
  for (uintptr_t at = tls->AddressOfCallBacks; at >= first && at + sizeof(void*) <= last; at += sizeof(void*)) {
    auto callback = *reinterpret_cast<PIMAGE_TLS_CALLBACK const*>(at);
    if (!callback) break;
    callback(base, reason, nullptr);
  }
}

bool MemoryModule::Mapped::CallEntry(DWORD reason) const {
  const DWORD entry = headers->OptionalHeader.AddressOfEntryPoint;
  if (entry == 0) return true;
  return reinterpret_cast<DllEntry>(base + entry)(reinterpret_cast<HINSTANCE>(base), reason, nullptr) != FALSE;
}

MemoryModule::Mapped::~Mapped() {
  if (attached) {
    // The system's order: TLS callbacks first, then DllMain.
    CallTlsCallbacks(DLL_PROCESS_DETACH);
    CallEntry(DLL_PROCESS_DETACH);
  }
  if (unwindTable) RtlDeleteFunctionTable(unwindTable);
  for (auto dll = imports.rbegin(); dll != imports.rend(); ++dll) FreeLibrary(*dll);
  if (base) VirtualFree(base, 0, MEM_RELEASE);
}

MemoryModule::~MemoryModule() { Free(); }

MemoryModule::MemoryModule(MemoryModule&& other) noexcept : mapped_(std::exchange(other.mapped_, nullptr)) {}

MemoryModule& MemoryModule::operator=(MemoryModule&& other) noexcept {
  if (this != &other) {
    Free();
    mapped_ = std::exchange(other.mapped_, nullptr);
  }
  return *this;
}

void MemoryModule::Free() { delete std::exchange(mapped_, nullptr); }

std::error_code MemoryModule::Load(std::span<const std::byte> image) {
  Free();
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  if (!ImageFits(image, system.dwPageSize)) return Failure(std::errc::executable_format_error);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
  IMAGE_NT_HEADERS64 source;
  std::memcpy(&source, image.data() + dos->e_lfanew, sizeof source);
  const IMAGE_OPTIONAL_HEADER64& opt = source.OptionalHeader;

  auto m = std::make_unique<Mapped>();
  m->size = opt.SizeOfImage;
  m->base = static_cast<std::byte*>(
      VirtualAlloc(reinterpret_cast<void*>(opt.ImageBase), m->size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (!m->base)  // the preferred place is taken
    m->base = static_cast<std::byte*>(VirtualAlloc(nullptr, m->size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  if (!m->base) return Failure(std::errc::not_enough_memory);

  std::memcpy(m->base, image.data(), opt.SizeOfHeaders);
  m->headers = m->At<IMAGE_NT_HEADERS64>(dos->e_lfanew);
  m->headers->OptionalHeader.ImageBase = reinterpret_cast<ULONGLONG>(m->base);
  // Fresh pages are zero: a section's part beyond its raw data needs no filling.
  const IMAGE_SECTION_HEADER* s = Sections(m->headers);
  for (unsigned i = 0; i < m->headers->FileHeader.NumberOfSections; ++i, ++s) {
    size_t raw = s->SizeOfRawData;
    if (s->Misc.VirtualSize != 0) raw = std::min<size_t>(raw, s->Misc.VirtualSize);  // file alignment padding
    if (raw) std::memcpy(m->base + s->VirtualAddress, image.data() + s->PointerToRawData, raw);
  }

  const int64_t delta = int64_t(reinterpret_cast<uintptr_t>(m->base) - opt.ImageBase);
  if (delta != 0 && !m->Relocate(delta)) return Failure(std::errc::executable_format_error);
  if (std::error_code e = m->BindImports()) return e;
  m->Protect();

  if (const IMAGE_DATA_DIRECTORY* dir = m->Directory(IMAGE_DIRECTORY_ENTRY_EXCEPTION)) {
    // Without it no exception could unwind through the image's frames.
    auto* table = m->At<RUNTIME_FUNCTION>(dir->VirtualAddress);
    if (!RtlAddFunctionTable(table, dir->Size / sizeof(RUNTIME_FUNCTION), reinterpret_cast<DWORD64>(m->base)))
      return Failure(std::errc::not_enough_memory);
    m->unwindTable = table;
  }

  m->CallTlsCallbacks(DLL_PROCESS_ATTACH);
  if (!m->CallEntry(DLL_PROCESS_ATTACH)) return Failure(std::errc::operation_canceled);
  m->attached = true;
  mapped_ = m.release();
  return {};
}

// The export directory, when the image has one.
const IMAGE_EXPORT_DIRECTORY* MemoryModule::Mapped::Exports() const {
  const IMAGE_DATA_DIRECTORY* dir = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  if (!dir || dir->Size < sizeof(IMAGE_EXPORT_DIRECTORY)) return nullptr;
  return At<const IMAGE_EXPORT_DIRECTORY>(dir->VirtualAddress);
}

void* MemoryModule::Mapped::Export(uint64_t index) const {
  const IMAGE_EXPORT_DIRECTORY* exports = Exports();
  if (!exports || index >= exports->NumberOfFunctions || !Inside(exports->AddressOfFunctions, (index + 1) * 4))
    return nullptr;
  const DWORD rva = At<const DWORD>(exports->AddressOfFunctions)[index];
  // An address inside the export directory is a forwarder's text "DLL.name", not code.
  const IMAGE_DATA_DIRECTORY* dir = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  if (rva == 0 || rva >= size || (rva >= dir->VirtualAddress && rva < uint64_t(dir->VirtualAddress) + dir->Size))
    return nullptr;
  return base + rva;
}

void* MemoryModule::Symbol(std::string_view name) const {
  const IMAGE_EXPORT_DIRECTORY* exports = mapped_ ? mapped_->Exports() : nullptr;
  if (!exports) return nullptr;
  const Mapped& m = *mapped_;
  const uint64_t count = exports->NumberOfNames;
  if (!m.Inside(exports->AddressOfNames, count * 4) || !m.Inside(exports->AddressOfNameOrdinals, count * 2))
    return nullptr;
  const auto* names = m.At<const DWORD>(exports->AddressOfNames);
  const auto* indexes = m.At<const WORD>(exports->AddressOfNameOrdinals);  // unbiased by Base
  for (uint64_t i = 0; i < count; ++i) {
    const char* exported = m.Text(names[i]);
    if (exported && AsciiEqualNoCase(exported, name)) return m.Export(indexes[i]);
  }
  return nullptr;
}

void* MemoryModule::Symbol(uint16_t ordinal) const {
  const IMAGE_EXPORT_DIRECTORY* exports = mapped_ ? mapped_->Exports() : nullptr;
  if (!exports || ordinal < exports->Base) return nullptr;
  return mapped_->Export(ordinal - exports->Base);
}

}  // namespace kx::platform
