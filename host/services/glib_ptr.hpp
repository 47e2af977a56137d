/*
 * Deleters that let std::unique_ptr release GLib objects: one GObject reference, a GError or a
 * GUri, each through its own free or unref call.
 */
#pragma once

#include <memory>

#include <glib-object.h>

namespace ledrona {

struct gobject_unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// Owns one reference to a GObject.
template <class T>
using gobject_ptr = std::unique_ptr<T, gobject_unref>;

struct gerror_free {
    void operator()(GError* error) const { g_error_free(error); }
};
using gerror_ptr = std::unique_ptr<GError, gerror_free>;

struct guri_unref {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using guri_ptr = std::unique_ptr<GUri, guri_unref>;

}  // namespace ledrona
