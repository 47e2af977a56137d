#include "print_dialog.hpp"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <webkit2/webkit2.h>

#include "glib_ptr.hpp"

namespace ledrona {
namespace {

// The kiosk's window: the one visible toplevel that belongs to no other.
GtkWindow* kiosk_window() {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* each = toplevels; each && !found; each = each->next) {
        auto* window = GTK_WINDOW(each->data);
        if (!GTK_IS_OFFSCREEN_WINDOW(window) && gtk_widget_get_visible(GTK_WIDGET(window)) &&
            !gtk_window_get_transient_for(window))
            found = window;
    }
    g_list_free(toplevels);
    return found;
}

// The label page names its size in its @page rule ("size:90mm 29mm"), which
// WebKitGTK leaves aside for the printer's default paper: the dialog starts
// on a paper of the label's size instead, without margins. None when the
// page names no size.
g_object_ptr<GtkPageSetup> label_page_setup(const std::string& html) {
    constexpr std::string_view rule = "@page{size:";
    auto at = html.find(rule);
    if (at == std::string::npos) return nullptr;
    const char* text = html.c_str() + at + rule.size();
    char* end = nullptr;
    double width = std::strtod(text, &end);
    if (std::string_view(end).substr(0, 3) != "mm ") return nullptr;
    double height = std::strtod(end + 3, &end);
    if (std::string_view(end).substr(0, 2) != "mm" || !(width > 0) || !(height > 0)) return nullptr;

    g_object_ptr<GtkPageSetup> setup(gtk_page_setup_new());
    // Whole points, rounded up: a page a fraction shorter than the label
    // would spill its last line onto a blank second page.
    auto points = [](double mm) { return std::ceil(mm * 72 / 25.4); };
    GtkPaperSize* paper = gtk_paper_size_new_custom("ledrona-label", "Label", points(width), points(height), GTK_UNIT_POINTS);
    gtk_page_setup_set_paper_size(setup.get(), paper);
    gtk_paper_size_free(paper);
    gtk_page_setup_set_top_margin(setup.get(), 0, GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(setup.get(), 0, GTK_UNIT_MM);
    gtk_page_setup_set_left_margin(setup.get(), 0, GTK_UNIT_MM);
    gtk_page_setup_set_right_margin(setup.get(), 0, GTK_UNIT_MM);
    return setup;
}

// One page on its way through the dialog. Its web view sits in an offscreen
// window of its own and lives until the printing has finished.
struct page_in_print {
    GtkWidget* holder;
    WebKitWebView* view;
    g_object_ptr<GtkPageSetup> setup;
    g_object_ptr<WebKitPrintOperation> operation;

    ~page_in_print() { gtk_widget_destroy(holder); }
};

void on_printed(WebKitPrintOperation*, gpointer data) noexcept { delete static_cast<page_in_print*>(data); }

void on_print_failed(WebKitPrintOperation*, GError* error, gpointer) noexcept {
    g_warning("the label page could not be printed: %s", error->message);
}

gboolean run_dialog(gpointer data) noexcept {
    auto* page = static_cast<page_in_print*>(data);
    page->operation.reset(webkit_print_operation_new(page->view));
    if (page->setup) webkit_print_operation_set_page_setup(page->operation.get(), page->setup.get());
    g_signal_connect(page->operation.get(), "failed", G_CALLBACK(on_print_failed), nullptr);
    g_signal_connect(page->operation.get(), "finished", G_CALLBACK(on_printed), page);
    // Only a page sent to the printer finishes; a cancelled dialog ends here.
    if (webkit_print_operation_run_dialog(page->operation.get(), kiosk_window()) == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL)
        delete page;
    return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) noexcept {
    // The dialog runs a loop of its own: not inside the load's signal.
    if (event == WEBKIT_LOAD_FINISHED) g_idle_add(run_dialog, data);
}

}  // namespace

status print_page_in_dialog(const std::string& html) {
    if (!kiosk_window()) return fail("no window to show the print dialog in");
    // The page is the label markup the kiosk made; its own print script is not needed here.
    g_object_ptr<WebKitSettings> settings(webkit_settings_new_with_settings("enable-javascript", FALSE, nullptr));
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings.get(), "is-ephemeral", TRUE, nullptr));
    GtkWidget* holder = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(holder), GTK_WIDGET(view));
    gtk_widget_show_all(holder);
    auto page = std::unique_ptr<page_in_print>(new page_in_print{holder, view, label_page_setup(html), nullptr});
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), page.release());
    webkit_web_view_load_html(view, html.c_str(), nullptr);
    return succeeded();
}

}  // namespace ledrona
