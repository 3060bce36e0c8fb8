#pragma once
// Draws what a symbol name resolved to: symbols are black template images, tinted by
// whoever shows them.

#include "VelmoraKit/bridges/drawing/SymbolCatalog.h"
#include "platform/PlatformImage.h"

#include <optional>

namespace velmora {

// `recipe` as a black template image `pointSize` points square at scale 1, its strokes
// thickened for weights above regular. The image draws itself anew at the size and pixel
// density it is shown at (a widget at scale 2, a fixed image size, a table row), the same
// drawing at more pixels. None when its picture cannot be drawn (an icon missing from the
// system, a glyph the icon font lacks).
std::optional<platform::PlatformImage> renderSymbol(const SymbolRecipe& recipe, double pointSize, double weight);

}  // namespace velmora
