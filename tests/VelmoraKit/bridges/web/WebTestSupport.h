#pragma once
// What the web tests share: a display for WebKit, a run context that records what
// bridges ask it to show, and a page server on 127.0.0.1.

#include "VelmoraKit/runtime/RuntimeTestSupport.h"
#include "VelmoraKit/bridges/pim/EventStore.h"
#include "VelmoraKit/bridges/web/VelmoraWebViewConfiguration.h"
#include "support/Display.h"

#include <gtest/gtest.h>

#include <libsoup/soup.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace velmora::test {

// Starts the virtual display with WebKit set up for a container without a GPU or a
// user namespace (test processes only; the product leaves WebKit's defaults alone).
inline bool ensureWebDisplay() {
    g_setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", TRUE);
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
    return ensureDisplay() && VelmoraWebViewConfiguration::prepareProcess();
}

// The web processes whose parent is this test process, each with the CPU time it
// has used so far, in clock ticks (from /proc).
inline std::map<int, long long> webProcessTicks() {
    std::map<int, long long> ticks;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        std::ifstream in(it->path() / "stat");
        std::string stat;
        if (!std::getline(in, stat)) continue;
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        if (stat.substr(open + 1, close - open - 1) != "WebKitWebProces") continue;
        std::istringstream fields(stat.substr(close + 2));
        std::vector<std::string> values;
        for (std::string field; fields >> field;) values.push_back(field);
        // state, ppid, …: utime and stime are the 12th and 13th fields after the name.
        if (values.size() < 13 || std::stoi(values[1]) != getpid()) continue;
        ticks[std::stoi(stat.substr(0, open))] = std::stoll(values[11]) + std::stoll(values[12]);
    }
    return ticks;
}

// Those of them that kept a core busy for at least half of the next half second, as a
// page stuck in script does (sampled while the main loop runs).
inline std::set<int> busyWebProcesses() {
    const auto before = webProcessTicks();
    runMainLoopUntil([] { return false; }, 500);
    const long long quarterSecond = sysconf(_SC_CLK_TCK) / 4;
    std::set<int> busy;
    for (const auto& [pid, ticks] : webProcessTicks())
        if (auto it = before.find(pid); it != before.end() && ticks - it->second >= quarterSecond) busy.insert(pid);
    return busy;
}

// Gets the display and WebKit ready before the first test runs any script.
class WebEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(ensureWebDisplay()) << "no virtual display for web views"; }
};

class WebHooks : public RunContextBase {
public:
    struct Shown {
        std::string kind;  // "website", "webView", "html", "file", "url", "quickLook", "text", "image", "json", "share", "event"
        std::string text;  // the URL, HTML, path, text or event title
        bool prefersInApp = false;
        bool fullscreen = false;
        std::optional<Size> preferredSize;
        WebKitWebView* webView = nullptr;
        JSONPreviewEntity json;
        NativeArray items;
        Dismissed didDismiss;
        std::function<void(std::optional<std::string>, bool)> shareCompletion;
    };
    std::vector<Shown> shown;
    std::vector<std::string> logs;  // "log:…", "warn:…", "error:…"
    std::shared_ptr<URLOpener> opener;

    ExternalExecutorSource source() const override { return ExternalExecutorSource::hostApp; }
    std::shared_ptr<URLOpener> urlOpener() const override { return opener; }
    void presentWebsite(const std::string& url, bool prefersInApp, bool fullscreen, Dismissed d) override {
        shown.push_back({"website", url, prefersInApp, fullscreen, {}, nullptr, {}, {}, std::move(d), {}});
    }
    void presentWebView(WebKitWebView* webView, bool fullscreen, Dismissed d) override {
        shown.push_back({"webView", "", false, fullscreen, {}, webView, {}, {}, std::move(d), {}});
    }
    void presentHTMLInWebView(const std::string& html, const std::optional<std::string>& baseURL, std::optional<Size> size,
                              bool fullscreen, Dismissed d) override {
        shown.push_back({"html", html + "|" + baseURL.value_or("<none>"), false, fullscreen, size, nullptr, {}, {}, std::move(d), {}});
    }
    void presentFileInWebView(const std::string& path, std::optional<Size> size, bool fullscreen, Dismissed d) override {
        shown.push_back({"file", path, false, fullscreen, size, nullptr, {}, {}, std::move(d), {}});
    }
    void presentURLInWebView(const std::string& url, std::optional<Size> size, bool fullscreen, Dismissed d) override {
        shown.push_back({"url", url, false, fullscreen, size, nullptr, {}, {}, std::move(d), {}});
    }
    void presentQuickLook(const std::string& url, bool fullscreen, Dismissed d) override {
        shown.push_back({"quickLook", url, false, fullscreen, {}, nullptr, {}, {}, std::move(d), {}});
    }
    void presentPreview(const std::string& text, bool fullscreen, Dismissed d) override {
        shown.push_back({"text", text, false, fullscreen, {}, nullptr, {}, {}, std::move(d), {}});
    }
    void presentPreview(const PlatformImage& image, bool fullscreen, Dismissed d) override {
        shown.push_back({"image", std::to_string(int(image.width())) + "x" + std::to_string(int(image.height())),
                         false, fullscreen, {}, nullptr, {}, {}, std::move(d), {}});
    }
    void presentPreview(const JSONPreviewEntity& json, bool fullscreen, Dismissed d) override {
        shown.push_back({"json", "", false, fullscreen, {}, nullptr, json, {}, std::move(d), {}});
    }
    void presentPreview(const std::shared_ptr<CalendarEventItem>& event, bool fullscreen, Dismissed d) override {
        shown.push_back({"event", event ? event->record.title.value_or("") : "<none>", false, fullscreen, {}, nullptr, {}, {}, std::move(d), {}});
    }
    using RunContextBase::presentPreview;
    void presentActivitySheet(const NativeArray& items, std::function<void(std::optional<std::string>, bool)> c) override {
        shown.push_back({"share", "", false, false, {}, nullptr, {}, items, nullptr, std::move(c)});
    }
    void logMessage(const std::string& m) override { logs.push_back("log:" + m); }
    void logWarningMessage(const std::string& m) override { logs.push_back("warn:" + m); }
    void logErrorMessage(const std::string& m) override { logs.push_back("error:" + m); }

protected:
    [[noreturn]] void refuse(RunContextRequest) override { throw LocalizedError("Not available in tests."); }
};

