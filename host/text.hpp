#pragma once

#include <string>
#include <string_view>

namespace ledrona {

// "Permission denied (os error 13)": the form every command error uses for
// an operating-system failure.
std::string os_error_text(int code);

// Strict UTF-8 check; NUL bytes count as valid characters.
bool is_utf8(std::string_view bytes);

// `bytes` as UTF-8, with invalid sequences replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace ledrona
