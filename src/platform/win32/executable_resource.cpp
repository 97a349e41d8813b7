// Data resources of the running executable.
#include "platform/win32/windows_api.h"

#include "platform/module_loader.h"

#include <string>

namespace kx::platform {

std::optional<std::span<const std::byte>> ExecutableResource(std::u16string_view name) {
  const std::wstring zname(name.begin(), name.end());
  HRSRC found = FindResourceW(nullptr, zname.c_str(), MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (!found) return std::nullopt;
  // A module's resources stay mapped as long as the module: nothing here is ever freed.
  HGLOBAL data = LoadResource(nullptr, found);
  const void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes) return std::nullopt;
  return std::span<const std::byte>(static_cast<const std::byte*>(bytes), SizeofResource(nullptr, found));
}

}  // namespace kx::platform
