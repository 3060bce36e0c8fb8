#pragma once
// GTK's labels and text views show a script's text through pango, which breaks a long
// word with a hyphen the text never had and lets the system face's contextual
// alternates change characters ("2x2" drawn "2×2"). These make a label or a text view
// show exactly the characters it was given (VelmoraKit/widgets/TextAsWritten.h says
// the same for layouts). GTK's C library only, as the agents' windows use it.

#include <gtk/gtk.h>

namespace velmora::windows {

// Keeps the attributes the label has (set them first) and adds the as-written ones.
void showAsWritten(GtkLabel* label);
// Text that has the tag draws as written.
void showAsWritten(GtkTextTag* tag);
// The text the buffer holds now draws as written; call it again after changing it.
void showAsWritten(GtkTextBuffer* buffer);

}  // namespace velmora::windows
