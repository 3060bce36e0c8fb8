/*
 * Builds a page, an icon and two launch images for a script, then serves them from a local libsoup
 * server. generate queues buildSite on the background queue, which writes the files and returns a
 * Site; the outcome is posted to the main loop, where startServer takes the Site over. The request
 * handler answers from that Site, which it shares through a heap context, and from the static
 * folder. server_, servedSite_ and holding_ change in startServer and stopServer, so both belong
 * on the main loop. The object must be owned by a shared_ptr, because generate reaches it through
 * weak_from_this.
 */
#include "desktop/services/HomeScreenSiteGenerator.h"

#include "desktop/services/URIComponents.h"
#include "VelmoraKit/icons/IconRenderer.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "platform/BundleInfo.h"
#include "platform/CairoRef.h"
#include "platform/MainQueue.h"

#include <cairo.h>
#include <glib.h>
#include <libsoup/soup.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

namespace velmora {

namespace {

using Error = HomeScreenSiteGeneratorError;

constexpr const char* kEntryPath = "/home-screen";
constexpr const char* kAssetPrefix = "/home-screen/assets/";
constexpr const char* kStaticPrefix = "/home-screen/statics/";
constexpr const char* kIconSuffix = "_script_icon.png";
constexpr const char* kPortraitSuffix = "_portrait_launch_screen.png";
constexpr const char* kLandscapeSuffix = "_landscape_launch_screen.png";

// The placeholder must not be empty, since find would then match at each position. With
// "{{PORT}}/{{PORT}}" and "8245", the first match at 0 moves the search to 4, the second is found
// at 5, and the search goes on from 9.
void replaceAll(std::string& text, const std::string& placeholder, const std::string& value) {
    std::size_t position = 0;
    while ((position = text.find(placeholder, position)) != std::string::npos) {
        text.replace(position, placeholder.size(), value);
        // Stepping over the inserted value keeps a value that contains the placeholder from being
        // expanded again, which would never end.
        position += value.size();
    }
}

std::string htmlEscape(const std::string& text) {
    GCharPtr escaped(g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size())));
    return escaped.get();
}

// g_file_set_contents reports failure through a GError; turning it into an exception lets
// buildSite stop at the first file that cannot be written.
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    GErrorHolder error;
    if (!g_file_set_contents(path.c_str(), reinterpret_cast<const char*>(bytes.data()), static_cast<gssize>(bytes.size()),
                             error.out()))
        throw std::filesystem::filesystem_error(error.message(), path, std::make_error_code(std::errc::io_error));
}

// Cairo's PNG reader wants exactly the length it asks for, so a short read is an error and not a
// partial result. With 10 bytes and the offset at 8, a request for 4 fails because 12 is past the
// end. The closure pairs the vector with the offset, which moves on after each read.
cairo_status_t readFromVector(void* closure, unsigned char* data, unsigned int length) {
    auto* state = static_cast<std::pair<const std::vector<std::uint8_t>*, std::size_t>*>(closure);
    if (state->second + length > state->first->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, state->first->data() + state->second, length);
    state->second += length;
    return CAIRO_STATUS_SUCCESS;
}

