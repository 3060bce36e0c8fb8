#pragma once
// The face a font of a script draws in: family, size, weight and style, the same for a
// widget and for the app's screens that show what a script styled.

#include "VelmoraKit/widgets/BackingFont.h"
#include "VelmoraKit/widgets/WidgetTextStyling.h"

#include <string>

namespace velmora {

// The faces of the monospaced and the rounded system fonts. JetBrains Mono has eight
// weights in one family, from thin to extra bold; Quicksand is rounded in every stroke.
inline constexpr const char* kMonospacedSystemFontFamily = "JetBrains Mono";
inline constexpr const char* kRoundedSystemFontFamily = "Quicksand";

struct ResolvedFont {
    std::string family = kSystemFontFamily;
    double size = 17;
    double weight = FontWeight::regular;
    bool italic = false;
    bool tabularDigits = false;
};

// How a widget draws a font. Weights other than the nine named ones draw as regular;
// text styles other than the known ones draw as body. The monospaced system font is
// the system face with digits of equal width; the rounded one is the rounded face. A
// named font draws in the installed face its name resolves to (NamedFont.h); a name
// that resolves to none is handed to pango as it is.
ResolvedFont resolveFont(const BackingFont& backing);

// How drawing contexts, table cells and symbol images draw a font: as a widget does,
// except that the monospaced system font is the monospaced face, whose every character
// has one advance (a chart's labels keep their columns), and that a weight is taken as
// given, whatever number it is.
ResolvedFont resolveDrawingFont(const BackingFont& backing);

}  // namespace velmora
