/*
 * Runs an HTTP server inside the test's own process and main loop, so a request is answered only
 * while that loop runs. The constructor binds a port and records the base address that URLs are
 * built from; after that every request goes through one handler, which first records its count and
 * headers and then picks the answer. Built-in paths win over replaced bodies, and those win over
 * files in the folder. Requests left open on purpose are kept in the object, and the destructor
 * ends them before it disconnects.
 */
#include "Velmora/gallery/GalleryTestServer.h"

#include "Velmora/gallery/model/GalleryClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velmora::test {

std::filesystem::path GalleryTestServer::repositoryGallery() {
    // The environment variable wins whenever it is set; otherwise the path is relative to the test
    // resources folder fixed at build time.
    const char* source = std::getenv("VELMORA_GALLERY_SOURCE");
    return source ? source : VELMORA_TEST_RESOURCES_DIR "/../gallery";
}

GalleryTestServer::GalleryTestServer(std::filesystem::path folder, const char* address) : folder_(std::move(folder)) {
    server_ = adoptGRef(soup_server_new(nullptr, nullptr));
    // A null path registers the handler for all paths.
    soup_server_add_handler(server_.get(), nullptr, handle, this, nullptr);
    GErrorHolder error;
    // Port 0 lets the system choose a free port, so several servers can run at once; the real port
    // is read back from the server's URIs below.
    GRef<GSocketAddress> where = adoptGRef(g_inet_socket_address_new_from_string(address, 0));
    EXPECT_TRUE(soup_server_listen(server_.get(), where.get(), static_cast<SoupServerListenOptions>(0), error.out())) << error.message();
    GSList* uris = soup_server_get_uris(server_.get());
    GCharPtr text(g_uri_to_string_partial(static_cast<GUri*>(uris->data), G_URI_HIDE_PASSWORD));
    base_ = text.get();
    // Request paths start with a slash, so a base ending in ":4321/" plus "/v1/index.json" would
    // otherwise contain two.
    if (base_.ends_with("/")) base_.pop_back();
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

GalleryTestServer::~GalleryTestServer() {
    // The timers hold raw message pointers, so they stop before the server lets go of its
    // messages. With the map emptied, a late "finished" finds no entry and removes no timer twice.
    for (auto& [message, timer] : trickles_) g_source_remove(timer);
    trickles_.clear();
    for (auto& message : stalled_) soup_server_message_unpause(message.get());
    soup_server_disconnect(server_.get());
}

int GalleryTestServer::requestCount(const std::string& path) const {
    auto found = counts_.find(path);
    return found == counts_.end() ? 0 : found->second;
}

std::map<std::string, std::string> GalleryTestServer::lastHeaders(const std::string& path) const {
    auto found = headers_.find(path);
    return found == headers_.end() ? std::map<std::string, std::string>{} : found->second;
}

void GalleryTestServer::handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable* query, gpointer data) {
    auto* self = static_cast<GalleryTestServer*>(data);
    std::string name(path);
    // Counted before an answer is chosen, so stalled and 404 requests count too. The query is not
    // part of the key: "/redirect?to=x" counts as "/redirect".
    ++self->counts_[name];
    auto& headers = self->headers_[name];
    // Without this, a header sent only by an earlier request would still appear in the latest one.
    headers.clear();
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
    const char *key, *value;
    while (soup_message_headers_iter_next(&iter, &key, &value)) {
        std::string lower(key);
        for (auto& c : lower) c = g_ascii_tolower(c);
        headers[lower] = value;
    }
    auto answer = [&](int status, const std::string& type, const std::string& body) {
        auto* response = soup_server_message_get_response_headers(message);
        soup_message_headers_replace(response, "Cache-Control", "max-age=600");
        soup_server_message_set_status(message, status, nullptr);
        // Copied because the body is often a temporary that is gone once the handler returns.
        soup_server_message_set_response(message, type.c_str(), SOUP_MEMORY_COPY, body.data(), body.size());
    };
    if (name == "/stall") {
        soup_server_message_pause(message);
        self->stalled_.emplace_back(message);
        return;
    }
    if (name == "/redirect") {
        const char* to = query ? static_cast<const char*>(g_hash_table_lookup(query, "to")) : nullptr;
        soup_server_message_set_redirect(message, SOUP_STATUS_FOUND, to ? to : "/");
        return;
    }
    if (name == "/trickle") {
        soup_server_message_set_status(message, 200, nullptr);
        soup_message_headers_set_encoding(soup_server_message_get_response_headers(message), SOUP_ENCODING_CHUNKED);
        // Each tick appends one byte and unpauses the message, since a chunked answer waits when
        // it has run out of body.
        self->trickles_[message] = g_timeout_add(50, [](gpointer m) -> gboolean {
            auto* trickling = static_cast<SoupServerMessage*>(m);
            soup_message_body_append(soup_server_message_get_response_body(trickling), SOUP_MEMORY_STATIC, " ", 1);
            soup_server_message_unpause(trickling);
            return G_SOURCE_CONTINUE;
        }, message);
        struct Ended {
            static void finished(SoupServerMessage* ended, gpointer server) {
                auto& trickles = static_cast<GalleryTestServer*>(server)->trickles_;
                // Once the client gives up, the timer must go, or its next tick would use an ended
                // message.
                if (auto found = trickles.find(ended); found != trickles.end()) {
                    g_source_remove(found->second);
                    trickles.erase(found);
                }
            }
        };
        g_signal_connect(message, "finished", G_CALLBACK(Ended::finished), self);
        return;
    }
    if (name == "/html-404") return answer(404, "text/html", "<!doctype html><title>Not Found</title><h1>Not Found</h1>");
    if (name == "/empty") return answer(200, "application/json", "");
    if (name == "/huge") return answer(200, "application/json", std::string(galleryMaxBodyBytes + 1, ' '));
    if (auto replaced = self->replaced_.find(name); replaced != self->replaced_.end())
        return answer(200, "application/json", replaced->second);
    // The leading slash is dropped because appending an absolute path with / discards the folder:
    // "/gallery" / "/v1/a.json" is just "/v1/a.json".
    auto file = self->folder_ / name.substr(1);
    std::ifstream in(file, std::ios::binary);
    // A directory can open as a stream without an error, so it is tested for separately. Any name
    // containing ".." gets a 404, even "a..b.png".
    if (name.find("..") != std::string::npos || !in || std::filesystem::is_directory(file))
        return answer(404, "text/plain", "not here");
    std::stringstream body;
    body << in.rdbuf();
    std::string type = name.ends_with(".png") ? "image/png" : name.ends_with(".json") ? "application/json" : "application/octet-stream";
    answer(200, type, body.str());
}

}  // namespace velmora::test
