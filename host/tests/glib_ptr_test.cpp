/*
 * Checks that signal_connection frees its handler data and disconnects its handler exactly once,
 * whether the GObject instance is still alive or has already been disposed. A GLib log handler
 * counts GObject warnings and criticals, since a disconnect of an already-gone handler shows up
 * only as such a message.
 */
#include <gtest/gtest.h>

#include <gio/gio.h>

#include "glib_ptr.hpp"

namespace ledrona {
namespace {

// Counts warnings and criticals of GObject, which a wrong disconnect logs.
struct gobject_complaints {
    gobject_complaints() {
        // The handler is installed only for the GObject log domain and removed in the destructor,
        // so each loop pass counts its own complaints.
        id = g_log_set_handler(
            "GLib-GObject", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
            [](const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); }, &count);
    }
    ~gobject_complaints() { g_log_remove_handler("GLib-GObject", id); }
    int count = 0;
    guint id = 0;
};

struct handler_data {
    bool* freed;
    ~handler_data() { *freed = true; }
};

void on_cancelled(GCancellable*, gpointer) {}

TEST(signal_connection, frees_its_data_and_disconnects_once_also_after_the_instance_was_destroyed) {
    // Both orders are run: connection dropped while the instance lives, and dropped after the
    // instance was disposed.
    for (const bool destroyed_first : {false, true}) {
        gobject_complaints complaints;
        g_object_ptr<GCancellable> instance(g_cancellable_new());
        bool freed = false;
        {
            signal_connection connection(instance.get(), "cancelled", G_CALLBACK(on_cancelled),
                                         std::make_unique<handler_data>(handler_data{&freed}));
            // As gtk_widget_destroy() does to a closed window and its view.
            if (destroyed_first) g_object_run_dispose(G_OBJECT(instance.get()));
        }
        EXPECT_TRUE(freed) << destroyed_first;
        EXPECT_EQ(complaints.count, 0) << destroyed_first;
    }
}

}  // namespace
}  // namespace ledrona
