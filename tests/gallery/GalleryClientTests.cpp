// The gallery client against a libsoup server on 127.0.0.1 serving the repository's
// gallery: decoding, how often each cache policy reaches the server, bodies that are no
// index, the cap, a server that stalls, cancelling, and the URLs an index may send
// downloads to.

#include "gallery/GalleryTestServer.h"

#include "Velmora/gallery/model/GalleryClient.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;

// These tests drive GalleryClient against a server that each test gets afresh, together with a
// session over its own cache directory. Clients made in one test share that session, so what one
// of them fetched can answer another. The client answers through callbacks. wait() turns that into
// a blocking call by running the main loop until the answer comes, fetch() and download() go
// through it, and error() unpacks a failure. The tests then compare the results with the request
// counts and headers the server recorded.
class GalleryClientTests : public ::testing::Test {
protected:
    GalleryClientTests() : session_(std::make_shared<GallerySession>(test::makeTempDir("gallery-cache"))) {}

    GalleryClient client(std::chrono::milliseconds timeout = 10s) { return GalleryClient(server_.indexURL(), session_, timeout); }

    // T cannot be deduced from a lambda, so callers name it, as in wait<GalleryIndex>. The task
    // that start returns is dropped at once, so a request has to finish without its caller holding
    // on to it.
    template <typename T>
    platform::Result<T> wait(std::function<std::shared_ptr<GalleryTask>(std::function<void(platform::Result<T>)>)> start) {
        std::optional<platform::Result<T>> result;
        int calls = 0;
        start([&](platform::Result<T> r) {
            ++calls;
            result.emplace(std::move(r));
        });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return calls > 0; }, test::scaledTimeout(10000)));
        // Nothing answers twice.
        test::runMainLoopUntil([] { return false; }, 50);
        // The extra 50 ms of main loop above give a second answer time to arrive, which would make
        // this 2.
        EXPECT_EQ(calls, 1);
        return std::move(*result);
    }
    platform::Result<GalleryIndex> fetch(GalleryClient& client, bool ignoreLocalCache) {
        return wait<GalleryIndex>([&](auto done) { return client.fetchIndex(ignoreLocalCache, done); });
    }
    platform::Result<VelmoraFile> download(GalleryClient& client, const std::string& url) {
        return wait<VelmoraFile>([&](auto done) { return client.downloadScript(url, done); });
    }
    // Takes the result of an index fetch or of a download alike. When there is no typed error the
    // expectation fails, and the invalidResponse fallback lets the test run on. No test here
    // expects that kind, so it cannot pass for a right answer.
    static GalleryClientError error(const auto& result) {
        auto typed = result.template errorAs<GalleryClientError>();
        EXPECT_TRUE(typed);
        return typed.value_or(GalleryClientError(GalleryClientError::Kind::invalidResponse, "none"));
    }

    // Members go in reverse order, so the fixture lets go of its session before the server is
    // destroyed.
    test::GalleryTestServer server_;
    std::shared_ptr<GallerySession> session_;
};

TEST_F(GalleryClientTests, TheRepositorysIndexDecodesWithItsLinksResolvedOnTheServer) {
    auto gallery = client();
    auto result = fetch(gallery, false);
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.value().sections.size(), 5u);
    // The lookup key is an address on another host, while the download URL below must point at the
    // test server.
    const auto* planets = result.value().script("https://velmora.app/gallery/planets-table");
    ASSERT_NE(planets, nullptr);
    EXPECT_EQ(planets->downloadURL, server_.url("/v1/scripts/planets-table.velmora"));
    auto file = download(gallery, planets->downloadURL);
    ASSERT_TRUE(file.isSuccess());
    EXPECT_EQ(file.value().name, "Planets Table");
    EXPECT_NE(file.value().script.find("new UITable()"), std::string::npos);
}

TEST_F(GalleryClientTests, TheFirstLoadHonoursTheCacheWhileReloadsAndDownloadsAlwaysReachTheHost) {
    auto gallery = client();
    ASSERT_TRUE(fetch(gallery, false).isSuccess());
    ASSERT_TRUE(fetch(gallery, false).isSuccess());
    EXPECT_EQ(server_.requestCount("/v1/index.json"), 1) << "a fresh cached index answers the second load";
    ASSERT_TRUE(fetch(gallery, true).isSuccess());
    ASSERT_TRUE(fetch(gallery, true).isSuccess());
    // Two cached loads made 1 request, and each of the two reloads adds one: 1 + 2 = 3.
    EXPECT_EQ(server_.requestCount("/v1/index.json"), 3);
    // The last request was a reload, so a reload gets past the local cache without sending this
    // header. Downloads, below, do send it.
    EXPECT_EQ(server_.lastHeaders("/v1/index.json").count("cache-control"), 0u);

    const auto url = server_.url("/v1/scripts/notebook.velmora");
    ASSERT_TRUE(download(gallery, url).isSuccess());
    ASSERT_TRUE(download(gallery, url).isSuccess());
    EXPECT_EQ(server_.requestCount("/v1/scripts/notebook.velmora"), 2);
    EXPECT_EQ(server_.lastHeaders("/v1/scripts/notebook.velmora")["cache-control"], "no-cache");

    // The cache outlives its session: a later process starts warm.
    session_->saveCache();
    GalleryClient later(server_.indexURL(), session_, 10s);
    ASSERT_TRUE(fetch(later, false).isSuccess());
    EXPECT_EQ(server_.requestCount("/v1/index.json"), 3);
}

