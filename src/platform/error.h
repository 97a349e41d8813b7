// Failure reasons of platform calls. Ordinary failures come back as std::error_code in the
// generic category (std::errc) wherever the standard names the reason; the few reasons it
// does not name have their own category here, so callers never see a system's raw numbers.
#pragma once

#include <system_error>

namespace kx::platform {

enum class Error {
  QuotaExceeded = 1,  // the user's disk quota is used up
};

const std::error_category& PlatformCategory();

inline std::error_code make_error_code(Error e) { return {static_cast<int>(e), PlatformCategory()}; }

// The reason of the calling thread's last failed system call.
std::error_code LastError();

}  // namespace kx::platform

template <>
struct std::is_error_code_enum<kx::platform::Error> : std::true_type {};
