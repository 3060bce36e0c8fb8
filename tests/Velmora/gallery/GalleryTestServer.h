#pragma once
// A libsoup server on 127.0.0.1 serving a gallery folder (the repository's gallery/
// unless another is given) on the test's main loop, counting the requests of each path.
// Beside the folder's files it answers:
//
//   /stall        never answers (the request waits until the client gives up)
//   /html-404     404 with an HTML page
//   /empty        200 with an empty body
//   /huge         200 with a body one byte over the client's cap
//   /replace/PATH what `replace(PATH, body)` set, with Cache-Control: max-age=600
//   /redirect?to=URL  302 to URL
//   /trickle      200 with a body of one space every 50 ms, without end
//
// Every file answer says Cache-Control: max-age=600, so a cache may keep it.

#include "platform/GRef.h"

#include <libsoup/soup.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velmora::test {

class GalleryTestServer {
public:
    // `address` is the loopback address to listen on: 127.0.0.2 is another host to a
    // client of 127.0.0.1.
    explicit GalleryTestServer(std::filesystem::path folder = repositoryGallery(), const char* address = "127.0.0.1");
    ~GalleryTestServer();

    static std::filesystem::path repositoryGallery();

    std::string url(const std::string& path) const { return base_ + path; }
    std::string indexURL() const { return url("/v1/index.json"); }
    int requestCount(const std::string& path) const;
    // The request headers of the last request of `path` (lower-case names).
    std::map<std::string, std::string> lastHeaders(const std::string& path) const;
    void replace(const std::string& path, std::string body) { replaced_[path] = std::move(body); }

private:
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self);
    GRef<SoupServer> server_;
    std::filesystem::path folder_;
    std::string base_;
    std::map<std::string, int> counts_;
    std::map<std::string, std::map<std::string, std::string>> headers_;
    std::map<std::string, std::string> replaced_;
    std::vector<GRef<SoupServerMessage>> stalled_;
    // The trickling answers' timers, by message, ended when the message ends.
    std::map<SoupServerMessage*, guint> trickles_;
};

}  // namespace velmora::test
