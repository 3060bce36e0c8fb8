#pragma once
// A libsoup server on 127.0.0.1 for the Request tests, serving a few fixed paths and
// recording every request it receives. It runs on the test's own main loop.
//
//   /text        "hello" (text/plain; charset=utf-8)
//   /json        an object with its keys out of alphabetical order and a long number
//   /html        an HTML page; /empty an empty 200 answer
//   /latin1      "café" in Latin-1, labelled as UTF-8
//   /gzip        "squeeze " 30,000 times and "end", gzip-encoded
//   /png         a 40 × 20 PNG
//   /missing     404 with the body "not here"
//   /echo        "ok", after recording the request
//   /redirect    302 to /text (body "moved"); /loop 302 to itself
//   /see-other   303 to /echo
//   /temporary, /permanent   307 and 308 to /echo
//   /elsewhere, /elsewhere-temporary   302 and 307 to /echo on this server, named
//                "localhost" instead of 127.0.0.1
//   /cookie      sets a session cookie and a persistent HttpOnly one, both for /cookie
//   /slow        "slow" after 400 ms

#include "platform/GRef.h"

#include <libsoup/soup.h>

#include <map>
#include <string>
#include <vector>

namespace velmora::test {

class HttpTestServer {
public:
    struct Received {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers;  // lower-case names
        int headerCount(const std::string& lowerName) const;
        std::string body;
        std::vector<std::pair<std::string, std::string>> rawHeaders;
    };

    // With a certificate the server speaks HTTPS only.
    explicit HttpTestServer(GTlsCertificate* certificate = nullptr);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    std::string url(const std::string& path) const { return base_ + path; }
    // The requests received for `path`, in order.
    std::vector<Received> receivedFor(const std::string& path) const;

    static std::vector<uint8_t> pngBytes(int width, int height);

private:
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self);
    GRef<SoupServer> server_;
    std::string base_;
    std::vector<Received> received_;
    std::vector<guint> sources_;
};

// Answers every connection with the bytes given, whatever it asks, and closes it a
// moment later: answers no HTTP server library would send, such as a body cut short.
class CannedAnswerServer {
public:
    explicit CannedAnswerServer(std::string answer);
    ~CannedAnswerServer();
    std::string url() const { return url_; }

private:
    GRef<GSocketService> service_;
    std::string url_;
    std::string answer_;
};

}  // namespace velmora::test
