#pragma once

#include <string>
#include <string_view>

#include "result.hpp"

namespace ledrona {

// Standard alphabet (RFC 4648 section 4) with canonical padding: the length
// is a multiple of four, "=" only at the end, and unused bits are zero.
// The error describes the first fault found, e.g. "Invalid symbol 45, offset 3."
result<std::string> base64_decode(std::string_view text);

}  // namespace ledrona
