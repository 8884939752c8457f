/*
 * Deleters that let std::unique_ptr free GLib memory with g_free, drop GObject references with
 * g_object_unref and free errors with g_error_free. Each is then released exactly once, when its
 * owning pointer goes out of scope.
 */
#pragma once
// Owning pointers for GLib allocations and GObject references.
#include <glib-object.h>

#include <memory>

namespace orvex {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

}  // namespace orvex
