// The category of the failure reasons the standard does not name (the same on every system).
#include "platform/error.h"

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

}  // namespace kx::platform
