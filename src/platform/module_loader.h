// Mapping a Windows x64 DLL image from a memory buffer, and the data resources of the running
// executable: how the Windows build carries its Lua runtime inside the program. Only the
// Windows build implements this header; elsewhere the runtime is linked in and nothing that
// includes it is compiled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>

namespace kx::platform {

// One DLL mapped from memory: headers and sections copied, relocated, imports bound, the
// unwind table registered (C++ exceptions cross and stay inside its frames), TLS callbacks
// and DllMain run for the process attach. Unlike a system-loaded DLL it hears of no thread
// starting or ending, and its native TLS data gets no slot: it must not use
// __declspec(thread) variables (mingw's thread_local is emulated and works).
class MemoryModule {
 public:
  constexpr MemoryModule() = default;
  ~MemoryModule();  // Free()
  MemoryModule(MemoryModule&& other) noexcept;
  MemoryModule& operator=(MemoryModule&& other) noexcept;

  // Maps `image`, a PE32+ DLL for x64 (a module mapped before is freed first). The buffer may
  // go once this returns. Failures: executable_format_error (not such an image, truncated,
  // relocations it would need are missing or of an unknown kind), not_enough_memory,
  // no_such_file_or_directory (an imported DLL cannot be loaded), function_not_supported (an
  // imported function is missing), operation_canceled (DllMain refused the attach).
  std::error_code Load(std::span<const std::byte> image);
  bool Loaded() const { return mapped_ != nullptr; }

  // An export by name, ASCII letters compared without case; by ordinal. Null when there is
  // no such export (or it is forwarded to another DLL) or nothing is loaded.
  void* Symbol(std::string_view name) const;
  void* Symbol(uint16_t ordinal) const;

  // DllMain and TLS callbacks for the detach, unwind table removed, imported DLLs released,
  // memory freed. Nothing when nothing is loaded.
  void Free();

 private:
  struct Mapped;
  Mapped* mapped_ = nullptr;  // owned; plain, so that a static MemoryModule needs no initialiser
};

// The bytes of the RCDATA resource `name` of the running executable; they stay valid for the
// life of the process. Nullopt when there is none.
std::optional<std::span<const std::byte>> ExecutableResource(std::u16string_view name);

}  // namespace kx::platform
