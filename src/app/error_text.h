// The German reason of a failed file or stream operation, for the lister's messages.
#pragma once

#include <string>
#include <system_error>

namespace kx {

std::string ErrorReason(std::error_code ec);

}  // namespace kx
