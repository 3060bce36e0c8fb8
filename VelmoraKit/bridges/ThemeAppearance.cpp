/*
 * Maps the theme setting to an appearance and asks GNOME's settings only when the theme follows
 * the system.
 */
#include "VelmoraKit/bridges/ThemeAppearance.h"

#include "platform/GRef.h"

#include <gio/gio.h>

#include <string>

namespace velmora {

bool desktopPrefersDark() {
    // A missing schema must not abort the process.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return false;
    // TRUE extends the search to the parent sources of the default one.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (!schema) return false;
    // GSettings also aborts on reading a key that its schema lacks, so the key is checked before
    // any settings object is made.
    bool hasKey = g_settings_schema_has_key(schema, "color-scheme");
    g_settings_schema_unref(schema);
    if (!hasKey) return false;
    auto settings = adoptGRef<GSettings>(g_settings_new("org.gnome.desktop.interface"));
    GCharPtr scheme(g_settings_get_string(settings.get(), "color-scheme"));
    // Any other value, such as "default" or "prefer-light", counts as no wish for dark.
    return scheme && std::string(scheme.get()) == "prefer-dark";
}

WidgetAppearance appearanceOfTheme(Theme theme) {
    switch (theme) {
    case Theme::dark: return WidgetAppearance::dark;
    case Theme::light: return WidgetAppearance::light;
    case Theme::system: break;
    }
    return desktopPrefersDark() ? WidgetAppearance::dark : WidgetAppearance::light;
}

}  // namespace velmora
