#pragma once
// The screens of a notification-run script in small windows of their computed size:
// texts, images, tables and web pages (a web address, a file or HTML) in a window of their
// own; a file to Quick Look is opened with the desktop's application for it. GTK starts with the first screen, so
// an agent that never presents anything never loads a display connection. Without a
// display the value is described on standard error instead.

#include "VelmoraKit/runcontexts/NotificationExecutorHooks.h"

#include <functional>
#include <memory>
#include <string>

namespace velmora {

class WindowScreen : public NotificationScreen {
public:
    // Shows the screen at `size`; it stays until the user closes it.
    virtual void present(Size size) = 0;
};

class WindowScreenFactory : public NotificationScreenFactory {
public:
    explicit WindowScreenFactory(std::function<void(const std::string& url)> openExternally);

    std::unique_ptr<NotificationScreen> quickLook(const std::string& fileURL) override;
    std::unique_ptr<NotificationScreen> text(const std::string& text) override;
    // The full width, and the height the wrapped text needs, at most the bounds' height.
    Size desiredTextSize(const std::string& text, Size bounds) override;
    std::unique_ptr<NotificationScreen> image(const PlatformImage& image) override;
    std::unique_ptr<NotificationScreen> table(const std::shared_ptr<UITableBridge>& table) override;
    std::unique_ptr<NotificationScreen> web(const NotificationWebContent& content, std::shared_ptr<URLOpener> opener) override;

    // Hands a presented screen to its window; the window owns it from then on.
    static void present(std::unique_ptr<NotificationScreen> screen, Size size);

    // How many windows of presented screens show now.
    static size_t shownWindowCount();

    // For tests and bug reports: writes a PNG of the newest window shown, once it has
    // drawn (a window just presented has not: it is asked again every 50 ms, for 10 s at
    // most). False when no window shows.
    static bool snapshotNewestWindow(const std::string& pngPath);

private:
    std::function<void(const std::string&)> openExternally_;
};

}  // namespace velmora
