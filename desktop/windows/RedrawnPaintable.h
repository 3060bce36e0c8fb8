#pragma once
// A picture made of outlines (a symbol) as GTK shows it: a paintable of the picture's
// size in points that draws the picture anew at the pixels its place covers on the
// screen, so a symbol is as sharp in a tall table row, or on a screen of scale 2, as at
// its own size. A symbol is a template: it is drawn in the label colour of the windows'
// appearance, black on light and white on dark. GTK's C library only, like the windows
// that use it.

#include "platform/GRef.h"
#include "platform/PlatformImage.h"

#include <gtk/gtk.h>

namespace velmora::windows {

// A paintable of `image`; null when the image cannot draw itself anew (a photo), which
// is shown from its pixels as it always was.
GRef<GdkPaintable> redrawnPaintable(const platform::PlatformImage& image);

// Draws `paintable` (a redrawn one; anything else is left alone) at the scale of the
// screen `widget` is on, now and whenever the widget moves to a screen of another scale.
void followScreenScale(GdkPaintable* paintable, GtkWidget* widget);

}  // namespace velmora::windows
