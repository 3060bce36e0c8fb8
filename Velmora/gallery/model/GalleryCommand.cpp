/*
 * Answers the two gallery commands from a terminal, with no window. isGalleryCommand has to accept
 * the arguments before runGalleryCommand sees them, because the latter reads the first argument
 * without checking that there is one. The run parses the options, starts one request on a
 * GalleryClient and turns the main loop until the callback has printed its JSON line and set the
 * exit status. Failures of both commands go through asFailure into printError, so they share one
 * line format.
 */
#include "Velmora/gallery/model/GalleryCommand.h"

#include "Velmora/gallery/model/GalleryClient.h"
#include "Velmora/gallery/model/GalleryLayout.h"
#include "Velmora/gallery/model/GallerySectionViewModels.h"
#include "platform/MainQueue.h"

#include <glib.h>

#include <iostream>

namespace velmora {

namespace {

constexpr const char* kUsage =
    "usage: velmora gallery-index [--base-url URL] [--ignore-local-cache]\n"
    "       velmora gallery-download [--base-url URL] URL\n";

// Goes to standard error so that standard output carries nothing but the JSON line a caller
// parses.
int usage() {
    std::cerr << kUsage;
    return 2;
}

// Prints the error line and returns the exit status for it, so a callback can store the result
// directly. An error that is not a GalleryClientError is reported as a networkingError with a
// general description, which keeps both keys present either way.
int printError(const platform::Result<std::string>& failure) {
    nlohmann::json line;
    auto error = failure.errorAs<GalleryClientError>();
    line["error"] = error ? error->kindName() : "networkingError";
    line["description"] = error ? error->description() : "The request failed.";
    // With the replace handler, bytes that are not valid UTF-8 come out as replacement characters;
    // the default handler would throw here instead. An indent of -1 keeps the output on one line.
    std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
    return 1;
}

// Carries the error of a result of one type over to the single type printError takes. Call it only
// on a failed result, since it reads the error unconditionally.
template <typename T>
platform::Result<std::string> asFailure(const platform::Result<T>& result) {
    return platform::Result<std::string>::failure(result.error());
}

// Runs the main loop until `done` (the client's time-out ends every request).
void waitFor(const bool& done) {
    while (!done) platform::MainQueue::runUntil([&] { return done; }, 1000);
}

}  // namespace

bool isGalleryCommand(const std::vector<std::string>& arguments) {
    return !arguments.empty() && (arguments[0] == "gallery-index" || arguments[0] == "gallery-download");
}

std::string galleryIndexURL(const std::string& baseURL) {
    // A name ending in .json is taken as the index itself; the test is case-sensitive and looks at
    // the very end, so a query after .json makes it count as a folder.
    if (baseURL.ends_with(".json")) return baseURL;
    // The slash matters to relative resolution, which replaces whatever follows the last one:
    // against the path /g the index would land at /v1/index.json, against /g/ it lands at
    // /g/v1/index.json.
    std::string folder = baseURL.ends_with("/") ? baseURL : baseURL + "/";
    GRef<GUri> base = adoptGRef(g_uri_parse(folder.c_str(), G_URI_FLAGS_ENCODED, nullptr));
    // When nothing can be resolved the caller gets its own text back, so the problem surfaces in
    // the request rather than here.
    return resolveGalleryURL(base.get(), "v1/index.json").value_or(baseURL);
}

int runGalleryCommand(const std::vector<std::string>& arguments) {
    const bool index = arguments[0] == "gallery-index";
    std::string baseURL;
    bool ignoreLocalCache = false;
    std::optional<std::string> downloadURL;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // The option needs a value after it; as the last argument it matches none of the branches
        // and ends in the usage text. Given twice, the later value wins.
        if (arguments[i] == "--base-url" && i + 1 < arguments.size()) baseURL = galleryIndexURL(arguments[++i]);
        else if (index && arguments[i] == "--ignore-local-cache") ignoreLocalCache = true;
        else if (!index && !downloadURL && !arguments[i].starts_with("--")) downloadURL = arguments[i];
        else return usage();
    }
    if (!index && !downloadURL) return usage();

    // waitFor runs the loop on this thread, so it is marked before the client is made.
    platform::MainQueue::markMainThread();
    GalleryClient client(baseURL);
    // The callbacks below hold done and status by reference, so this function must not return
    // before one has run; waitFor sees to that. Both are plain variables, which means the callback
    // has to run on this thread.
    bool done = false;
    int status = 0;
    if (index) {
        client.fetchIndex(ignoreLocalCache, [&](platform::Result<GalleryIndex> result) {
            // Set before anything else so that the early return on failure also ends the wait.
            done = true;
            if (!result.isSuccess()) {
                status = printError(asFailure(result));
                return;
            }
            GallerySectionViewModelMapper mapper(result.value().sections);
            auto sections = mapper.makeSectionViewModels();
            // The layouts come from the index through the same walk the tab uses.
            std::vector<GallerySectionLayoutKind> kinds;
            // Leaves out sections with nothing to show, and adds at most one kind per section. For
            // an index of a featured section with only unknown items followed by a single-row list
            // of two scripts, kinds holds just the one entry for the list.
            for (const auto& section : result.value().sections) {
                if (const auto* list = std::get_if<GalleryScriptListSectionData>(&section.value)) {
                    if (!list->items.empty()) kinds.push_back({GallerySectionLayoutKind::Kind::scriptList, list->layout});
                } else if (const auto* links = std::get_if<GalleryLinksSectionData>(&section.value)) {
                    if (!links->items.empty()) kinds.push_back({GallerySectionLayoutKind::Kind::links});
                } else if (const auto* featured = std::get_if<GalleryFeaturedSectionData>(&section.value)) {
                    // One item that can be shown is enough; without the break a section would add
                    // a kind per item and shift the entries of the sections after it.
                    for (const auto& item : featured->items)
                        if (item.featuredScript() || item.shownImage()) {
                            kinds.push_back({GallerySectionLayoutKind::Kind::featured});
                            break;
                        }
                }
            }
            nlohmann::json shown = nlohmann::json::array();
            // Pairs sections[s] with kinds[s] by position alone. The walk above must therefore
            // skip the same sections as the mapper and keep their order; change one only together
            // with the other.
            for (std::size_t s = 0; s < sections.size(); ++s) {
                nlohmann::json items = nlohmann::json::array();
                for (const auto& item : sections[s].items) {
                    nlohmann::json entry{{"kind", galleryItemKindName(item.kind)}};
                    // A missing title is written as null, so the key is there for every item.
                    entry["title"] = item.title() ? nlohmann::json(*item.title()) : nlohmann::json(nullptr);
                    items.push_back(std::move(entry));
                }
                nlohmann::json section{{"title", sections[s].title ? nlohmann::json(*sections[s].title) : nlohmann::json(nullptr)},
                                       {"layout", kinds[s].name()},
                                       {"items", std::move(items)}};
                shown.push_back(std::move(section));
            }
            std::cout << nlohmann::json{{"shown", std::move(shown)}}.dump(-1, ' ', false,
                                                                          nlohmann::json::error_handler_t::replace)
                      << std::endl;
        });
    } else {
        client.downloadScript(*downloadURL, [&](platform::Result<VelmoraFile> result) {
            done = true;
            if (!result.isSuccess()) {
                status = printError(asFailure(result));
                return;
            }
            const auto& file = result.value();
            nlohmann::json line{{"name", file.name},
                                {"scriptLength", g_utf8_strlen(file.script.c_str(), static_cast<gssize>(file.script.size()))}};
            std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
        });
    }
    waitFor(done);
    return status;
}

}  // namespace velmora
