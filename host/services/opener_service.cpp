/*
 * Registers the opener_open command, which checks a URL's scheme, then checks for a user action,
 * and only then hands the URL to the system opener, with a mailto: query cut off first. A refused
 * call returns a failure text and launches nothing.
 */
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

// A mail client may read `attach=` in the query as a local file to send.
std::string without_mail_query(const std::string& url) {
    // Called only with a URL that openable() accepted, so the peeked scheme is never null here.
    // For example, "mailto:a@b?attach=/x" becomes "mailto:a@b"; with no '?' find gives npos and
    // substr keeps the whole URL.
    if (std::string_view(g_uri_peek_scheme(url.c_str())) != "mailto") return url;
    return url.substr(0, url.find('?'));
}

}  // namespace

void register_opener_service(registry& r, user_action_check user_acted) {
    register_opener_service(r, default_launchers(), std::move(user_acted));
}

void register_opener_service(registry& r, std::vector<launcher> launchers, user_action_check user_acted) {
    r.add_command("opener_open", {{"url", arg_type::string}},
                  [launchers, user_acted](const json& args) -> result<json> {
                      const auto& url = args.at("url").get_ref<const std::string&>();
                      // The scheme is checked before the user action, so a URL with the wrong
                      // scheme is refused even during a click.
                      if (!openable(url))
                          return fail("only http:, https:, mailto: and tel: URLs can be opened: " + url);
                      if (!user_acted())
                          return fail(
                              "opener_open needs a user action: it is accepted only during or just after a click, "
                              "a touch or a key press");
                      if (auto opened = open_with_system_opener(without_mail_query(url), launchers); !opened)
                          return fail(opened.error());
                      // Success answers null; the opener's own failure text is passed on
                      // unchanged.
                      return json(nullptr);
                  });
}

}  // namespace ledrona