// Cairo delivers the PNG in pieces, and each one is appended in the order it arrives.
cairo_status_t writeToVector(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// Whether `path` names a regular file inside `folder`, after resolving links.
std::optional<std::filesystem::path> fileInside(const std::filesystem::path& folder, const std::string& relative) {
    // The path is joined one segment at a time, so "." and ".." are refused before the file system
    // is touched. Empty segments are skipped: "css//a.css" gives the same file as "css/a.css". An
    // empty path leaves the folder itself, which the regular-file test below turns down.
    std::filesystem::path candidate = folder;
    std::size_t start = 0;
    while (start <= relative.size()) {
        auto end = relative.find('/', start);
        std::string segment = relative.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (segment == "." || segment == ".." || segment.find('\0') != std::string::npos) return std::nullopt;
        if (!segment.empty()) candidate /= segment;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // Both sides are resolved before they are compared, as a link inside the folder may point
    // elsewhere and the folder may itself be reached through a link. canonical also fails for a
    // path that does not exist, which ends in nullopt too.
    std::error_code error;
    auto root = std::filesystem::canonical(folder, error);
    if (error) return std::nullopt;
    auto resolved = std::filesystem::canonical(candidate, error);
    if (error || !std::filesystem::is_regular_file(resolved, error)) return std::nullopt;
    // The trailing slash makes the comparison stop at a folder boundary: without it, root
    // "/a/static" would also accept "/a/static-old/x".
    auto rootText = root.string() + "/";
    if (resolved.string().compare(0, rootText.size(), rootText) != 0) return std::nullopt;
    return resolved;
}

// Guesses from the file name alone, as no content is passed in. If GLib gives no MIME type, the
// generic binary type is used.
std::string contentType(const std::filesystem::path& file) {
    gboolean uncertain = FALSE;
    GCharPtr type(g_content_type_guess(file.filename().c_str(), nullptr, 0, &uncertain));
    GCharPtr mime(type ? g_content_type_get_mime_type(type.get()) : nullptr);
    return mime ? mime.get() : "application/octet-stream";
}

}  // namespace

// Callers can branch on the kind; the detail becomes what(), with a general sentence in place of
// an empty one.
HomeScreenSiteGeneratorError::HomeScreenSiteGeneratorError(Kind kind, std::string detail)
    : std::runtime_error(detail.empty() ? "The home-screen site could not be built." : detail), kind_(kind) {}

// Sets just the three paths. The port, the screen size and the two background hooks keep the
// defaults from the header until the caller replaces them.
HomeScreenSiteGenerator::Configuration HomeScreenSiteGenerator::liveConfiguration() {
    Configuration configuration;
    configuration.siteFolder = FileManagerLocations::appGroupContainerURL() / "Library" / "home-screen";
    configuration.templateFile = platform::resourcePath("home-screen/homescreen.html");
    configuration.staticFolder = platform::resourcePath("home-screen-static");
    return configuration;
}

// The constructor is private, so make_shared cannot reach it and the object is created with new.
// Going through here ensures the shared ownership that weak_from_this needs.
std::shared_ptr<HomeScreenSiteGenerator> HomeScreenSiteGenerator::create(Configuration configuration) {
    return std::shared_ptr<HomeScreenSiteGenerator>(new HomeScreenSiteGenerator(std::move(configuration)));
}

// The queue runs one build at a time. Builds share one folder, which each of them empties first,
// so two at once would delete each other's files.
HomeScreenSiteGenerator::HomeScreenSiteGenerator(Configuration configuration)
    : configuration_(std::move(configuration)), queue_(1, platform::BundleInfo::bundleIdentifier() + ".HomeScreenSite") {}

// Weak pointers no longer lock at this point, so builds still waiting in the queue return at once.
// Stopping the server afterwards also releases a background hold that is still active.
HomeScreenSiteGenerator::~HomeScreenSiteGenerator() {
    queue_.waitUntilAllOperationsAreFinished();
    stopServer();
}

// The digest gives file names of fixed length and plain characters whatever the script is called,
// so a "/" in a name cannot change the path. The same name leads to the same file names on each
// build.
std::string HomeScreenSiteGenerator::hashOfScriptName(const std::string& name) {
    GCharPtr digest(g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(name.data()), name.size()));
    return digest.get();
}

// A placeholder may occur several times or be absent. The three file name placeholders receive
// bare names without a folder, so the template has to supply the "/home-screen/assets/" part of
// the address.
std::string HomeScreenSiteGenerator::buildPage(const std::string& templateText, int port, const std::string& scriptName,
                                               const std::string& hash, const std::string& base64Icon) {
    std::string page = templateText;
    replaceAll(page, "{{PORT}}", std::to_string(port));
    replaceAll(page, "{{SCRIPT_NAME}}", htmlEscape(scriptName));
    replaceAll(page, "{{ICON_FILENAME}}", hash + kIconSuffix);
    replaceAll(page, "{{PORTRAIT_LAUNCH_SCREEN_FILENAME}}", hash + kPortraitSuffix);
    replaceAll(page, "{{LANDSCAPE_LAUNCH_SCREEN_FILENAME}}", hash + kLandscapeSuffix);
    replaceAll(page, "{{ENCODED_ICON}}", base64Icon);
    return page;
}

// The icon is drawn at its own size and never scaled. On an 800 × 1280 canvas a 196 × 196 icon
// starts at (302, 542). An icon larger than the canvas gets a negative offset and is cropped
// evenly on both sides.
std::optional<std::vector<std::uint8_t>> HomeScreenSiteGenerator::drawLaunchScreen(const std::vector<std::uint8_t>& iconPNG,
                                                                                   int width, int height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    GRef<cairo_surface_t> canvas(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), adopt);
    {
        GRef<cairo_t> cr(cairo_create(canvas.get()), adopt);
        cairo_set_source_rgb(cr.get(), 0, 0, 0);
        cairo_paint(cr.get());
        std::pair<const std::vector<std::uint8_t>*, std::size_t> reader{&iconPNG, 0};
        GRef<cairo_surface_t> icon(cairo_image_surface_create_from_png_stream(readFromVector, &reader), adopt);
        // An icon that cannot be decoded is not an error here: the result is then the plain black
        // canvas.
        if (cairo_surface_status(icon.get()) == CAIRO_STATUS_SUCCESS) {
            double iconWidth = cairo_image_surface_get_width(icon.get()), iconHeight = cairo_image_surface_get_height(icon.get());
            cairo_set_source_surface(cr.get(), icon.get(), (width - iconWidth) * 0.5, (height - iconHeight) * 0.5);
            cairo_paint(cr.get());
        }
    }  // the drawing ends before the canvas is written out
    std::vector<std::uint8_t> png;
    // A canvas that cairo could not create, for example because it is too large, carries its error
    // status along, and it surfaces here as nullopt.
    cairo_status_t status = cairo_surface_write_to_png_stream(canvas.get(), writeToVector, &png);
    if (status != CAIRO_STATUS_SUCCESS) return std::nullopt;
    return png;
}

