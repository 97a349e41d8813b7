// The text an interrupted run writes first, kept in a fixed buffer for the handlers.
#include "platform/interrupt.h"

#include <atomic>
#include <cstring>

#include "platform/interrupt_text.h"

namespace kx::platform {
namespace {

constexpr size_t kMaxText = 256;
char text[kMaxText];
std::atomic<size_t> textSize{0};

}  // namespace

void SetInterruptText(std::string_view t) {
  const size_t n = t.size() < kMaxText ? t.size() : kMaxText - 1;
  textSize.store(0);
  if (n == 0) return;
  std::memcpy(text, t.data(), n);
  textSize.store(n);
  InstallInterruptHandler();
}

std::string_view InterruptText() { return {text, textSize.load()}; }

}  // namespace kx::platform
