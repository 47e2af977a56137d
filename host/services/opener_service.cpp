#include "opener_service.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include <glib.h>

namespace ledrona {
namespace {

bool openable(const std::string& url) {
    constexpr std::array<std::string_view, 4> schemes = {"http", "https", "mailto", "tel"};
    // Lower-cased by GLib; null when the text has no scheme.
    const char* scheme = g_uri_peek_scheme(url.c_str());
    return scheme && std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
}

}  // namespace

void register_opener_service(registry& r) { register_opener_service(r, default_launchers()); }

void register_opener_service(registry& r, std::vector<launcher> launchers) {
    r.add_command("opener_open", {{"url", arg_type::string}}, [launchers](const json& args) -> result<json> {
        const auto& url = args.at("url").get_ref<const std::string&>();
        if (!openable(url)) return fail("only http:, https:, mailto: and tel: URLs can be opened: " + url);
        if (auto opened = open_with_system_opener(url, launchers); !opened) return fail(opened.error());
        return json(nullptr);
    });
}

}  // namespace ledrona
