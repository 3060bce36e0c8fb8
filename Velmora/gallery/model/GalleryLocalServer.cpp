/*
 * Answers HTTP requests from inside the process with files below one folder. The constructor fixes
 * the folder's canonical path, listens on loopback and builds the index URL from the port it got;
 * handle then checks every request against that path and sends either the whole file or an error
 * status. bundledIndexURL ties this together by finding the folder, starting one server and
 * remembering the outcome.
 */
#include "Velmora/gallery/model/GalleryLocalServer.h"

#include "Velmora/gallery/model/GalleryClient.h"
#include "platform/BundleInfo.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace velmora {

namespace {

const char* contentType(const std::filesystem::path& file) {
    const auto extension = file.extension().string();
    if (extension == ".json") return "application/json";
    if (extension == ".png") return "image/png";
    if (extension == ".xml") return "application/xml";
    return "application/octet-stream";
}

}  // namespace

GalleryLocalServer::GalleryLocalServer(std::filesystem::path folder) {
    std::error_code error;
    // canonical needs an existing folder and resolves links in its path. handle compares resolved
    // file paths with this one, so a folder left unresolved behind a link would match nothing.
    folder_ = std::filesystem::canonical(folder, error);
    if (error) throw std::runtime_error("The gallery folder " + folder.string() + " cannot be read.");
    server_ = adoptGRef(soup_server_new("server-header", nullptr, nullptr));
    // A null path makes handle the handler for every path. It receives a bare pointer to this
    // object, so the object must live as long as requests can arrive.
    soup_server_add_handler(server_.get(), nullptr, handle, this, nullptr);
    GErrorHolder listening;
    // Port 0 lets the system pick a free port; the real number exists only once listening has
    // begun, so it is read back from the server's URIs.
    GRef<GSocketAddress> loopback = adoptGRef(g_inet_socket_address_new_from_string("127.0.0.1", 0));
    if (!soup_server_listen(server_.get(), loopback.get(), static_cast<SoupServerListenOptions>(0), listening.out()))
        throw std::runtime_error(std::string("The gallery cannot be served: ") + listening.message());
    GSList* uris = soup_server_get_uris(server_.get());
    const int port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    indexURL_ = "http://127.0.0.1:" + std::to_string(port) + "/v1/index.json";
}

GalleryLocalServer::~GalleryLocalServer() { soup_server_disconnect(server_.get()); }

void GalleryLocalServer::handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    auto* self = static_cast<GalleryLocalServer*>(data);
    auto answer = [&](int status, const char* type, const std::string& body) {
        soup_message_headers_replace(soup_server_message_get_response_headers(message), "Cache-Control", "no-store");
        soup_server_message_set_status(message, status, nullptr);
        soup_server_message_set_response(message, type, SOUP_MEMORY_COPY, body.data(), body.size());
    };
    const std::string method = soup_server_message_get_method(message);
    if (method != "GET" && method != "HEAD") return answer(405, "text/plain", "Only GET and HEAD.");
    // The path arrives decoded; whatever would leave the folder, by ".." or by a link
    // inside it pointing out, is not there.
    const std::string name = path ? path : "";
    std::error_code error;
    // relative_path drops the leading slash, since joining "/v1/index.json" as it stands would
    // replace the folder instead of extending it.
    auto file = std::filesystem::weakly_canonical(self->folder_ / std::filesystem::path(name).relative_path(), error);
    // Compared by path component, not as text: with the folder "/a/gallery", the file
    // "/a/gallery-old/x" is outside.
    const auto inside = std::mismatch(self->folder_.begin(), self->folder_.end(), file.begin(), file.end()).first == self->folder_.end();
    // error must be tested first, because is_regular_file overwrites it.
    if (error || !inside || !std::filesystem::is_regular_file(file, error) ||
        std::filesystem::file_size(file, error) > galleryMaxBodyBytes)
        return answer(404, "text/plain", "Not in the gallery.");
    std::ifstream in(file, std::ios::binary);
    std::stringstream body;
    body << in.rdbuf();
    if (!in && !in.eof()) return answer(404, "text/plain", "Not in the gallery.");
    answer(200, contentType(file), body.str());
}

std::optional<std::filesystem::path> GalleryLocalServer::bundledFolder() {
    // Installed among the resources; a build tree's programs find the source tree's
    // gallery beside them.
    const std::filesystem::path resources = platform::resourcesDirectory();
    for (const auto& folder : {resources / "gallery", resources.parent_path() / "velmora-gallery"}) {
        std::error_code error;
        if (std::filesystem::is_regular_file(folder / "v1" / "index.json", error)) return folder;
    }
    return std::nullopt;
}

std::optional<std::string> GalleryLocalServer::bundledIndexURL() {
    // Started once, on the thread that asks first (the main thread), and kept for the
    // life of the process.
    static const std::optional<std::string> url = []() -> std::optional<std::string> {
        auto folder = bundledFolder();
        if (!folder) return std::nullopt;
        try {
            // If this throws, the empty result is what the outer static keeps, so later calls do
            // not try again.
            static auto* server = new GalleryLocalServer(*folder);
            return server->indexURL();
        } catch (const std::exception& error) {
            std::cerr << error.what() << std::endl;
            return std::nullopt;
        }
    }();
    return url;
}

}  // namespace velmora
