#pragma once
// Owning holders for GLib memory, so ordinary code never frees by hand.

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <utility>

namespace velmora {

struct AdoptTag {};
// Marks a pointer whose reference the holder takes over (a "transfer full" return).
inline constexpr AdoptTag adopt{};

// A strong reference to a GObject-like value. `unref`/`ref` default to the GObject ones;
// other reference-counted types (GVariant, GBytes, JSCValue is a GObject) specialise.
template <typename T>
struct GRefTraits {
    static void ref(T* p) { g_object_ref(p); }
    static void unref(T* p) { g_object_unref(p); }
};

template <>
struct GRefTraits<GVariant> {
    static void ref(GVariant* p) { g_variant_ref_sink(p); }
    static void unref(GVariant* p) { g_variant_unref(p); }
};

template <>
struct GRefTraits<GBytes> {
    static void ref(GBytes* p) { g_bytes_ref(p); }
    static void unref(GBytes* p) { g_bytes_unref(p); }
};

template <>
struct GRefTraits<GMainLoop> {
    static void ref(GMainLoop* p) { g_main_loop_ref(p); }
    static void unref(GMainLoop* p) { g_main_loop_unref(p); }
};

template <>
struct GRefTraits<GMainContext> {
    static void ref(GMainContext* p) { g_main_context_ref(p); }
    static void unref(GMainContext* p) { g_main_context_unref(p); }
};

template <>
struct GRefTraits<GSource> {
    static void ref(GSource* p) { g_source_ref(p); }
    static void unref(GSource* p) { g_source_unref(p); }
};

template <>
struct GRefTraits<GUri> {
    static void ref(GUri* p) { g_uri_ref(p); }
    static void unref(GUri* p) { g_uri_unref(p); }
};

template <typename T>
class GRef {
public:
    GRef() = default;
    GRef(std::nullptr_t) {}
    // Takes a new reference.
    explicit GRef(T* p) : ptr_(p) {
        if (ptr_) GRefTraits<T>::ref(ptr_);
    }
    // Takes over the caller's reference.
    GRef(T* p, AdoptTag) : ptr_(p) {}
    GRef(const GRef& other) : GRef(other.ptr_) {}
    GRef(GRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ~GRef() { reset(); }

    GRef& operator=(GRef other) noexcept {
        std::swap(ptr_, other.ptr_);
        return *this;
    }

    void reset() {
        if (auto* p = std::exchange(ptr_, nullptr)) GRefTraits<T>::unref(p);
    }
    // Gives the reference to the caller.
    [[nodiscard]] T* release() { return std::exchange(ptr_, nullptr); }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    bool operator==(const GRef& other) const { return ptr_ == other.ptr_; }

private:
    T* ptr_ = nullptr;
};

template <typename T>
GRef<T> adoptGRef(T* p) {
    return GRef<T>(p, adopt);
}

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
// A g_free'd string or buffer.
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// A GError out-parameter that frees what it received:
//   GErrorHolder error;
//   if (!g_file_delete(file, nullptr, error.out())) report(error.message());
class GErrorHolder {
public:
    GErrorHolder() = default;
    ~GErrorHolder() { clear(); }
    GErrorHolder(const GErrorHolder&) = delete;
    GErrorHolder& operator=(const GErrorHolder&) = delete;

    // Frees an earlier error, so one holder serves several calls in turn.
    GError** out() {
        clear();
        return &error_;
    }
    GError* get() const { return error_; }
    explicit operator bool() const { return error_ != nullptr; }
    // The error's text, or `fallback` when the call set none.
    const char* message(const char* fallback = "") const { return error_ && error_->message ? error_->message : fallback; }
    void clear() { g_clear_error(&error_); }

private:
    GError* error_ = nullptr;
};

struct GStrvDeleter {
    void operator()(char** v) const { g_strfreev(v); }
};
using GStrvPtr = std::unique_ptr<char*, GStrvDeleter>;

// A GList or GSList, and with `FreeElement` what its links hold as well:
//   GListPtr<g_object_unref> sources(e_source_registry_list_sources(registry, nullptr));
//   GListPtr<> toplevels(gtk_window_list_toplevels());  // the windows are borrowed
// The links alone are freed by the specialisations for no FreeElement: comparing a
// function's address with null is no constant expression where the compiler may move
// functions (it fails to build with the sanitizers).
template <GDestroyNotify FreeElement = nullptr>
struct GListDeleter {
    void operator()(GList* list) const { g_list_free_full(list, FreeElement); }
};
template <>
struct GListDeleter<nullptr> {
    void operator()(GList* list) const { g_list_free(list); }
};
template <GDestroyNotify FreeElement = nullptr>
using GListPtr = std::unique_ptr<GList, GListDeleter<FreeElement>>;

template <GDestroyNotify FreeElement = nullptr>
struct GSListDeleter {
    void operator()(GSList* list) const { g_slist_free_full(list, FreeElement); }
};
template <>
struct GSListDeleter<nullptr> {
    void operator()(GSList* list) const { g_slist_free(list); }
};
template <GDestroyNotify FreeElement = nullptr>
using GSListPtr = std::unique_ptr<GSList, GSListDeleter<FreeElement>>;

}  // namespace velmora
