// Owners for GLib resources: counted references to GObjects, memory from g_malloc,
// reported errors, and signal connections that own their captures.
#pragma once

#include <glib-object.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace tesk {

// Holds one counted reference. `adopt` takes over a full reference the caller owns (a
// floating reference is sunk first); `ref` adds a reference of its own.
template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  static GObjectPtr adopt(T* object) {
    if (object && g_object_is_floating(object)) g_object_ref_sink(object);
    return GObjectPtr(object);
  }
  static GObjectPtr ref(T* object) {
    return GObjectPtr(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
  }

  GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectPtr() {
    if (object_) g_object_unref(object_);
  }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit GObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

struct GFreeDeleter {
  void operator()(void* memory) const { g_free(memory); }
};
// Memory that GLib allocated for the caller (strings above all).
template <typename T = char>
using GFreePtr = std::unique_ptr<T, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
// An error a GLib call reported to the caller.
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GBytesDeleter {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
// A reference to immutable bytes that a GLib call handed over.
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

namespace detail {
template <typename Signature>
struct SignalConnector;

template <typename R, typename... Args>
struct SignalConnector<R(Args...)> {
  template <typename F>
  static gulong connect(gpointer instance, const char* signal, F&& handler, GConnectFlags flags) {
    using Handler = std::decay_t<F>;
    auto* owned = new Handler(std::forward<F>(handler));
    auto call =
        +[](Args... args, gpointer data) -> R { return (*static_cast<Handler*>(data))(args...); };
    auto destroy = +[](gpointer data, GClosure*) { delete static_cast<Handler*>(data); };
    return g_signal_connect_data(instance, signal, G_CALLBACK(call), owned, destroy, flags);
  }
};
}  // namespace detail

// Connects a callable with the signal's C signature (instance first, user data left
// out). The connection owns the callable and frees it when it is disconnected.
template <typename Signature, typename F>
gulong connect_signal(gpointer instance, const char* signal, F&& handler,
                      GConnectFlags flags = GConnectFlags{}) {
  return detail::SignalConnector<Signature>::connect(instance, signal, std::forward<F>(handler),
                                                     flags);
}

}  // namespace tesk
