#pragma once
// The desktop's review request: when closing a script screen is a good moment to ask
// (ReviewPrompt), an alert over the window offers to open the project's page, where a
// review is written. Asking is recorded whatever the user answers, as a store records
// its request whether or not it showed a sheet.

#include <gtkmm.h>

namespace velmora {

// `window` is the one the closing screen was in; none means there is nowhere to ask.
void presentReviewPromptIfNeeded(Gtk::Window* window);

}  // namespace velmora