// Serves pages on 127.0.0.1 from the test's main loop:
//   /page/NAME   a page titled NAME with a link to /page/next
//   /slow        a page that is answered only when the test calls releaseSlow()
//   /echo        an HTML page that shows the request's method and body
//   /attachment  an HTML page sent as an attachment (a file to download)
//   /archive     a zip archive
//   /no-content  status 204, no page
class PageServer {
public:
    PageServer() : server_(soup_server_new(nullptr, nullptr), adopt) {
        soup_server_add_handler(server_.get(), nullptr, &PageServer::handle, this, nullptr);
        GErrorHolder error;
        soup_server_listen_local(server_.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, error.out());
        GSList* uris = soup_server_get_uris(server_.get());
        GCharPtr text(g_uri_to_string(static_cast<GUri*>(uris->data)));
        base_ = text.get();
        if (!base_.empty() && base_.back() == '/') base_.pop_back();
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~PageServer() {
        releaseSlow();
        soup_server_disconnect(server_.get());
    }
    std::string url(const std::string& path) const { return base_ + path; }
    std::vector<std::string> paths;  // every path asked for, in order

    void releaseSlow() {
        for (auto* message : slow_) {
            respond(message, "<html><body>slow</body></html>");
            soup_server_message_unpause(message);
            g_object_unref(message);
        }
        slow_.clear();
    }
    size_t slowWaiting() const { return slow_.size(); }

private:
    static void respond(SoupServerMessage* message, const std::string& html) {
        soup_server_message_set_status(message, 200, nullptr);
        soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY, html.data(), html.size());
    }
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
        auto* self = static_cast<PageServer*>(data);
        std::string p = path;
        self->paths.push_back(p);
        if (p == "/slow") {
            soup_server_message_pause(message);
            self->slow_.push_back(SOUP_SERVER_MESSAGE(g_object_ref(message)));
        } else if (p == "/echo") {
            SoupMessageBody* body = soup_server_message_get_request_body(message);
            GRef<GBytes> bytes(soup_message_body_flatten(body), adopt);
            gsize size = 0;
            auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
            respond(message, std::string("<html><body><p id=m>") + soup_server_message_get_method(message) + "</p><p id=b>" +
                                 std::string(data ? data : "", size) + "</p></body></html>");
        } else if (p == "/attachment") {
            respond(message, "<html><body>attached</body></html>");
            soup_message_headers_replace(soup_server_message_get_response_headers(message), "Content-Disposition",
                                         "attachment; filename=attached.html");
        } else if (p == "/archive") {
            const std::string zip("PK\x05\x06" + std::string(18, '\0'));  // an empty archive
            soup_server_message_set_status(message, 200, nullptr);
            soup_server_message_set_response(message, "application/zip", SOUP_MEMORY_COPY, zip.data(), zip.size());
        } else if (p == "/no-content") {
            soup_server_message_set_status(message, 204, nullptr);
        } else if (p.rfind("/page/", 0) == 0) {
            respond(message, "<html><head><title>" + p.substr(6) + "</title></head><body><a id=next href='/page/next'>next</a></body></html>");
        } else {
            soup_server_message_set_status(message, 404, nullptr);
        }
    }
    GRef<SoupServer> server_;
    std::string base_;
    std::vector<SoupServerMessage*> slow_;
};

// A port on 127.0.0.1 where nothing listens.
inline int closedPort() {
    GRef<GSocket> socket(g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr), adopt);
    GRef<GInetAddress> loopback(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4), adopt);
    GRef<GSocketAddress> any(g_inet_socket_address_new(loopback.get(), 0), adopt);
    g_socket_bind(socket.get(), any.get(), TRUE, nullptr);
    GRef<GSocketAddress> bound(g_socket_get_local_address(socket.get(), nullptr), adopt);
    int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound.get()));
    return port;  // the socket closes here, never having listened
}

}  // namespace velmora::test
