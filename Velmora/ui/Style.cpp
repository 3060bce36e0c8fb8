#include "Velmora/ui/Style.h"

#include "desktop/windows/WindowAppearance.h"
#include "desktop/windows/WindowSnapshot.h"
#include "platform/BundleInfo.h"
#include "platform/GRef.h"

#include <iostream>
#include <memory>

namespace velmora::ui {

bool installStyle() {
    return installStyle(platform::resourcePath("ui/velmora.css"));
}

namespace {

Glib::RefPtr<Gtk::CssProvider> loadedStyle(const std::filesystem::path& cssFile) {
    auto provider = Gtk::CssProvider::create();
    try {
        provider->load_from_path(cssFile.string());
    } catch (const Glib::Error& error) {
        std::cerr << "velmora: cannot load the style " << cssFile << ": " << error.what() << '\n';
        return {};
    }
    return provider;
}

// The colours that read on a dark window and not on a light one (a link's blue, the log
// count's red) are set over the app's style while windows draw dark, whether the app's
// theme or the desktop's made them dark; above the screens' own styles, which name the
// light colours.
void followDarkStyle(const Glib::RefPtr<Gdk::Display>& display, const Glib::RefPtr<Gtk::CssProvider>& dark) {
    static bool added = false;
    auto update = [display, dark] {
        if (isDark() == added) return;
        added = !added;
        if (added) Gtk::StyleContext::add_provider_for_display(display, dark, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        else Gtk::StyleContext::remove_provider_for_display(display, dark);
    };
    update();
    // For the life of the process, as the style it switches.
    static const AppearanceObservation observation = observeAppearance(update);
}

}  // namespace

bool installStyle(const std::filesystem::path& cssFile) {
    static bool installed = false;
    if (installed) return true;
    auto display = Gdk::Display::get_default();
    if (!display) return false;
    auto provider = loadedStyle(cssFile);
    if (!provider) return false;
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    const auto darkFile = cssFile.parent_path() / (cssFile.stem().string() + "-dark.css");
    if (auto dark = std::filesystem::exists(darkFile) ? loadedStyle(darkFile) : nullptr) followDarkStyle(display, dark);
    installed = true;
    return true;
}

void setAppearance(Appearance appearance) {
    switch (appearance) {
    case Appearance::light: windows::setTheme(Theme::light); break;
    case Appearance::dark: windows::setTheme(Theme::dark); break;
    case Appearance::system: windows::setTheme(Theme::system); break;
    }
}

Appearance appearance() {
    switch (windows::theme()) {
    case Theme::light: return Appearance::light;
    case Theme::dark: return Appearance::dark;
    case Theme::system: break;
    }
    return Appearance::system;
}

bool isDark() { return windows::drawsDark(); }

AppearanceObservation observeAppearance(std::function<void()> observer) {
    return windows::observeDrawnAppearance(std::move(observer));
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

bool saveSnapshot(Gtk::Window& window, const std::string& pngPath) { return windows::saveWindowSnapshot(window.gobj(), pngPath); }

}  // namespace velmora::ui
