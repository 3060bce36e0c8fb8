#pragma once
// How the app shows web pages, previews and the share sheet over one of its windows.
// Each call returns the presentation, which keeps itself alive while it shows; the
// callback runs once, when the user has closed it.

#include "Velmora/ui/Presentation.h"
#include "Velmora/web/model/WebScreensModel.h"
#include "VelmoraKit/core/URLOpener.h"
#include "VelmoraKit/runtime/NativeValue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace velmora {
class WebViewScreen;
}

namespace velmora::web {

using ShareCompletion = std::function<void(std::optional<std::string> activityType, bool completed)>;

// The in-app browser. Throws SafariPresenterError for a scheme other than http(s),
// before anything is shown.
std::shared_ptr<ui::Presentation> presentWebsiteInApp(Gtk::Window& parent, const std::string& url, bool fullscreen,
                                                      std::function<void()> didDismiss);
// Hands the URL to the desktop's default handler for its scheme.
void openWithDefaultApplication(const std::string& url);

// The web view screen in a window of its own over `parent`, titled after its page once
// the page has a title, and `untitled` while it has none.
std::shared_ptr<ui::Presentation> presentWebViewScreen(Gtk::Window& parent, std::shared_ptr<WebViewScreen> screen,
                                                       bool fullscreen, const std::string& untitled);

// A preview of a local file (an image, a text or a PDF). Throws a LocalizedError for
// a file it cannot show; remote URLs go to the in-app browser.
std::shared_ptr<ui::Presentation> presentQuickLook(Gtk::Window& parent, const std::string& fileURL, bool fullscreen,
                                                   std::function<void()> didDismiss);

// The preview screen of a local file (file URL); throws a LocalizedError for a file it
// cannot show.
std::shared_ptr<ui::Screen> makeQuickLookScreen(const std::string& fileURL);

// The share sheet for activity items (texts, ShareSheetFileItem files, Image objects,
// other values by their text). `completion` (may be empty) gets the chosen activity's
// identifier, or none when the sheet was closed.
std::shared_ptr<ui::Presentation> presentShareSheet(Gtk::Window& parent, const NativeArray& items, ShareCompletion completion);
// The sheet's view of the items.
std::vector<ShareItem> shareItems(const NativeArray& items);

}  // namespace velmora::web
