#pragma once

#include <optional>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "bridge.hpp"
#include "glib_ptr.hpp"
#include "registry.hpp"

namespace ledrona {

// The one window "main" (1280 x 800, "Ledrona Kiosk"). Closing it quits the
// main loop. Main thread only.
class main_window {
public:
    main_window() = default;
    main_window(const main_window&) = delete;
    main_window& operator=(const main_window&) = delete;

    // Creates and shows the window around `view`, whose own context menu
    // is never shown.
    void open(WebKitWebView* view);

    // Null before open() and once the window has been closed.
    GtkWindow* get() const { return window_; }

private:
    static void on_destroy(GtkWidget*, gpointer data) noexcept;

    GtkWindow* window_ = nullptr;
    std::optional<signal_connection> destroyed_;
    std::optional<signal_connection> context_menu_refused_;
};

// window_set_decorations, window_set_fullscreen and window_state, acting on
// `window`, which must outlive `commands`.
void register_window_service(registry& commands, main_window& window);

// Keeps every navigation of `view` within the kiosk's own origin and refuses
// new windows, so that only the kiosk's page can reach the bridge. A refused
// http, https, mailto or tel link followed by the user goes to `opener_open`,
// as a call with a user action. `commands` and `actions` must outlive the
// returned connection. Main thread only.
signal_connection confine_navigation(WebKitWebView* view, const registry& commands, user_action_state& actions);

}  // namespace ledrona
