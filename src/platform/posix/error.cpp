// errno as std::error_code.
#include "platform/error.h"

#include <cerrno>
#include <string>

namespace kx::platform {

// Only EDQUOT becomes the platform's QuotaExceeded; any other errno keeps its value in
// generic_category.
std::error_code LastError() {
  int e = errno;
  if (e == EDQUOT) return Error::QuotaExceeded;
  return {e, std::generic_category()};
}

}  // namespace kx::platform
