#include "desktop/windows/WindowAppearance.h"

#include "desktop/services/AppIcon.h"
#include "VelmoraKit/bridges/ColorBridge.h"
#include "VelmoraKit/widgets/WidgetTextStyling.h"
#include "platform/GRef.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmora::windows {

namespace {

Theme current = Theme::system;
UserInterfaceStyle desktop = UserInterfaceStyle::unspecified;

// Held weakly: an observation its holder let go of is dropped at the next change.
std::vector<std::weak_ptr<std::function<void()>>>& desktopObservers() {
    static std::vector<std::weak_ptr<std::function<void()>>> observers;
    return observers;
}

// Held weakly, as the desktop's observers are.
std::vector<std::weak_ptr<std::function<void()>>>& drawnObservers() {
    static std::vector<std::weak_ptr<std::function<void()>>> observers;
    return observers;
}

void tell(std::vector<std::weak_ptr<std::function<void()>>>& observers) {
    std::erase_if(observers, [](const auto& observer) { return observer.expired(); });
    // A copy: an observer may start or end an observation while it is told.
    for (const auto& held : std::vector(observers))
        if (auto observer = held.lock()) (*observer)();
}

bool endsWith(const std::string& text, const char* end) {
    const std::string tail(end);
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The theme GTK loads whatever the app asks for: one named in GTK_THEME ("Adwaita:dark"),
// which makes GTK ignore the app's dark preference, or else the desktop's theme name.
std::string loadedThemeName(GtkSettings* settings) {
    if (const char* forced = g_getenv("GTK_THEME"); forced && *forced) return forced;
    char* name = nullptr;
    if (settings) g_object_get(settings, "gtk-theme-name", &name, nullptr);
    const GCharPtr held(name);
    return name ? name : "";
}

bool namesDarkVariant(const std::string& theme) { return endsWith(theme, ":dark") || endsWith(theme, "-dark"); }

// The desktop's interface settings, where they hold a colour scheme; null otherwise.
// One object for the process, so its change signal is heard wherever it was connected.
GSettings* desktopInterfaceSettings() {
    static GSettings* const interface = []() -> GSettings* {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (!source) return nullptr;
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
        if (!schema) return nullptr;
        const bool hasKey = g_settings_schema_has_key(schema, "color-scheme");
        g_settings_schema_unref(schema);
        return hasKey ? g_settings_new("org.gnome.desktop.interface") : nullptr;
    }();
    return interface;
}

// The desktop's colour scheme in its settings, for a desktop without the portal (or
// before it answered): "prefer-dark", "prefer-light" or "default".
UserInterfaceStyle gnomeColorScheme() {
    GSettings* interface = desktopInterfaceSettings();
    if (!interface) return UserInterfaceStyle::unspecified;
    GCharPtr scheme(g_settings_get_string(interface, "color-scheme"));
    const std::string value = scheme ? scheme.get() : "";
    if (value == "prefer-dark") return UserInterfaceStyle::dark;
    if (value == "prefer-light") return UserInterfaceStyle::light;
    return UserInterfaceStyle::unspecified;
}

// What the desktop prefers, from the strongest word down: a theme forced on GTK, the
// portal's answer, the desktop's colour-scheme setting, the desktop's theme name.
UserInterfaceStyle resolvedDesktopAppearance() {
    GtkSettings* settings = gtk_settings_get_default();
    if (const char* forced = g_getenv("GTK_THEME"); forced && *forced)
        return namesDarkVariant(forced) ? UserInterfaceStyle::dark : UserInterfaceStyle::light;
    if (desktop != UserInterfaceStyle::unspecified) return desktop;
    if (const auto scheme = gnomeColorScheme(); scheme != UserInterfaceStyle::unspecified) return scheme;
    return namesDarkVariant(loadedThemeName(settings)) ? UserInterfaceStyle::dark : UserInterfaceStyle::unspecified;
}

void apply() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    const bool dark = current == Theme::dark || (current == Theme::system && resolvedDesktopAppearance() == UserInterfaceStyle::dark);
    gboolean now = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &now, nullptr);
    // Setting it, even to the value it has, makes GTK load its theme again.
    if (bool(now) != dark) g_object_set(settings, "gtk-application-prefer-dark-theme", gboolean(dark), nullptr);
    // Scripts see the appearance the windows draw in: their colours resolve for it.
    const auto appearance = dark ? WidgetAppearance::dark : WidgetAppearance::light;
    static bool told = false;
    if (!std::exchange(told, true) || ColorBridge::currentAppearance() != appearance)
        ColorBridge::setCurrentAppearance(appearance);
}

