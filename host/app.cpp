#include "app.hpp"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <malloc.h>
#include <sys/stat.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "asset_scheme.hpp"
#include "assets.hpp"
#include "bridge.hpp"
#include "console_log.hpp"
#include "glib_ptr.hpp"
#include "http_service.hpp"
#include "opener_service.hpp"
#include "panic.hpp"
#include "paths.hpp"
#include "print_commands.hpp"
#include "recovery.hpp"
#include "provisioning_commands.hpp"
#include "registry.hpp"
#include "resources.hpp"
#include "secret_commands.hpp"
#include "status_commands.hpp"
#include "sql_service.hpp"
#include "window.hpp"

namespace ledrona {
namespace {

// The application context: the web view's process, storage and content.
struct web_setup {
    g_object_ptr<WebKitWebContext> context;
    g_object_ptr<WebKitUserContentManager> content;
    g_object_ptr<WebKitSettings> settings;
};

// Everything the running kiosk holds. Members go away in reverse order:
// the recovery and the signal handlers first, then the web context, the
// window, and last the commands the handlers call. Main thread only.
struct kiosk {
    kiosk_counters counters;
    kiosk_status status{status_sources{.counters = &counters, .default_textfile_dir = LEDRONA_TEXTFILE_DIR}};
    registry commands;
    console_log console{write_to_standard_output};
    main_window window;
    web_setup web;
    user_action_state actions;
    std::vector<signal_connection> connections;
    std::unique_ptr<web_process_recovery> recovery;
};

g_object_ptr<WebKitUserContentManager> injecting(const asset_table& table) {
    g_object_ptr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    for (std::string_view source : table.injected_scripts) {
        WebKitUserScript* script =
            webkit_user_script_new(std::string(source).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content.get(), script);
        webkit_user_script_unref(script);
    }
    return content;
}

// Measured PSS at work (bench/README.md): about 125 MiB for the web process,
// 30 MiB for the network process. A process that grows to 4 times that is
// leaking: WebKit first sheds caches, then ends it, and the host loads the
// application again (recovery.hpp), long before a small kiosk machine swaps
// or the kernel's OOM killer picks a victim.
constexpr unsigned process_memory_limit_mib = 512;

struct memory_pressure_deleter {
    void operator()(WebKitMemoryPressureSettings* settings) const { webkit_memory_pressure_settings_free(settings); }
};

std::unique_ptr<WebKitMemoryPressureSettings, memory_pressure_deleter> memory_ceiling() {
    std::unique_ptr<WebKitMemoryPressureSettings, memory_pressure_deleter> settings(webkit_memory_pressure_settings_new());
    webkit_memory_pressure_settings_set_memory_limit(settings.get(), process_memory_limit_mib);
    // Ended at the limit itself; shedding starts at half of it, well above
    // the usual size. Each threshold is checked against the others as it is
    // set: from the top down. Measured every 10 s.
    webkit_memory_pressure_settings_set_kill_threshold(settings.get(), 1.0);
    webkit_memory_pressure_settings_set_strict_threshold(settings.get(), 0.75);
    webkit_memory_pressure_settings_set_conservative_threshold(settings.get(), 0.5);
    webkit_memory_pressure_settings_set_poll_interval(settings.get(), 10);
    return settings;
}

result<web_setup> build_context(const asset_table& table, bool automation) {
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
    if (!find_asset(table, "/index.html")) return fail("the asset table has no index.html");
    auto private_data = ensure_data_dir();
    if (!private_data) return fail(private_data.error());

    const auto ceiling = memory_ceiling();
    // For the network processes started from now on.
    webkit_website_data_manager_set_memory_pressure_settings(ceiling.get());
    // The web view's storage lives in the data directory, so that the local
    // storage of ledrona://localhost survives restarts.
    g_object_ptr<WebKitWebsiteDataManager> storage(webkit_website_data_manager_new(
        "base-data-directory", (*private_data / "webview").c_str(), "base-cache-directory",
        (*private_data / "webview-cache").c_str(), nullptr));
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", storage.get(),
                                                    "memory-pressure-settings", ceiling.get(), nullptr));
    web_setup web{g_object_ptr<WebKitWebContext>(context), injecting(table),
                  g_object_ptr<WebKitSettings>(webkit_settings_new())};
    register_asset_scheme(web.context.get(), table);
    // Measured under Xvfb (bench/README.md): without GPU compositing the web
    // process needs about half the memory and paints sooner; the kiosk's
    // screens have nothing that needs it.
    webkit_settings_set_hardware_acceleration_policy(web.settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_web_context_set_automation_allowed(web.context.get(), automation);
    return web;
}

gboolean trim_heap(gpointer) noexcept {
    malloc_trim(0);
    return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) noexcept {
    if (event == WEBKIT_LOAD_STARTED) release_all_resources();
    // Start-up frees much of what it allocated; hand it back to the system
    // once the page has settled, as the kiosk then runs for days.
    if (event == WEBKIT_LOAD_FINISHED) g_timeout_add_seconds(1, trim_heap, nullptr);
}

WebKitWebView* open_window(kiosk& k, bool controlled_by_automation) {
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", k.web.context.get(),
                                              "user-content-manager", k.web.content.get(), "settings",
                                              k.web.settings.get(), "is-controlled-by-automation",
                                              controlled_by_automation, nullptr));
    k.connections.push_back(confine_navigation(view, k.commands, k.actions));
    // A reload or a fresh load of the page orphans the old page's handles.
    k.connections.emplace_back(view, "load-changed", G_CALLBACK(on_load_changed), std::unique_ptr<std::monostate>());
    k.recovery = std::make_unique<web_process_recovery>(view, k.counters);
    // The load starts the web process; it launches while the window is built
    // and mapped, instead of after.
    webkit_web_view_load_uri(view, start_page);
    k.window.open(view);
    return view;
}

