/*
 * Keeps the gallery's whole look in one CSS string and hands it to GTK for the default display.
 * Widgets take part just by carrying the class names used in the selectors, so a class renamed
 * here must be renamed where it is set. Colours come mostly from the theme's named colours, which
 * lets the gallery follow light and dark themes.
 */
#include "Velmora/gallery/GalleryStyle.h"

#include <gtkmm.h>

namespace velmora {

namespace {

// The order of the button rules matters. The featured-script rule weighs as much as the `:hover`
// rule (two classes or states and one element) and wins by standing after it, so a featured button
// stays transparent under the pointer. The `.downloading` rule in turn must follow the featured
// one to replace its white text.
constexpr const char* kGalleryCSS = R"(
.gallery-section-title { font-weight: bold; font-size: 22px; margin: 10px 12px 5px 12px; }
.gallery-details-title { font-weight: bold; font-size: 22px; }
.gallery-details-subtitle { font-size: 16px; }
.gallery-screenshot { border-radius: 12px; border: 1px solid alpha(@theme_fg_color, 0.15);
                      background-color: alpha(@theme_fg_color, 0.06); }
.gallery-card { padding: 0; border-radius: 12px; }
.gallery-featured-image picture { border-radius: 12px; background-color: alpha(@theme_fg_color, 0.06); }
.gallery-card-title { color: white; font-weight: 600; font-size: 20px; }
.gallery-card-subtitle { color: alpha(white, 0.7); font-size: 17px; }
.gallery-glyph-large { font-size: 40px; }
.gallery-row-title { font-size: 17px; font-weight: 600; }
.gallery-link-title { font-size: 18px; color: @theme_selected_bg_color; }
.gallery-link-icon { font-size: 20px; color: @theme_selected_bg_color; }
.gallery-brand { font-family: "Font Awesome 5 Brands"; }
button.gallery-download { border-radius: 999px; padding: 5px 10px; font-weight: 600; font-size: 16px; min-height: 0;
                          background-image: none; box-shadow: none; border: 2px solid transparent;
                          background-color: @theme_selected_bg_color; color: @theme_selected_fg_color; }
button.gallery-download:hover { background-color: shade(@theme_selected_bg_color, 1.1); }
.gallery-featured-script button.gallery-download { background-color: transparent; color: white; border-color: white; }
button.gallery-download.downloading, button.gallery-download.downloading:hover { background-color: transparent; border-color: transparent; color: @theme_fg_color; }
.gallery-featured-script button.gallery-download.downloading { border-color: transparent; }
.gallery-hairline { background-color: alpha(@theme_fg_color, 0.15); min-height: 1px; }
.gallery-error-title { font-weight: bold; font-size: 17px; }
.gallery-sections { background-color: @theme_bg_color; }
listview.gallery-list { background: none; }
listview.gallery-list > row { padding: 0; background: none; }
)";

}  // namespace

void installGalleryStyle() {
    static bool installed = false;
    auto display = Gdk::Display::get_default();
    // Without a display the flag stays unset, so a later call can still install the style.
    if (installed || !display) return;
    installed = true;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(kGalleryCSS);
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace velmora
