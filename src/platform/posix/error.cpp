// errno as std::error_code.
#include "platform/error.h"

#include <cerrno>
#include <string>

namespace kx::platform {

namespace {

class Category : public std::error_category {
 public:
  const char* name() const noexcept override { return "kandorex-platform"; }
  std::string message(int e) const override {
    return e == int(Error::QuotaExceeded) ? "disk quota exceeded" : "unknown";
  }
};

}  // namespace

const std::error_category& PlatformCategory() {
  static const Category c;
  return c;
}

std::error_code LastError() {
  int e = errno;
  if (e == EDQUOT) return Error::QuotaExceeded;
  return {e, std::generic_category()};
}

}  // namespace kx::platform
