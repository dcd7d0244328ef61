// Owning pointers for GLib and GObject values, so no path leaks a reference.
#pragma once

#include <glib-object.h>

#include <memory>

namespace quillet::shell {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
// Holds one reference of a GObject-derived `T`.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

template <class T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}
// Takes a new reference (for objects given "transfer none").
template <class T>
GObjectPtr<T> retain(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

struct GFree {
  void operator()(gpointer data) const { g_free(data); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

}  // namespace quillet::shell