// Runs on the background queue and reports failure by throwing. A failed build may leave some
// files behind; the next one starts by emptying the folder. The icon comes first because both
// launch images and the page are made from it.
HomeScreenSiteGenerator::Site HomeScreenSiteGenerator::buildSite(const std::string& scriptName,
                                                                 const Color::Components& iconColor,
                                                                 const std::string& glyphUnicode) const {
    const auto& folder = configuration_.siteFolder;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    auto icon = IconRenderer().renderPNG(iconColor, glyphUnicode, {196, 196}, 30, 0.65);
    if (!icon) throw Error(Error::Kind::cannotCreateIconData);
    std::string hash = hashOfScriptName(scriptName);
    auto iconFile = folder / (hash + kIconSuffix);
    writeFile(iconFile, *icon);

    // This callback runs on the background queue, so whatever is set as screenSize must be
    // callable away from the main loop.
    auto [screenWidth, screenHeight] = configuration_.screenSize();
    // Sorting the two sides makes the result independent of how the screen is turned: 1280 × 800
    // and 800 × 1280 both give a portrait image of 800 × 1280 and a landscape one of 1280 × 800.
    int shorter = static_cast<int>(std::lround(std::min(screenWidth, screenHeight)));
    int longer = static_cast<int>(std::lround(std::max(screenWidth, screenHeight)));
    auto portrait = drawLaunchScreen(*icon, shorter, longer);
    auto landscape = drawLaunchScreen(*icon, longer, shorter);
    if (!portrait || !landscape) throw Error(Error::Kind::cannotCreateIconData);
    auto portraitFile = folder / (hash + kPortraitSuffix);
    auto landscapeFile = folder / (hash + kLandscapeSuffix);
    writeFile(portraitFile, *portrait);
    writeFile(landscapeFile, *landscape);

    GCharPtr encodedIcon(g_base64_encode(icon->data(), icon->size()));

    std::ifstream in(configuration_.templateFile, std::ios::binary);
    if (!in) throw Error(Error::Kind::missingResource, "The home-screen page template is missing: " + configuration_.templateFile.string());
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string page = buildPage(buffer.str(), configuration_.port, scriptName, hash, encodedIcon.get());
    // The template and the script name come in as raw bytes, so the finished page is checked as a
    // whole before it is encoded as HTML text.
    if (!g_utf8_validate(page.data(), static_cast<gssize>(page.size()), nullptr)) throw Error(Error::Kind::cannotCreateHTMLData);
    GCharPtr pageBase64(g_base64_encode(reinterpret_cast<const guchar*>(page.data()), page.size()));
    Site site;
    // The icon is base64 inside the page, and the page is then base64 inside the URL, so the entry
    // page needs no file of its own.
    site.dataURL = std::string("data:text/html;base64,") + pageBase64.get();
    // These keys hold only hexadecimal digits, letters, slashes, dots, hyphens and underscores.
    // They need no percent-encoding, which is why the handler can compare them with the undecoded
    // request path.
    site.assets = {{kAssetPrefix + hash + kIconSuffix, iconFile},
                   {kAssetPrefix + hash + kPortraitSuffix, portraitFile},
                   {kAssetPrefix + hash + kLandscapeSuffix, landscapeFile}};
    return site;
}

void HomeScreenSiteGenerator::generate(const std::string& scriptName, const Color::Components& iconColor,
                                       const std::string& glyphUnicode,
                                       std::function<void(platform::Result<std::string>)> completion) {
    // The queued work holds a weak pointer, so a pending build does not keep the generator alive.
    std::weak_ptr<HomeScreenSiteGenerator> weak = weak_from_this();
    queue_.addOperation([weak, scriptName, iconColor, glyphUnicode, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) return;
        std::optional<Site> site;
        std::exception_ptr failure;
        // An exception must not leave the queued operation. It is kept as an exception_ptr and
        // handed to the completion on the main loop.
        try {
            site = self->buildSite(scriptName, iconColor, glyphUnicode);
        } catch (...) {
            failure = std::current_exception();
        }
        self.reset();
        platform::MainQueue::async([weak, site = std::move(site), failure, completion]() mutable {
            if (failure) {
                completion(platform::Result<std::string>::failure(failure));
                return;
            }
            // A failure is delivered without the generator, but serving needs it, so it is locked
            // again here. The Site is moved in, which is why the lambda is mutable.
            auto self = weak.lock();
            if (!self) return;
            self->startServer(std::move(*site), std::move(completion));
        });
    });
}