// The portal answers "color-scheme" as a variant in a variant: 1 prefers dark, 2 light, 0 none.
UserInterfaceStyle styleOf(GVariant* value) {
    GRef<GVariant> inner(value);
    while (inner && g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT))
        inner = adoptGRef(g_variant_get_variant(inner.get()));
    if (!inner || !g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32)) return UserInterfaceStyle::unspecified;
    switch (g_variant_get_uint32(inner.get())) {
    case 1: return UserInterfaceStyle::dark;
    case 2: return UserInterfaceStyle::light;
    default: return UserInterfaceStyle::unspecified;
    }
}

// Applies the desktop's appearance as it is now and tells those who show it.
void desktopAppearanceChanged() {
    apply();
    tell(desktopObservers());
}

void readColorScheme(GVariant* value) {
    desktop = styleOf(value);
    desktopAppearanceChanged();
}

// Without the portal (or while it has no answer), the desktop's settings say what it
// prefers: followed as they change, not only as they were at the start.
void followDesktopSettings() {
    GSettings* interface = desktopInterfaceSettings();
    if (!interface) return;
    g_signal_connect(interface, "changed::color-scheme", G_CALLBACK(+[](GSettings*, const char*, gpointer) {
                         desktopAppearanceChanged();
                     }),
                     nullptr);
    // A settings object reports changes only of keys it has read.
    GCharPtr scheme(g_settings_get_string(interface, "color-scheme"));
}

void followPortal() {
    static bool started = false;
    if (started) return;
    started = true;
    followDesktopSettings();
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

// Every window draws in the system face, and draws characters as they were written:
// Inter's contextual alternates would show "2x2" as "2×2" and "->" as an arrow. (The
// code editor gives its own font its ligatures back.)
void useSystemFont() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    auto css = adoptGRef(gtk_css_provider_new());
    const std::string rules = std::string("window { font-family: \"") + kSystemFontFamily +
                              "\", sans-serif; font-feature-settings: \"calt\" 0; }";
    gtk_css_provider_load_from_data(css.get(), rules.c_str(), gssize(rules.size()));
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(css.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void applyStoredSettings(const SettingsStore& settings) {
    setTheme(settings.theme());
    // The window list and the task switcher show the chosen app icon.
    gtk_window_set_default_icon_name(appIconName(settings.appIconStyle()).c_str());
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0, n = g_list_model_get_n_items(toplevels); i < n; ++i) {
        auto window = adoptGRef(GTK_WINDOW(g_list_model_get_item(toplevels, i)));
        gtk_window_set_icon_name(window.get(), appIconName(settings.appIconStyle()).c_str());
    }
}

}  // namespace

void followAppearanceSettings() {
    static std::unique_ptr<SettingsStore> settings;
    static platform::NotificationToken token;
    if (settings) return;
    settings = std::make_unique<SettingsStore>();
    useSystemFont();
    applyStoredSettings(*settings);
    // A change may be posted on any thread; windows change on the main loop.
    token = settings->subscribeToChanges([] {
        g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer) -> gboolean {
            applyStoredSettings(*settings);
            return G_SOURCE_REMOVE;
        }, nullptr, nullptr);
    });
}

void setTheme(Theme theme) {
    current = theme;
    // Followed in every case: the theme picker shows the desktop's appearance even
    // while the app forces its own.
    followPortal();
    apply();
}

Theme theme() { return current; }

bool drawsDark() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return false;
    // A dark variant named by the theme is drawn whatever the preference says.
    if (namesDarkVariant(loadedThemeName(settings))) return true;
    if (const char* forced = g_getenv("GTK_THEME"); forced && *forced) return false;
    gboolean dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark;
}

DrawnAppearanceObservation observeDrawnAppearance(std::function<void()> observer) {
    auto observation = std::make_shared<std::function<void()>>(std::move(observer));
    drawnObservers().push_back(observation);
    // Both settings GTK draws by decide it: the preference set here, and the theme's
    // name (a dark variant named by the desktop or by GTK_THEME). Observers hear of a
    // change of the answer, not of every write of a setting.
    static bool watching = false;
    if (GtkSettings* settings = gtk_settings_get_default(); settings && !std::exchange(watching, true)) {
        static bool dark = drawsDark();
        auto changed = +[](GObject*, GParamSpec*, gpointer) {
            if (drawsDark() == dark) return;
            dark = !dark;
            tell(drawnObservers());
        };
        g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(changed), nullptr);
        g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(changed), nullptr);
    }
    return observation;
}

UserInterfaceStyle desktopAppearance() { return resolvedDesktopAppearance(); }

DesktopAppearanceObservation observeDesktopAppearance(std::function<void()> observer) {
    auto observation = std::make_shared<std::function<void()>>(std::move(observer));
    desktopObservers().push_back(observation);
    return observation;
}

}  // namespace velmora::windows
