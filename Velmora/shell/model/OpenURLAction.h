#pragma once
// What one URL asks the app to do, and the route that decides it. The route is a pure
// function of the URL text (it reads the scripts folder's path only to tell a script
// from a file to import) and returns exactly one action or throws one error.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

struct OpenURLAction {
    enum class Kind {
        importVelmoraFile,
        importJavaScriptFile,
        runScriptFromActionExtension,
        runScriptWithFileName,
        openScriptWithFileName,
        xCallbackURL,
        openDocumentation,
        openGalleryScript,
        openURL,
        none,
        openTipJar,
        addScript,
    };
    Kind kind = Kind::none;
    std::filesystem::path fileURL;            // the two imports
    std::int64_t documentIdentifier = 0;      // runScriptFromActionExtension
    std::string fileName;                     // run and open by name
    std::map<std::string, std::string> queryParameters;
    bool runsFromHomeScreen = false;
    bool openEditor = false;
    bool openSettings = false;
    // The URL of xCallbackURL, openGalleryScript, openURL and openDocumentation, as received.
    std::string url;

    friend bool operator==(const OpenURLAction&, const OpenURLAction&) = default;
};

std::string_view name(OpenURLAction::Kind kind);

class OpenURLActionDeterminatorError : public std::runtime_error {
public:
    enum class Kind {
        missingQueryParameter,
        invalidQueryParameter,
        unsupportedURL,
        utiUnavailable,
        utiUnsupported,
        emptyQueryParameter,  // a name the link needs is given as nothing ("scriptName=")
        malformedEscape,      // a "%" that starts no escape; the parameter holds the text from it
        nullCharacter,        // "%00": no name or parameter can hold the character 0
    };
    explicit OpenURLActionDeterminatorError(Kind kind, std::string parameter = {});
    Kind kind() const { return kind_; }
    const std::string& parameter() const { return parameter_; }
    // The localized text shown in the alert.
    std::string errorDescription() const;

private:
    Kind kind_;
    std::string parameter_;
};

// What makes a text no URL, where the user can be told: a "%" that starts no escape, or
// the escape of the character 0, which no script name or parameter can hold.
std::optional<OpenURLActionDeterminatorError> escapeProblem(std::string_view url);

class OpenURLActionDeterminator {
public:
    std::string appScheme = "velmora";
    std::string webHost = "velmora.app";
    std::string documentationHost = "docs.velmora.app";
    std::string universalLinkHost = "open.velmora.app";
    std::string actionExtensionHost = "action-extension";
    std::string actionExtensionRunPath = "/run";
    std::string xCallbackURLHost = "x-callback-url";
    std::string widgetHost = "widget";
    std::string galleryPath = "/gallery";
    std::string addScriptPath = "/add";
    std::string runScriptPath = "/run";
    std::string runScriptFromHomeScreenPath = "/runFromHomeScreen";
    std::string openScriptPath = "/open";
    std::string tipJarPath = "/tipJar";
    std::string openURLPath = "/openURL";
    // The folder whose .js files are opened rather than imported; empty for the
    // preferred scripts folder at the time of the call.
    std::filesystem::path scriptsFolder;

    // Throws OpenURLActionDeterminatorError.
    OpenURLAction determineAction(const std::string& url) const;

    // How many widget links one URL may wrap around the link they carry: a widget's
    // link may itself be a widget link, but deeper nesting means nothing, and each
    // level is a copy of the rest of the text.
    static constexpr int maxWidgetLinkNesting = 8;

private:
    OpenURLAction route(const std::string& url, int widgetLinksAround) const;
    OpenURLAction routeFile(const std::string& url) const;
    OpenURLAction routeAppPath(const class URIComponents& components) const;
};

}  // namespace velmora
