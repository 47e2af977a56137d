#pragma once

#include <memory>
#include <utility>

#include <glib-object.h>

namespace ledrona {

struct g_object_unref_deleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// Owns one reference of a GObject.
template <class T>
using g_object_ptr = std::unique_ptr<T, g_object_unref_deleter>;

struct g_free_deleter {
    void operator()(gpointer memory) const { g_free(memory); }
};

// Owns a string allocated by GLib.
using g_chars = std::unique_ptr<char, g_free_deleter>;

// A signal handler whose data it owns, disconnected when this goes away; it
// holds a reference on the instance so that disconnecting is always valid.
// Main thread only.
class signal_connection {
public:
    template <class Data>
    signal_connection(gpointer instance, const char* signal, GCallback callback, std::unique_ptr<Data> data)
        : instance_(G_OBJECT(g_object_ref(instance))),
          id_(g_signal_connect_data(instance, signal, callback, data.release(),
                                    [](gpointer d, GClosure*) { delete static_cast<Data*>(d); }, GConnectFlags{})) {}

    signal_connection(signal_connection&& other) noexcept
        : instance_(std::exchange(other.instance_, nullptr)), id_(std::exchange(other.id_, 0)) {}
    signal_connection& operator=(signal_connection&&) = delete;
    signal_connection(const signal_connection&) = delete;
    signal_connection& operator=(const signal_connection&) = delete;

    ~signal_connection() {
        if (!instance_) return;
        // A destroyed widget has already dropped its handlers.
        if (g_signal_handler_is_connected(instance_, id_)) g_signal_handler_disconnect(instance_, id_);
        g_object_unref(instance_);
    }

private:
    GObject* instance_;
    gulong id_;
};

}  // namespace ledrona
