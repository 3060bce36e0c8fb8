/*
 * Hands a page to the in-app browser over a screen's window and logs standard exceptions, so the
 * click handlers that call it need no handling of their own.
 */
#include "Velmora/settings/InAppBrowser.h"

#include "Velmora/web/WebPresentations.h"

#include <iostream>

namespace velmora {

void openInAppBrowser(ui::Screen& screen, const std::string& url) {
    auto* shown = screen.window();
    if (!shown) return;
    try {
        web::presentWebsiteInApp(ui::topWindow(*shown), url, true, {});
    } catch (const std::exception& error) {
        std::cerr << "velmora: cannot open " << url << ": " << error.what() << '\n';
    }
}

}  // namespace velmora
