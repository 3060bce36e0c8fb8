#pragma once
// The gallery that comes with the app: its folder (installed among the resources, or
// the source tree's gallery beside a build tree's programs) served on 127.0.0.1 by the
// process itself, so the gallery client reads it over HTTP like any other gallery.
// Only files under the folder are served, read-only, to GET and HEAD; answers say
// "Cache-Control: no-store", as the port, and so every URL, is new at every start.

#include "platform/GRef.h"

#include <libsoup/soup.h>

#include <filesystem>
#include <optional>
#include <string>

namespace velmora {

class GalleryLocalServer {
public:
    // Serves `folder` (which holds v1/index.json) on a free port of 127.0.0.1 on the
    // main loop; throws std::runtime_error when it cannot listen.
    explicit GalleryLocalServer(std::filesystem::path folder);
    ~GalleryLocalServer();
    GalleryLocalServer(const GalleryLocalServer&) = delete;
    GalleryLocalServer& operator=(const GalleryLocalServer&) = delete;

    // "http://127.0.0.1:PORT/v1/index.json".
    const std::string& indexURL() const { return indexURL_; }

    // The folder of the gallery that comes with the app, if it is there.
    static std::optional<std::filesystem::path> bundledFolder();
    // The index URL of the bundled gallery, served by this process from its first call
    // on; none when the app has no gallery of its own or it cannot be served.
    static std::optional<std::string> bundledIndexURL();

private:
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self);
    std::filesystem::path folder_;
    GRef<SoupServer> server_;
    std::string indexURL_;
};

}  // namespace velmora