// Runs on the main loop and calls the completion before it returns. Stopping first frees the port
// from an earlier site and balances its background hold before a new one is taken.
void HomeScreenSiteGenerator::startServer(Site site, std::function<void(platform::Result<std::string>)> completion) {
    stopServer();
    configuration_.beginBackgroundTask();
    // Set before listening is tried, so that stopServer on the failure path below also releases
    // the hold.
    holding_ = true;
    servedSite_ = std::make_shared<Site>(std::move(site));
    server_ = GRef<SoupServer>(soup_server_new("server-header", "Velmora", nullptr), adopt);
    // The handler gets its own share of the Site and a copy of the static folder path, so it does
    // not depend on the generator. The server owns the context and deletes it through the destroy
    // callback passed below.
    auto* context = new std::pair<std::shared_ptr<Site>, std::filesystem::path>(servedSite_, configuration_.staticFolder);
    soup_server_add_handler(
        server_.get(), nullptr,
        [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
            auto* context = static_cast<std::pair<std::shared_ptr<Site>, std::filesystem::path>*>(data);
            const Site& site = *context->first;
            std::string method = soup_server_message_get_method(message);
            if (method != "GET" && method != "HEAD") {
                soup_server_message_set_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
                return;
            }
            // The path as the client sent it, escapes and all: compare it exactly, and
            // decode it only to look inside the static folder.
            GUri* uri = soup_server_message_get_uri(message);
            std::string raw = g_uri_get_path(uri);
            if (raw == kEntryPath) {
                soup_server_message_set_redirect(message, SOUP_STATUS_TEMPORARY_REDIRECT, site.dataURL.c_str());
                return;
            }
            std::optional<std::filesystem::path> file;
            for (const auto& [assetPath, assetFile] : site.assets)
                if (raw == assetPath) file = assetFile;
            std::string staticPrefix = kStaticPrefix;
            // A path shorter than the prefix simply does not match. For
            // "/home-screen/statics/a%20b.css" the prefix is cut off and "a b.css" is looked up in
            // the static folder. Decoding comes before fileInside, so its segment checks see the
            // real characters. A path that cannot be decoded leaves file empty and ends as 404.
            if (!file && raw.compare(0, staticPrefix.size(), staticPrefix) == 0) {
                if (auto decoded = percentDecode(raw.substr(staticPrefix.size()))) file = fileInside(context->second, *decoded);
            }
            if (!file) {
                soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
                return;
            }
            char* contents = nullptr;
            gsize length = 0;
            // Files are read anew for each request, so one that has been removed since the site
            // was built is answered with 404.
            if (!g_file_get_contents(file->c_str(), &contents, &length, nullptr)) {
                soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
                return;
            }
            soup_message_headers_replace(soup_server_message_get_response_headers(message), "Cache-Control", "max-age=0");
            // SOUP_MEMORY_TAKE hands the buffer to the message, which frees it; it must not be
            // freed here as well.
            soup_server_message_set_response(message, contentType(*file).c_str(), SOUP_MEMORY_TAKE, contents, length);
            soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
        },
        context, [](gpointer data) { delete static_cast<std::pair<std::shared_ptr<Site>, std::filesystem::path>*>(data); });
    GErrorHolder error;
    // Loopback only: the site is for this machine's browser.
    if (!soup_server_listen_local(server_.get(), static_cast<guint>(configuration_.port), SOUP_SERVER_LISTEN_IPV4_ONLY, error.out())) {
        std::string message = error.message();
        stopServer();
        completion(platform::Result<std::string>::failure(Error(Error::Kind::failedStartingServer, message)));
        return;
    }
    completion(platform::Result<std::string>::success("http://localhost:" + std::to_string(configuration_.port) + kEntryPath));
}

// May be called repeatedly. The server and the hold are tested separately, so each is released
// once, whichever of them is set.
void HomeScreenSiteGenerator::stopServer() {
    if (server_) {
        soup_server_disconnect(server_.get());
        server_.reset();
        servedSite_.reset();
    }
    if (holding_) {
        // Cleared before the callback, so a callback that calls stopServer again does not release
        // the hold twice.
        holding_ = false;
        configuration_.endBackgroundTask();
    }
}

}  // namespace velmora
