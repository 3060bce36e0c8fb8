#include "Velmora/ui/ScriptTileBackground.h"

#include "Velmora/ui/Style.h"
#include "VelmoraKit/icons/ScriptIconTile.h"

namespace velmora {

void drawTileBackground(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height, const Color& color,
                        double cornerRadius) {
    // The grid's tile, in the colour for the app's look, with the dark fall and the side
    // sheen; its glyph and title are labels above it.
    drawScriptIconTile(cr->cobj(), width, height, color.resolved(ui::isDark() ? WidgetAppearance::dark : WidgetAppearance::light),
                       cornerRadius, ScriptIconTileLook::tile);
}

}  // namespace velmora
