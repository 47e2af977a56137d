#include "text.hpp"

#include <cstring>
#include <utility>

#include <glib.h>

namespace ledrona {
namespace {

// GLib treats NUL as invalid UTF-8; text from files and programs may hold it,
// so each NUL-free run is handled on its own.
template <class Fn>
void for_each_nul_free_run(std::string_view bytes, Fn&& fn) {
    for (;;) {
        auto nul = bytes.find('\0');
        fn(bytes.substr(0, nul));
        if (nul == std::string_view::npos) return;
        bytes.remove_prefix(nul + 1);
    }
}

}  // namespace

std::string os_error_text(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

bool is_utf8(std::string_view bytes) {
    bool valid = true;
    for_each_nul_free_run(
        bytes, [&](std::string_view run) { valid = valid && g_utf8_validate_len(run.data(), run.size(), nullptr); });
    return valid;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    bool first = true;
    for_each_nul_free_run(bytes, [&](std::string_view run) {
        if (!std::exchange(first, false)) text.push_back('\0');
        char* valid = g_utf8_make_valid(run.data(), static_cast<gssize>(run.size()));
        text += valid;
        g_free(valid);
    });
    return text;
}

}  // namespace ledrona
