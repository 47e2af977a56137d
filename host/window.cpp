/*
 * Builds the kiosk's single GTK window around a WebKit view and exposes it to the command
 * registry. main_window::open creates the window, hooks "destroy" so the stored pointer is cleared
 * and the main loop quits, and turns off the view's context menu. Each window command goes through
 * on_window, which fails once get() returns null. confine_navigation attaches a decide-policy
 * handler that lets the view navigate only to its own pages, ignores every other navigation and
 * every new-window request, and passes external links the user clicked to the opener_open command
 * as a user action.
 */
#include "window.hpp"

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "asset_scheme.hpp"

namespace ledrona {
namespace {

// The destroy connection owns this on the heap, so on_destroy can reach the main_window through a
// plain gpointer.
struct window_ref {
    main_window& window;
};

json window_state(GtkWindow* window) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    // Before the widget is realised there is no GdkWindow, so fullscreen is reported as false.
    const bool fullscreen = surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN);
    return {{"fullscreen", fullscreen}, {"decorated", gtk_window_get_decorated(window) != FALSE}};
}

// Runs `act` on the open window; a closed window is an error, not a fault.
template <class Act>
command_handler on_window(main_window& window, Act act) {
    // The window is captured by reference, so main_window must outlive the handler. get() is
    // checked on every call, so a command that arrives after close gets an error instead of a
    // dangling pointer.
    return [&window, act](const json& args) -> result<json> {
        GtkWindow* open = window.get();
        if (!open) return fail("the window is closed");
        return act(open, args);
    };
}

bool is_external(const char* uri) {
    g_chars scheme(g_uri_parse_scheme(uri));
    // A string with no scheme, such as a relative path, is never treated as external.
    if (!scheme) return false;
    const std::string_view s = scheme.get();
    return s == "http" || s == "https" || s == "mailto" || s == "tel";
}

struct navigation_data {
    const registry& commands;
    user_action_state& actions;
};

// Only called for a navigation the user made.
void hand_to_opener(const navigation_data& navigation, const std::string& uri) {
    // The dispatch runs with the user-action flag set, so opener_open treats the call as one the
    // user made.
    navigation.actions.dispatch_with(true, [&] {
        navigation.commands.dispatch("opener_open", {{"url", uri}}, [uri](result<json> outcome) {
            // A failure is only logged, because the navigation has already been ignored.
            if (!outcome) g_warning("could not open %s: %s", uri.c_str(), outcome.error().c_str());
        });
    });
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) noexcept {
    // Other decision types, such as responses, return FALSE so WebKit applies its default.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Only navigations to the kiosk's own pages go ahead. New-window requests are ignored even
    // when they point at its own pages.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && is_own_page(uri)) return FALSE;
    // The request is ignored before any hand-off, so returning TRUE tells WebKit the decision has
    // been made.
    webkit_policy_decision_ignore(decision);
    // Only what the user clicked leaves for another application; a script
    // cannot launch programs by navigating.
    if (uri && webkit_navigation_action_is_user_gesture(action) && is_external(uri)) {
        // This is a noexcept C callback, and an exception escaping it would terminate the program,
        // so it is caught and logged.
        try {
            hand_to_opener(*static_cast<const navigation_data*>(data), uri);
        } catch (const std::exception& e) {
            g_warning("could not open %s: %s", uri, e.what());
        }
    }
    return TRUE;
}

// WebKit's own menu (Back, Forward, Reload …, in English) has nothing for a
// volunteer, and Reload would drop the work on the screen.
gboolean refuse_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) noexcept {
    return TRUE;
}

}  // namespace

void main_window::open(WebKitWebView* view) {
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_widget_set_name(widget, "main");
    gtk_window_set_role(window, "main");
    gtk_window_set_title(window, "Ledrona Kiosk");
    gtk_window_set_default_size(window, 1280, 800);
    gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(view));
    // The window_ref lives in destroyed_, so it lasts as long as this main_window.
    destroyed_.emplace(widget, "destroy", G_CALLBACK(on_destroy), std::make_unique<window_ref>(window_ref{*this}));
    context_menu_refused_.emplace(view, "context-menu", G_CALLBACK(refuse_context_menu), std::unique_ptr<std::monostate>());
    window_ = window;
    gtk_widget_show_all(widget);
    gtk_widget_grab_focus(GTK_WIDGET(view));
}

void main_window::on_destroy(GtkWidget*, gpointer data) noexcept {
    // The pointer is cleared before quitting, so commands handled later report a closed window.
    static_cast<window_ref*>(data)->window.window_ = nullptr;
    gtk_main_quit();
}

void register_window_service(registry& commands, main_window& window) {
    commands.add_command("window_set_decorations", {{"decorated", arg_type::boolean}},
                         on_window(window, [](GtkWindow* w, const json& args) -> result<json> {
                             gtk_window_set_decorated(w, args["decorated"].get<bool>());
                             return json(nullptr);
                         }));
    commands.add_command("window_set_fullscreen", {{"fullscreen", arg_type::boolean}},
                         on_window(window, [](GtkWindow* w, const json& args) -> result<json> {
                             if (args["fullscreen"].get<bool>())
                                 gtk_window_fullscreen(w);
                             else
                                 gtk_window_unfullscreen(w);
                             return json(nullptr);
                         }));
    commands.add_command("window_state", {}, on_window(window, [](GtkWindow* w, const json&) -> result<json> {
                             return window_state(w);
                         }));
}

signal_connection confine_navigation(WebKitWebView* view, const registry& commands, user_action_state& actions) {
    // navigation_data holds only references. The returned connection owns it, which is why
    // commands and actions must outlive that connection.
    return signal_connection(view, "decide-policy", G_CALLBACK(on_decide_policy),
                             std::make_unique<navigation_data>(navigation_data{commands, actions}));
}

}  // namespace ledrona
