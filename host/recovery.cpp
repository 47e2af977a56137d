/*
 * Loads the kiosk page again after the web content process ends. The constructor connects two view
 * signals, each given a recovery_ref to this object. on_terminated remembers the route the page
 * showed, asks restart_policy what to do, and counts the end. It then either reloads at once, or
 * shows the restarting page and arms a GLib timeout that runs load_application_later. load sets
 * loading_ so that on_load_changed prints only the finish of a load this object started. The
 * destructor removes a pending timeout so it cannot fire on a destroyed object.
 */
#include "recovery.hpp"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>

#include "asset_scheme.hpp"

namespace ledrona {
namespace {

// Carries the object reference into the signal connections, which take their user data as an owned
// pointer.
struct recovery_ref {
    web_process_recovery& recovery;
};

// Key into web_process_ends; termination by the API, and any value outside the switch, both map to
// "terminated".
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

}  // namespace

web_process_recovery::web_process_recovery(WebKitWebView* view, kiosk_counters& counters)
    : view_(view), counters_(counters), application_uri_(start_page) {
    terminated_.emplace(view, "web-process-terminated", G_CALLBACK(on_terminated),
                        std::make_unique<recovery_ref>(recovery_ref{*this}));
    load_changed_.emplace(view, "load-changed", G_CALLBACK(on_load_changed),
                          std::make_unique<recovery_ref>(recovery_ref{*this}));
}

web_process_recovery::~web_process_recovery() { cancel_delayed_load(); }

// std::exchange clears the id before the removal, so a second call does nothing.
void web_process_recovery::cancel_delayed_load() {
    if (delayed_load_ != 0) g_source_remove(std::exchange(delayed_load_, 0));
}

void web_process_recovery::load(const char* uri) {
    loading_ = true;
    webkit_web_view_load_uri(view_, uri);
}

gboolean web_process_recovery::load_application_later(gpointer data) noexcept {
    auto& r = *static_cast<web_process_recovery*>(data);
    // Returning G_SOURCE_REMOVE removes the source, so the id is cleared here; otherwise
    // cancel_delayed_load would remove an id that is no longer valid.
    r.delayed_load_ = 0;
    r.load(r.application_uri_.c_str());
    return G_SOURCE_REMOVE;
}

void web_process_recovery::on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                         gpointer data) noexcept {
    auto& r = static_cast<recovery_ref*>(data)->recovery;
    // The route the page showed, unless the restarting page was up.
    if (const char* uri = webkit_web_view_get_uri(view); uri && is_own_page(uri) && std::string_view(uri) != restarting_page)
        r.application_uri_ = uri;
    // A new end replaces any armed delayed load; the decision below arms a fresh one when needed.
    r.cancel_delayed_load();

    const auto decision = r.policy_.on_ended();
    ++r.counters_.web_process_ends[reason_text(reason)];
    if (decision.starts_episode) ++r.counters_.restarting_episodes;
    if (!decision.show_restarting_page) {
        std::printf("ledrona-kiosk: the web content process ended (%s); loading %s again\n", reason_text(reason),
                    r.application_uri_.c_str());
        std::fflush(stdout);
        r.load(r.application_uri_.c_str());
        return;
    }
    // Example: a delay of 5000 ms prints as 5 s, while g_timeout_add below receives the
    // millisecond count.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(decision.delay).count();
    std::printf("ledrona-kiosk: the web content process ended (%s), %d times or more within %lld s; "
                "showing the restarting page, loading %s again in %lld s\n",
                reason_text(reason), restart_policy::ends_before_backoff,
                static_cast<long long>(restart_policy::window.count()), r.application_uri_.c_str(),
                static_cast<long long>(seconds));
    std::fflush(stdout);
    r.load(restarting_page);
    r.delayed_load_ = g_timeout_add(static_cast<guint>(decision.delay.count()), load_application_later, &r);
}

void web_process_recovery::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) noexcept {
    auto& r = static_cast<recovery_ref*>(data)->recovery;
    // Only the first finish after a load started here prints; the exchange resets loading_, so
    // finishes of loads the page starts itself stay quiet.
    if (event != WEBKIT_LOAD_FINISHED || !std::exchange(r.loading_, false)) return;
    // Tells whoever reads the journal that the window shows a page again.
    const char* uri = webkit_web_view_get_uri(view);
    std::printf("ledrona-kiosk: loaded %s\n", uri ? uri : "nothing");
    std::fflush(stdout);
}

}  // namespace ledrona