// Test builds: WebKitWebDriver asks each automation session for a web view,
// and gets the window's own, opened at start as in any build. A driver that
// attaches to the running kiosk after its web process ended (the sessions
// of that process are gone) starts a new session on the same view.
struct automation_data {
    kiosk& k;
    WebKitWebView* view;
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) noexcept {
    auto& d = *static_cast<automation_data*>(data);
    return d.k.window.get() ? d.view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) noexcept {
    auto& d = *static_cast<automation_data*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Ledrona Kiosk");
    webkit_application_info_set_version(info, 2, 8, 2);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    try {
        d.k.connections.emplace_back(session, "create-web-view", G_CALLBACK(on_create_web_view),
                                     std::make_unique<automation_data>(automation_data{d.k, d.view}));
    } catch (const std::exception& e) {
        g_warning("could not accept the automation session: %s", e.what());
    }
}

void register_services_and_commands(kiosk& k) {
    register_opener_service(k.commands, [&actions = k.actions] { return actions.active(); });
    register_sql_service(k.commands);
    register_http_service(k.commands);
    register_window_service(k.commands, k.window);
    register_resource_close(k.commands);
    register_secret_commands(k.commands);
    register_provisioning_commands(k.commands);
    register_print_commands(k.commands, [&counters = k.counters](const status& printed) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        counters.last_print = print_outcome{printed.ok(), std::chrono::duration_cast<std::chrono::milliseconds>(now).count(),
                                            printed.ok() ? std::string() : printed.error()};
    });
    k.status.register_command(k.commands);
}

status start(kiosk& k, bool automation) {
    auto bridge = connect_bridge(k.web.content.get(), k.commands, k.actions);
    if (!bridge) return fail(bridge.error());
    k.connections.push_back(std::move(*bridge));
    // The application's console lines ("[API] …", "[config] …") go to standard
    // output, which a kiosk session's journal keeps, through the host rather
    // than WebKit, which would write them raw.
    auto console = connect_console_log(k.web.content.get(), k.console);
    if (!console) return fail(console.error());
    k.connections.push_back(std::move(*console));
    WebKitWebView* view = open_window(k, automation);
    if (automation)
        k.connections.emplace_back(k.web.context.get(), "automation-started", G_CALLBACK(on_automation_started),
                                   std::make_unique<automation_data>(automation_data{k, view}));
    return succeeded();
}

}  // namespace

int run(const run_options& options) {
    // Whatever the host and WebKit create (the web view's storage, with the
    // API token, databases, label files) is the user's alone.
    umask(077);
    install_panic_hook();
    g_set_prgname("ledrona-kiosk");
    g_set_application_name("Ledrona Kiosk");

    kiosk k;
    register_services_and_commands(k);

    auto web = build_context(compiled_assets(), options.automation);
    if (!web) {
        std::fprintf(stderr, "ledrona-kiosk: the application context failed during creation: %s\n",
                     web.error().c_str());
        return 1;
    }
    k.web = std::move(*web);

    if (auto started = start(k, options.automation); !started)
        panic("the application could not be run: " + started.error());
    gtk_main();
    return 0;
}

}  // namespace ledrona
