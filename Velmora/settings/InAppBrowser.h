#pragma once
// The settings' pages on the web (licences, project pages, the developers' page) open in
// the in-app browser over the window of the screen that links them.

#include "Velmora/ui/Screen.h"

#include <string>

namespace velmora {

// Shows `url` in the in-app browser over `screen`'s window; nothing while the screen is
// not shown. A page that cannot be shown is said on standard error.
void openInAppBrowser(ui::Screen& screen, const std::string& url);

}  // namespace velmora
