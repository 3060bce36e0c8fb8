#include "Velmora/ui/Style.h"

#include "desktop/windows/WindowSnapshot.h"
#include "platform/BundleInfo.h"
#include "platform/GRef.h"

#include <iostream>
#include <memory>

namespace velmora::ui {

namespace {

Appearance current = Appearance::system;
bool systemPrefersDark = false;

void apply() {
    auto settings = Gtk::Settings::get_default();
    if (!settings) return;
    bool dark = current == Appearance::dark || (current == Appearance::system && systemPrefersDark);
    // Setting it, even to the value it has, makes GTK load its theme again.
    if (settings->property_gtk_application_prefer_dark_theme().get_value() != dark)
        settings->property_gtk_application_prefer_dark_theme() = dark;
}

// The portal answers "color-scheme" as a variant in a variant: 1 prefers dark, 2 light, 0 none.
bool prefersDark(GVariant* value) {
    GRef<GVariant> inner(value);
    while (inner && g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT))
        inner = adoptGRef(g_variant_get_variant(inner.get()));
    return inner && g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32) && g_variant_get_uint32(inner.get()) == 1;
}

void readColorScheme(GVariant* value) {
    systemPrefersDark = prefersDark(value);
    apply();
}

void followPortal() {
    static bool started = false;
    if (started) return;
    started = true;
    // Asynchronous, so a desktop without the portal never delays start-up.
    g_dbus_proxy_new_for_bus(
        G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START_AT_CONSTRUCTION, nullptr, "org.freedesktop.portal.Desktop",
        "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
            GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(result, nullptr);
            if (!proxy) return;
            // Kept for the life of the process: it carries the change signal.
            g_signal_connect(proxy, "g-signal",
                             G_CALLBACK(+[](GDBusProxy*, const char*, const char* signal, GVariant* parameters, gpointer) {
                                 if (g_strcmp0(signal, "SettingChanged") != 0) return;
                                 const char* ns = nullptr;
                                 const char* key = nullptr;
                                 GVariant* value = nullptr;
                                 g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
                                 auto held = adoptGRef(value);
                                 if (g_strcmp0(ns, "org.freedesktop.appearance") == 0 && g_strcmp0(key, "color-scheme") == 0)
                                     readColorScheme(held.get());
                             }),
                             nullptr);
            g_dbus_proxy_call(proxy, "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
                              G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
                              [](GObject* source, GAsyncResult* readResult, gpointer) {
                                  auto reply = adoptGRef(g_dbus_proxy_call_finish(G_DBUS_PROXY(source), readResult, nullptr));
                                  // No portal or no such setting: light, as GTK draws by default.
                                  if (!reply) return;
                                  readColorScheme(adoptGRef(g_variant_get_child_value(reply.get(), 0)).get());
                              },
                              nullptr);
        },
        nullptr);
}

}  // namespace

bool installStyle() {
    return installStyle(platform::resourcePath("ui/velmora.css"));
}

bool installStyle(const std::filesystem::path& cssFile) {
    static bool installed = false;
    if (installed) return true;
    auto display = Gdk::Display::get_default();
    if (!display) return false;
    auto provider = Gtk::CssProvider::create();
    try {
        provider->load_from_path(cssFile.string());
    } catch (const Glib::Error& error) {
        std::cerr << "velmora: cannot load the style " << cssFile << ": " << error.what() << '\n';
        return false;
    }
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    installed = true;
    return true;
}

void setAppearance(Appearance appearance) {
    current = appearance;
    if (appearance == Appearance::system) followPortal();
    apply();
}

Appearance appearance() { return current; }

bool isDark() {
    auto settings = Gtk::Settings::get_default();
    return settings && settings->property_gtk_application_prefer_dark_theme().get_value();
}

}  // namespace velmora::ui

namespace velmora::ui {

void saveSnapshotOnceDrawn(std::function<Gtk::Window*()> window, const std::string& pngPath) {
    auto attempts = std::make_shared<int>(0);
    auto save = [window = std::move(window), pngPath, attempts] {
        Gtk::Window* shown = window();
        return shown && !saveSnapshot(*shown, pngPath) && ++*attempts < 200;
    };
    if (save()) Glib::signal_timeout().connect(save, 50);
}

bool saveSnapshot(Gtk::Window& window, const std::string& pngPath) { return saveWindowSnapshot(window.gobj(), pngPath); }

}  // namespace velmora::ui
