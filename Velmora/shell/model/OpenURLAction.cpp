/*
 * Maps a URL to the one action the app should take, or throws an error whose description can be
 * shown to the user. File URIs branch off first, since they may not parse as components. Other
 * URLs are matched by scheme and host, and links into the app then by path. Widget links carry
 * another URL, which is routed again when it has the app's own scheme. The tests run from special
 * to general, so their order matters: a host handled early does not reach the later ones.
 */
#include "Velmora/shell/model/OpenURLAction.h"

#include "desktop/services/URIComponents.h"
#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/storage/FileTypeHelpers.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "platform/GRef.h"
#include "platform/TypeIdentifiers.h"

#include <glib.h>

#include <charconv>
#include <vector>

namespace velmora {

namespace {

using Error = OpenURLActionDeterminatorError;

// A text shorter than the prefix gives a shorter piece, which compares unequal, so no length check
// is needed.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Takes an optional sign and decimal digits, nothing else: "+5" gives 5, while "", "-" and "5x"
// give nothing. The plus is dropped because std::from_chars does not accept one. A number beyond
// 64 bits gives nothing instead of wrapping round.
std::optional<std::int64_t> decimalInteger(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    // Read with the sign so the most negative value fits.
    std::string signedText = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    if (error != std::errc() || end != signedText.data() + signedText.size()) return std::nullopt;
    return value;
}

// Makes two spellings of a folder comparable. Symbolic links are resolved for the part of the path
// that exists. If the file system reports an error, the path is only tidied as text.
std::filesystem::path standardFolder(const std::filesystem::path& folder) {
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(folder, error);
    auto result = (error ? folder : canonical).lexically_normal();
    // "a/b/" and "a/b" name the same folder.
    if (!result.empty() && result.filename().empty()) result = result.parent_path();
    return result;
}

}  // namespace

// Finds the first bad escape from the left and reports just that one. "50%" yields "%" as the
// faulty piece, and "a%zzb" yields "%zz". A well-formed "%00" is a problem of its own kind, since
// a zero byte would cut short a C string.
std::optional<OpenURLActionDeterminatorError> escapeProblem(std::string_view url) {
    for (std::size_t i = url.find('%'); i != std::string_view::npos; i = url.find('%', i + 1)) {
        if (i + 2 >= url.size() || !g_ascii_isxdigit(url[i + 1]) || !g_ascii_isxdigit(url[i + 2]))
            return Error(Error::Kind::malformedEscape, std::string(url.substr(i, 3)));
        if (url[i + 1] == '0' && url[i + 2] == '0') return Error(Error::Kind::nullCharacter);
    }
    return std::nullopt;
}

std::string_view name(OpenURLAction::Kind kind) {
    switch (kind) {
    case OpenURLAction::Kind::importVelmoraFile: return "importVelmoraFile";
    case OpenURLAction::Kind::importJavaScriptFile: return "importJavaScriptFile";
    case OpenURLAction::Kind::runScriptFromActionExtension: return "runScriptFromActionExtension";
    case OpenURLAction::Kind::runScriptWithFileName: return "runScriptWithFileName";
    case OpenURLAction::Kind::openScriptWithFileName: return "openScriptWithFileName";
    case OpenURLAction::Kind::xCallbackURL: return "xCallbackURL";
    case OpenURLAction::Kind::openDocumentation: return "openDocumentation";
    case OpenURLAction::Kind::openGalleryScript: return "openGalleryScript";
    case OpenURLAction::Kind::openURL: return "openURL";
    case OpenURLAction::Kind::none: return "none";
    case OpenURLAction::Kind::openTipJar: return "openTipJar";
    case OpenURLAction::Kind::addScript: return "addScript";
    }
    // Reached only for a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new kind lacks its name.
    return "?";
}

// The base class gets one fixed text, so what() does not tell the kinds apart. The kind and the
// parameter feed the localized description.
OpenURLActionDeterminatorError::OpenURLActionDeterminatorError(Kind kind, std::string parameter)
    : std::runtime_error("cannot open the URL"), kind_(kind), parameter_(std::move(parameter)) {}

std::string OpenURLActionDeterminatorError::errorDescription() const {
    switch (kind_) {
    case Kind::missingQueryParameter:
        return localizedFormat(Localizable::appFailedOpeningURLDueToMissingQueryParameterMessageFormat(), {parameter_});
    case Kind::invalidQueryParameter:
        return localizedFormat(Localizable::appFailedOpeningURLDueToInvalidQueryParameterMessageFormat(), {parameter_});
    case Kind::unsupportedURL: return localized(Localizable::appFailedOpeningURLDueToUnsupportedURL());
    case Kind::utiUnavailable: return localized(Localizable::appFailedOpeningURLDueToUTIUnavailable());
    case Kind::utiUnsupported: return localized(Localizable::appFailedOpeningURLDueToUTIUnsupported());
    case Kind::emptyQueryParameter:
        return localizedFormat(Localizable::appFailedOpeningURLDueToEmptyQueryParameterMessageFormat(), {parameter_});
    case Kind::malformedEscape:
        return localizedFormat(Localizable::appFailedOpeningURLDueToMalformedEscapeMessageFormat(), {parameter_});
    case Kind::nullCharacter: return localized(Localizable::appFailedOpeningURLDueToNullCharacter());
    }
    return {};
}

// Starts with no widget link around the URL.
OpenURLAction OpenURLActionDeterminator::determineAction(const std::string& url) const { return route(url, 0); }

OpenURLAction OpenURLActionDeterminator::route(const std::string& url, int widgetLinksAround) const {
    auto components = URIComponents::parse(url);
    // A file's name need not be UTF-8, so its URI may not parse as components: such a
    // URI still names a file.
    const char* peeked = g_uri_peek_scheme(url.c_str());
    if ((components && components->scheme() == "file") || (peeked && std::string_view(peeked) == "file"))
        return routeFile(url);
    // A text with a scheme that did not parse gets the more precise escape error when there is
    // one. Without a broken escape it falls to the general error on the next line.
    if (!components && peeked)
        if (auto problem = escapeProblem(url)) throw *problem;
    if (!components || !components->scheme()) throw Error(Error::Kind::unsupportedURL);
    const std::string& scheme = *components->scheme();
    const std::string& host = components->host();
    const std::string& path = components->path();

    if (scheme == appScheme && host == actionExtensionHost) {
        // The path must be the run path itself or lie below it. The added slash turns away a
        // longer name that merely begins the same way.
        if (path != actionExtensionRunPath && !startsWith(path, actionExtensionRunPath + "/"))
            throw Error(Error::Kind::unsupportedURL);
        auto value = components->queryItemValue("documentIdentifier");
        if (!value) throw Error(Error::Kind::missingQueryParameter, "documentIdentifier");
        // A missing identifier and one that is no number are reported as different errors, both
        // naming the parameter.
        auto identifier = decimalInteger(*value);
        if (!identifier) throw Error(Error::Kind::invalidQueryParameter, "documentIdentifier");
        OpenURLAction action{.kind = OpenURLAction::Kind::runScriptFromActionExtension};
        action.documentIdentifier = *identifier;
        return action;
    }
    if (scheme == appScheme && host == widgetHost) {
        if (path != openURLPath) throw Error(Error::Kind::unsupportedURL);
        auto inner = components->queryItemValue("url");
        if (!inner) throw Error(Error::Kind::unsupportedURL);
        // The inner URL needs a scheme of its own, because the scheme decides whether it is routed
        // here or opened outside.
        auto innerComponents = URIComponents::parse(*inner);
        if (!innerComponents || !innerComponents->scheme()) throw Error(Error::Kind::unsupportedURL);
        if (*innerComponents->scheme() == appScheme) {
            // Each widget link inside another adds one to the count, which bounds the recursion
            // however deeply a link is nested. At the limit the link is refused.
            if (widgetLinksAround >= maxWidgetLinkNesting) throw Error(Error::Kind::unsupportedURL);
            return route(*inner, widgetLinksAround + 1);
        }
        // An inner URL with another scheme is passed on as its own text, without the widget link
        // around it.
        return OpenURLAction{.kind = OpenURLAction::Kind::openURL, .url = *inner};
    }
    if (scheme == appScheme && host == xCallbackURLHost)
        return OpenURLAction{.kind = OpenURLAction::Kind::xCallbackURL, .url = url};
    // This test looks at the host alone, whatever the scheme, and both ways out of the block leave
    // the function.
    if (host == webHost) {
        if (startsWith(path, galleryPath)) return OpenURLAction{.kind = OpenURLAction::Kind::openGalleryScript, .url = url};
        throw Error(Error::Kind::unsupportedURL);
    }
    if (scheme == appScheme && host.empty()) return routeAppPath(*components);
    if (host == universalLinkHost) return routeAppPath(*components);
    if (host == documentationHost) return OpenURLAction{.kind = OpenURLAction::Kind::openDocumentation, .url = url};
    throw Error(Error::Kind::unsupportedURL);
}

OpenURLAction OpenURLActionDeterminator::routeAppPath(const URIComponents& components) const {
    const std::string& path = components.path();
    // A link without a path still succeeds, with an action that asks for nothing.
    if (path.empty() || path == "/") return OpenURLAction{.kind = OpenURLAction::Kind::none};
    if (path == addScriptPath) return OpenURLAction{.kind = OpenURLAction::Kind::addScript};

    // For the route "/run" this accepts "/run" and "/run/Weather" but not "/runner".
    auto pathOrChild = [&](const std::string& route) { return path == route || startsWith(path, route + "/"); };
    // The name from the path (/run/NAME) wins over "scriptName".
    auto scriptName = [&]() -> std::string {
        std::vector<std::string> pieces;
        std::string piece;
        // The slash added at the end flushes the last piece, and empty pieces are dropped, so
        // doubled slashes do no harm. "/run/Weather" gives "run" and "Weather".
        for (char c : path + "/") {
            if (c == '/') {
                if (!piece.empty()) pieces.push_back(piece);
                piece.clear();
            } else {
                piece += c;
            }
        }
        // Only exactly two pieces name a script. "/run/a/b" has three, so its name must come from
        // the query.
        if (pieces.size() == 2 && !pieces[1].empty()) return pieces[1];
        // A file name is bytes: the link of a script whose name is no UTF-8 keeps them.
        auto value = components.queryItemBytes("scriptName");
        if (!value) throw Error(Error::Kind::missingQueryParameter, "scriptName");
        // No script has an empty name: the link would wait for one for ever.
        if (value->empty()) throw Error(Error::Kind::emptyQueryParameter, "scriptName");
        return *value;
    };

    if (pathOrChild(runScriptPath) || pathOrChild(runScriptFromHomeScreenPath)) {
        OpenURLAction action{.kind = OpenURLAction::Kind::runScriptWithFileName};
        action.fileName = scriptName();
        // Items are applied in order, so the last of a repeated name wins: "a=1&a=2" leaves 2. An
        // item without a value removes what an earlier one set. Nothing is filtered out, so the
        // script also sees "scriptName" and "openEditor" when the link has them.
        for (const auto& item : components.queryItems()) {
            // A script reads its parameters as text: bytes that are no UTF-8 read as GLib
            // shows file names.
            if (item.value)
                action.queryParameters[item.name] = item.isText ? *item.value : shownFileName(*item.value);
            else
                action.queryParameters.erase(item.name);
        }
        action.runsFromHomeScreen = path == runScriptFromHomeScreenPath;
        auto openEditor = components.queryItemValue("openEditor");
        // A missing item compares unequal to both texts and so means false. "openSettings" below
        // accepts only "true", not "1".
        action.openEditor = openEditor == "true" || openEditor == "1";
        return action;
    }
    if (pathOrChild(openScriptPath)) {
        OpenURLAction action{.kind = OpenURLAction::Kind::openScriptWithFileName};
        action.fileName = scriptName();
        action.openSettings = components.queryItemValue("openSettings") == "true";
        return action;
    }
    if (path == tipJarPath) return OpenURLAction{.kind = OpenURLAction::Kind::openTipJar};
    // Paths that match no route end here, including children of routes that must match exactly,
    // such as the tip jar.
    throw Error(Error::Kind::unsupportedURL);
}

OpenURLAction OpenURLActionDeterminator::routeFile(const std::string& url) const {
    // GLib undoes the escapes and returns null for a URI that names no local file, for instance
    // one with a broken escape.
    GCharPtr filename(g_filename_from_uri(url.c_str(), nullptr, nullptr));
    if (!filename) throw Error(Error::Kind::unsupportedURL);
    std::filesystem::path file(filename.get());
    auto type = typeIdentifierOf(file);
    // A file whose type cannot be found and one whose type is known but not handled get different
    // messages.
    if (!type) throw Error(Error::Kind::utiUnavailable);
    if (*type == platform::TypeIdentifiers::preferredIdentifierForExtension("velmora").value_or(""))
        return OpenURLAction{.kind = OpenURLAction::Kind::importVelmoraFile, .fileURL = file};
    if (*type == javascriptTypeIdentifier) {
        // A folder set on this object takes the place of the preferred scripts directory.
        auto folder = scriptsFolder.empty() ? ScriptDocumentLocator::preferredDirectoryURL() : scriptsFolder;
        // A script that already lies directly in the scripts folder is opened, not imported a
        // second time. One in a subfolder has another parent and is imported.
        if (standardFolder(file.parent_path()) == standardFolder(folder)) {
            OpenURLAction action{.kind = OpenURLAction::Kind::openScriptWithFileName};
            // Only the last extension is cut off: "Weather.js" opens "Weather", and "a.b.js" opens
            // "a.b".
            action.fileName = file.stem().string();
            return action;
        }
        return OpenURLAction{.kind = OpenURLAction::Kind::importJavaScriptFile, .fileURL = file};
    }
    throw Error(Error::Kind::utiUnsupported);
}

}  // namespace velmora
