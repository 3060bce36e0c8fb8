#pragma once
// The face a font of a script draws in: family, size, weight and style, the same for a
// widget and for the app's screens that show what a script styled.

#include "VelmoraKit/widgets/BackingFont.h"
#include "VelmoraKit/widgets/WidgetTextStyling.h"

#include <string>

namespace velmora {

struct ResolvedFont {
    std::string family = kSystemFontFamily;
    double size = 17;
    double weight = FontWeight::regular;
    bool italic = false;
    bool tabularDigits = false;
};

// Weights other than the nine named ones draw as regular; text styles other than the
// known ones draw as body. A named font draws in the installed face its name resolves
// to (NamedFont.h); a name that resolves to none is handed to pango as it is.
ResolvedFont resolveFont(const BackingFont& backing);

}  // namespace velmora
