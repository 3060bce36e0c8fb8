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
//   /many-cookies  sets 300 lasting cookies, c0 to c299, for /many-cookies
//   /slow        "slow" after 400 ms

#include "platform/GRef.h"

#include <libsoup/soup.h>

#include <filesystem>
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

// A server in a process of its own on 127.0.0.1, so it serves as fast as a real one
// while the test's main loop reads: started from `arguments`, which print
// "ACCEPT 127.0.0.1:PORT" once it listens, and stopped, and waited for, when destroyed.
class ServerProcess {
public:
    explicit ServerProcess(const std::vector<std::string>& arguments);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    int port() const { return port_; }

private:
    void stop();
    GRef<GSubprocess> process_;
    std::filesystem::path folder_;
    int port_ = 0;
};

// `openssl s_server -www`: a TLS 1.3 server that issues session tickets, as most servers
// do (libsoup's server issues none), and answers every request with a page that says
// whether the TLS session was resumed ("Reused") or new. It serves the certificate and
// key of one PEM file.
class TicketIssuingServer {
public:
    explicit TicketIssuingServer(const std::string& certificateAndKey);
    std::string url() const { return "https://127.0.0.1:" + std::to_string(process_.port()) + "/"; }

private:
    ServerProcess process_;
};

// fixtures/streaming_server.py: answers every request with a body that never ends
// ("endless", "x" over and over) or a gzip body of about a kilobyte per mebibyte it
// decodes to ("gzip-bomb"); either stops after 1.5 GiB, so a load that does not stop
// still ends.
class StreamingServer {
public:
    explicit StreamingServer(const std::string& kind);
    std::string url() const { return "http://127.0.0.1:" + std::to_string(process_.port()) + "/stream"; }

private:
    ServerProcess process_;
};

}  // namespace velmora::test
