#include "Velmora/ui/ScriptTileBackground.h"

#include "Velmora/ui/Style.h"

#include <cmath>

namespace velmora {

void drawTileBackground(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height, const Color& color) {
    const auto& c = color.resolved(ui::isDark() ? WidgetAppearance::dark : WidgetAppearance::light);
    const double r = 10;
    cr->begin_new_sub_path();
    cr->arc(width - r, r, r, -M_PI / 2, 0);
    cr->arc(width - r, height - r, r, 0, M_PI / 2);
    cr->arc(r, height - r, r, M_PI / 2, M_PI);
    cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
    cr->close_path();
    cr->set_source_rgba(c.red, c.green, c.blue, c.alpha);
    cr->fill_preserve();
    // A darker fall towards the bottom right and a light sheen on the left.
    auto dark = Cairo::LinearGradient::create(0.1 * width, 0, 0.9 * width, height);
    dark->add_color_stop_rgba(0, 0, 0, 0, 0);
    dark->add_color_stop_rgba(1, 0, 0, 0, 0.17);
    cr->set_source(dark);
    cr->fill_preserve();
    auto light = Cairo::LinearGradient::create(0, 0, 0.45 * width, 0);
    light->add_color_stop_rgba(0, 1, 1, 1, 0.08);
    light->add_color_stop_rgba(1, 1, 1, 1, 0);
    cr->set_source(light);
    cr->fill();
}

}  // namespace velmora
