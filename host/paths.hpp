#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "result.hpp"

namespace ledrona {

inline constexpr std::string_view app_identifier = "com.varbelon.ledrona-kiosk";

// TMPDIR, or /tmp when unset or empty.
std::filesystem::path temp_dir();

// $XDG_DATA_HOME when absolute (else ~/.local/share) joined with the
// application identifier; nullopt when neither is known.
std::optional<std::filesystem::path> data_dir();

// data_dir(), created user-only (0700) when missing, and set to 0700 when it
// exists with another mode; refused when it belongs to another user. It lies
// in the user's own home, so a symbolic link there is the user's choice and
// is followed.
result<std::filesystem::path> ensure_data_dir();

// Directory holding the running executable; nullopt when it cannot be read.
std::optional<std::filesystem::path> executable_dir();

// Creates `dir` and its missing parents; `dir` itself is made user-only
// (0700). Refused when it is a symbolic link, owned by another user or exists
// with another mode, so a predictable path under a shared directory cannot be
// planted, nor used after others could write into it.
result<std::filesystem::path> ensure_private_dir(const std::filesystem::path& dir);

}  // namespace ledrona
