#pragma once

#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "glib_ptr.hpp"
#include "kiosk_counters.hpp"
#include "restart_policy.hpp"

namespace ledrona {

// Loads the kiosk application again whenever the web content process of the
// view ends (a crash, the memory limit, a kill), on the route it showed,
// after one line on standard output that says why, and one more once the
// page has loaded. When it keeps ending, the host's restarting page shows
// meanwhile and each try waits longer (restart_policy). The stores restore
// themselves from the web view's storage; the databases are left as they
// are. Main thread only.
class web_process_recovery {
public:
    // `view` and `counters` (the ends and restarting-page episodes it
    // counts) must outlive this.
    web_process_recovery(WebKitWebView* view, kiosk_counters& counters);
    ~web_process_recovery();
    web_process_recovery(const web_process_recovery&) = delete;
    web_process_recovery& operator=(const web_process_recovery&) = delete;

private:
    static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) noexcept;
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) noexcept;
    static gboolean load_application_later(gpointer data) noexcept;

    void load(const char* uri);
    void cancel_delayed_load();

    WebKitWebView* view_;
    kiosk_counters& counters_;
    restart_policy policy_;
    std::string application_uri_;
    guint delayed_load_ = 0;
    bool loading_ = false;  // a load this started, until it has finished
    std::optional<signal_connection> terminated_;
    std::optional<signal_connection> load_changed_;
};

}  // namespace ledrona
