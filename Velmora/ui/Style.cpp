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
