#pragma once
// A small web site for one script, served on the loopback interface so a browser can
// add it to a home screen: the script's icon and two launch images, a page filled in
// from the "home-screen/homescreen.html" template, and the "home-screen-static"
// folder. "/home-screen" answers with a redirect to the page as a data URL. Only the
// exact paths of the site are served; everything else, and any path that would leave
// the static folder (also spelled "%2e%2e"), is 404.
//
// The site is built on a serial background queue; the server starts and stops on the
// main loop. While it serves, the application is held (the desktop's stand-in for a
// background task); every way the site ends, or fails to start, releases it.
//
// A desktop has no home screen that takes web clips: ScriptLaunchers writes the
// launcher that stands for the page's icon there.

#include "VelmoraKit/core/Color.h"
#include "platform/GRef.h"
#include "platform/OperationQueue.h"
#include "platform/Result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

typedef struct _SoupServer SoupServer;

namespace velmora {

class HomeScreenSiteGeneratorError : public std::runtime_error {
public:
    enum class Kind { cannotCreateIconData, cannotCreateHTMLData, cannotCreateBase64URL, cannotCreateHashFromScriptName,
                      failedStartingServer, missingResource };
    HomeScreenSiteGeneratorError(Kind kind, std::string detail = {});
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class HomeScreenSiteGenerator : public std::enable_shared_from_this<HomeScreenSiteGenerator> {
public:
    struct Configuration {
        std::filesystem::path siteFolder;        // <app group>/Library/home-screen
        std::filesystem::path templateFile;      // resources/home-screen/homescreen.html
        std::filesystem::path staticFolder;      // resources/home-screen-static
        int port = 8245;
        // The main screen's size in points.
        std::function<std::pair<double, double>()> screenSize = [] { return std::pair<double, double>(1280, 800); };
        // Hold and release the application while the site is served.
        std::function<void()> beginBackgroundTask = [] {};
        std::function<void()> endBackgroundTask = [] {};
    };
    static Configuration liveConfiguration();
    static std::shared_ptr<HomeScreenSiteGenerator> create(Configuration configuration);
    ~HomeScreenSiteGenerator();

    // Builds the site and starts serving it; the completion gets the entry page's URL
    // ("http://localhost:8245/home-screen") or the error, on the main loop.
    void generate(const std::string& scriptName, const Color::Components& iconColor, const std::string& glyphUnicode,
                  std::function<void(platform::Result<std::string>)> completion);
    // Stops the server and releases the application; does nothing when not serving.
    void stopServer();
    void applicationDidBecomeActive() { stopServer(); }
    bool isServing() const { return bool(server_); }

    // The SHA-256 of the name's UTF-8 bytes as 64 lowercase hexadecimal digits.
    static std::string hashOfScriptName(const std::string& name);
    // The page text: the template with its placeholders replaced in order (the name is
    // HTML-escaped, so a name cannot add markup or scripts to the page).
    static std::string buildPage(const std::string& templateText, int port, const std::string& scriptName,
                                 const std::string& hash, const std::string& base64Icon);
    // Black canvas of width × height with the PNG centred on it, as PNG.
    static std::optional<std::vector<std::uint8_t>> drawLaunchScreen(const std::vector<std::uint8_t>& iconPNG, int width,
                                                                      int height);

private:
    struct Site {
        std::string dataURL;
        std::vector<std::pair<std::string, std::filesystem::path>> assets;  // request path → file
    };
    explicit HomeScreenSiteGenerator(Configuration configuration);
    Site buildSite(const std::string& scriptName, const Color::Components& iconColor, const std::string& glyphUnicode) const;
    void startServer(Site site, std::function<void(platform::Result<std::string>)> completion);

    Configuration configuration_;
    platform::OperationQueue queue_;
    GRef<SoupServer> server_;
    std::shared_ptr<Site> servedSite_;
    bool holding_ = false;
};

}  // namespace velmora
