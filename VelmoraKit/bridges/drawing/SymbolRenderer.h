#pragma once
// Draws what a symbol name resolved to: symbols are black template images, tinted by
// whoever shows them.

#include "VelmoraKit/bridges/drawing/SymbolCatalog.h"
#include "platform/PlatformImage.h"

#include <optional>

namespace velmora {

// `recipe` as a black template image at scale 1 with its drawing's proportions: its
// longer side `pointSize` points, its shorter one what the drawing needs (a battery is
// about twice as wide as tall, a sun square), its strokes thickened for weights above
// regular. The image draws itself anew at the size and pixel density it is shown at (a
// widget at scale 2, a fixed image size, a table row), the same drawing at more pixels,
// stretched into a rectangle of other proportions as any picture is. None when its
// picture cannot be drawn (an icon missing from the system, a glyph the icon font lacks).
std::optional<platform::PlatformImage> renderSymbol(const SymbolRecipe& recipe, double pointSize, double weight);

}  // namespace velmora
