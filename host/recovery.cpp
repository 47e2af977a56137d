#include "recovery.hpp"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "asset_scheme.hpp"
#include "restart_policy.hpp"

namespace ledrona {
namespace {

struct recovery {
    WebKitWebView* view = nullptr;  // the connection holds a reference on it
    restart_policy policy;
    std::string application_uri = start_page;
    guint delayed_load = 0;

    ~recovery() { cancel_delayed_load(); }

    void cancel_delayed_load() {
        if (delayed_load != 0) g_source_remove(std::exchange(delayed_load, 0));
    }
};

const char* reason_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "crash";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "memory limit";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            break;
    }
    return "terminated";
}

gboolean load_application_later(gpointer data) noexcept {
    auto& r = *static_cast<recovery*>(data);
    r.delayed_load = 0;
    webkit_web_view_load_uri(r.view, r.application_uri.c_str());
    return G_SOURCE_REMOVE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) noexcept {
    auto& r = *static_cast<recovery*>(data);
    // The route the page showed, unless the restarting page was up.
    if (const char* uri = webkit_web_view_get_uri(view); uri && is_own_page(uri) && std::string_view(uri) != restarting_page)
        r.application_uri = uri;
    r.cancel_delayed_load();

    const auto decision = r.policy.on_ended();
    if (!decision.show_restarting_page) {
        std::printf("ledrona-kiosk: the web content process ended (%s); loading %s again\n", reason_text(reason),
                    r.application_uri.c_str());
        std::fflush(stdout);
        webkit_web_view_load_uri(view, r.application_uri.c_str());
        return;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(decision.delay).count();
    std::printf("ledrona-kiosk: the web content process ended (%s), %d times or more within %lld s; "
                "showing the restarting page, loading %s again in %lld s\n",
                reason_text(reason), restart_policy::ends_before_backoff,
                static_cast<long long>(restart_policy::window.count()), r.application_uri.c_str(),
                static_cast<long long>(seconds));
    std::fflush(stdout);
    webkit_web_view_load_uri(view, restarting_page);
    r.delayed_load = g_timeout_add(static_cast<guint>(decision.delay.count()), load_application_later, &r);
}

}  // namespace

signal_connection recover_from_web_process_ends(WebKitWebView* view) {
    auto data = std::make_unique<recovery>();
    data->view = view;
    return signal_connection(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), std::move(data));
}

}  // namespace ledrona