TEST_F(GalleryClientTests, BodiesThatAreNoIndexOrNoExportFileAreParsingErrors) {
    // asIndex picks the call under test: true fetches the path as an index, false downloads it as
    // an export file. The 404 page and the empty 200 expect the same kind, so the status alone
    // does not decide it.
    struct Case {
        const char* name;
        std::string path;
        bool asIndex;
        GalleryClientError::Kind kind;
    };
    const std::vector<Case> cases = {
        {"404 HTML page", "/html-404", true, GalleryClientError::Kind::parsingError},
        {"empty 200", "/empty", true, GalleryClientError::Kind::parsingError},
        {"export file as index", "/v1/scripts/notebook.velmora", true, GalleryClientError::Kind::parsingError},
        {"index as export file", "/v1/index.json", false, GalleryClientError::Kind::parsingError},
        {"404 as export file", "/html-404", false, GalleryClientError::Kind::parsingError},
        {"over the cap", "/huge", true, GalleryClientError::Kind::networkingError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GalleryClient gallery(server_.url(c.path), session_, 10s);
        // Ignoring the cache keeps a body stored by an earlier case from answering this one. The
        // download URL lies on the client's own host, so the URL check is not what makes it fail.
        auto kind = c.asIndex ? error(fetch(gallery, true)).kind() : error(download(gallery, server_.url(c.path))).kind();
        EXPECT_EQ(kind, c.kind);
    }
    // Time-outs and cancelling also give networkingError, so the message is what shows that the
    // cap ended this request.
    GalleryClient huge(server_.url("/huge"), session_, 10s);
    EXPECT_EQ(error(fetch(huge, true)).description(), "The answer is larger than the 16 MiB the gallery accepts.");
}

TEST_F(GalleryClientTests, AStalledServerEndsAsANetworkingErrorWithinTheTimeOut) {
    GalleryClient gallery(server_.url("/stall"), session_, 300ms);
    auto started = std::chrono::steady_clock::now();
    auto failure = error(fetch(gallery, true));
    EXPECT_EQ(failure.kind(), GalleryClientError::Kind::networkingError);
    EXPECT_EQ(failure.description(), "The request timed out.");
    // The limit is far above the client's 300 ms, to leave room for slow machines and the 50 ms
    // that wait() adds. Unscaled, 5000 / 1000 gives 5 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(test::scaledTimeout(5000) / 1000));
}

TEST_F(GalleryClientTests, ACancelledDownloadAnswersOnceAsANetworkingError) {
    auto gallery = client();
    auto failure = error(wait<VelmoraFile>([&](auto done) {
        auto task = gallery.downloadScript(server_.url("/stall"), done);
        // Cancelled before wait() first runs the main loop. wait() then checks that the cancelling
        // and the ended request do not both answer.
        task->cancel();
        return task;
    }));
    EXPECT_EQ(failure.kind(), GalleryClientError::Kind::networkingError);
    EXPECT_EQ(failure.description(), "The request was cancelled.");
}

TEST_F(GalleryClientTests, DownloadsAndPicturesGoOnlyToHTTPSOrTheGallerysOwnHost) {
    auto gallery = client();
    EXPECT_TRUE(gallery.allowsResourceURL(server_.url("/v1/images/sun.png")));
    EXPECT_TRUE(gallery.allowsResourceURL("https://cdn.example/a.velmora"));
    for (const char* url : {"http://127.0.0.2:80/a", "http://elsewhere.example/a.velmora", "file:///etc/passwd", "ftp://a/b", "relative"})
        EXPECT_FALSE(gallery.allowsResourceURL(url)) << url;
    // A refused URL is still answered through the callback, which is why wait() can be used here
    // as well.
    auto refused = error(download(gallery, "file:///etc/passwd"));
    EXPECT_EQ(refused.kind(), GalleryClientError::Kind::networkingError);
    // Seen from a gallery on another host, the test server is just a plain HTTP address and is
    // refused.
    GalleryClient secure("https://gallery.velmora.app/v1/index.json", session_);
    EXPECT_FALSE(secure.allowsResourceURL(server_.url("/v1/scripts/notebook.velmora")));
}

TEST_F(GalleryClientTests, TheIndexURLComesFromTheArgumentTheEnvironmentOrTheConstant) {
    // A value inherited from the caller's environment would otherwise hide the constant.
    unsetenv("VELMORA_GALLERY_URL");
    EXPECT_EQ(GalleryClient::configuredIndexURL(), "https://gallery.velmora.app/v1/index.json");
    EXPECT_EQ(GalleryClient({}, session_).indexURL(), "https://gallery.velmora.app/v1/index.json");
    // Nothing is fetched in this test, so no server has to listen there. The variable wins over
    // the constant, and an explicit argument wins over the variable.
    setenv("VELMORA_GALLERY_URL", "http://127.0.0.1:9/v1/index.json", 1);
    EXPECT_EQ(GalleryClient({}, session_).indexURL(), "http://127.0.0.1:9/v1/index.json");
    EXPECT_EQ(GalleryClient("http://other.example/index.json", session_).indexURL(), "http://other.example/index.json");
    // The environment belongs to the whole process, so the value would reach tests that run later.
    unsetenv("VELMORA_GALLERY_URL");
}

}  // namespace
}  // namespace velmora
