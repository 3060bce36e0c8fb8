// The gallery client against a libsoup server on 127.0.0.1 serving the repository's
// gallery, and reading a gallery from a local folder: decoding, how often each cache policy reaches the server, bodies that are no
// index, the cap, a server that stalls, cancelling, and the URLs an index may send
// downloads to.

#include "Velmora/gallery/GalleryTestServer.h"

#include "Velmora/gallery/model/GalleryClient.h"
#include "Velmora/gallery/model/GalleryBundle.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Fetches indexes, downloads and pictures through GalleryClient and checks the bodies, the typed
// errors and, on the server's side, which requests arrived. Clients made within a test share the
// fixture's session, so one can be answered from what another cached. The client answers through
// callbacks; wait() turns them into plain results by running the main loop, and the index and
// download helpers build on it. Error descriptions are compared word for word, so a new wording in
// the client has to be carried over here.
class GalleryClientTests : public ::testing::Test {
protected:
    GalleryClientTests() : session_(std::make_shared<GallerySession>(test::makeTempDir("gallery-cache"))) {}

    GalleryClient client(std::chrono::milliseconds timeout = 10s) { return GalleryClient(server_.indexURL(), session_, timeout); }

    // T has to be named at the call, since it cannot be deduced from a lambda through
    // std::function. The callback refers to locals of this function, which stays in the main loop
    // while the answer is on its way.
    template <typename T>
    platform::Result<T> wait(std::function<std::shared_ptr<GalleryTask>(std::function<void(platform::Result<T>)>)> start) {
        std::optional<platform::Result<T>> result;
        int calls = 0;
        // The task that `start` returns is not kept, so a request has to reach its answer without
        // the caller holding on to it.
        start([&](platform::Result<T> r) {
            ++calls;
            result.emplace(std::move(r));
        });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return calls > 0; }, test::scaledTimeout(10000)));
        // Nothing answers twice.
        test::runMainLoopUntil([] { return false; }, 50);
        // A second answer would simply replace the first in `result`; only the count gives it
        // away.
        EXPECT_EQ(calls, 1);
        return std::move(*result);
    }
    platform::Result<GalleryIndex> fetch(GalleryClient& client, bool ignoreLocalCache) {
        return wait<GalleryIndex>([&](auto done) { return client.fetchIndex(ignoreLocalCache, done); });
    }
    platform::Result<VelmoraFile> download(GalleryClient& client, const std::string& url) {
        return wait<VelmoraFile>([&](auto done) { return client.downloadScript(url, done); });
    }
    // Takes a Result of any type the tests use. If the error has another type, the check fails and
    // an invalidResponse comes back, a kind that no test here expects, so a comparison of kinds
    // that follows fails too instead of passing by chance.
    static GalleryClientError error(const auto& result) {
        auto typed = result.template errorAs<GalleryClientError>();
        EXPECT_TRUE(typed);
        return typed.value_or(GalleryClientError(GalleryClientError::Kind::invalidResponse, "none"));
    }

    // Declared before the session and therefore destroyed after it: the server outlasts the
    // fixture's own hold on the session.
    test::GalleryTestServer server_;
    std::shared_ptr<GallerySession> session_;
};

TEST_F(GalleryClientTests, TheRepositorysIndexDecodesWithItsLinksResolvedOnTheServer) {
    auto gallery = client();
    auto result = fetch(gallery, false);
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.value().sections.size(), 5u);
    const auto* planets = result.value().script("https://velmora.app/gallery/planets-table");
    ASSERT_NE(planets, nullptr);
    // The script is looked up by its public page address, yet its download link points to the test
    // server: links follow the place the index was loaded from.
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
    // One request from the first load, none from the second, and one for each of the two reloads:
    // 1 + 0 + 2 = 3.
    EXPECT_EQ(server_.requestCount("/v1/index.json"), 3);
    // A reload reaches the server without a Cache-Control header, while the download below carries
    // "no-cache"; the two get past the cache in different ways.
    EXPECT_EQ(server_.lastHeaders("/v1/index.json").count("cache-control"), 0u);

    const auto url = server_.url("/v1/scripts/notebook.velmora");
    ASSERT_TRUE(download(gallery, url).isSuccess());
    ASSERT_TRUE(download(gallery, url).isSuccess());
    EXPECT_EQ(server_.requestCount("/v1/scripts/notebook.velmora"), 2);
    EXPECT_EQ(server_.lastHeaders("/v1/scripts/notebook.velmora")["cache-control"], "no-cache");

    // The cache outlives its session: a later process starts warm.
    session_->saveCache();
    // A new client on the same session: the count staying at 3 means that its first load needed no
    // request.
    GalleryClient later(server_.indexURL(), session_, 10s);
    ASSERT_TRUE(fetch(later, false).isSuccess());
    EXPECT_EQ(server_.requestCount("/v1/index.json"), 3);
}

TEST_F(GalleryClientTests, BodiesThatAreNoIndexOrNoExportFileAreParsingErrors) {
    struct Case {
        const char* name;
        std::string path;
        bool asIndex;
        GalleryClientError::Kind kind;
    };
    // A 404 page is judged by its body and so ends as a parsing error, whether read as an index or
    // as an export file. A body over the cap is a networking error instead, because it is refused
    // for its size and not for what it says.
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
        // The same path serves as index URL or as download URL, depending on the case. Index cases
        // pass true, so that a cached answer cannot take the place of the body under test.
        auto kind = c.asIndex ? error(fetch(gallery, true)).kind() : error(download(gallery, server_.url(c.path))).kind();
        EXPECT_EQ(kind, c.kind);
    }
    // The kind alone does not tell the cap from other networking errors, so the text is checked as
    // well.
    GalleryClient huge(server_.url("/huge"), session_, 10s);
    EXPECT_EQ(error(fetch(huge, true)).description(), "The answer is larger than the 16 MiB the gallery accepts.");
}

TEST_F(GalleryClientTests, AStalledServerEndsAsANetworkingErrorWithinTheTimeOut) {
    GalleryClient gallery(server_.url("/stall"), session_, 300ms);
    auto started = std::chrono::steady_clock::now();
    auto failure = error(fetch(gallery, true));
    EXPECT_EQ(failure.kind(), GalleryClientError::Kind::networkingError);
    EXPECT_EQ(failure.description(), "The request timed out.");
    // The bound is much wider than the 300 ms time-out, to leave room for slow machines: unscaled
    // it is 5000 / 1000 = 5 s. The division is in whole seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(test::scaledTimeout(5000) / 1000));
}

TEST_F(GalleryClientTests, ACancelledDownloadAnswersOnceAsANetworkingError) {
    auto gallery = client();
    auto failure = error(wait<VelmoraFile>([&](auto done) {
        auto task = gallery.downloadScript(server_.url("/stall"), done);
        // Cancelled before the main loop runs again, on a path that stalls, so no real answer can
        // get in first. wait() then checks that cancelling still answers, and just once.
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
    // The first address is also a loopback one, but not the gallery's host: being on the same
    // machine is not enough. The last has no scheme or host at all.
    for (const char* url : {"http://127.0.0.2:80/a", "http://elsewhere.example/a.velmora", "file:///etc/passwd", "ftp://a/b", "relative"})
        EXPECT_FALSE(gallery.allowsResourceURL(url)) << url;
    // Downloading applies the rule by itself; a caller need not have asked allowsResourceURL()
    // first.
    auto refused = error(download(gallery, "file:///etc/passwd"));
    EXPECT_EQ(refused.kind(), GalleryClientError::Kind::networkingError);
    // For a gallery on https, the test server's plain http address is neither https nor the
    // gallery's own host, so what the fixture's client may load is refused here.
    GalleryClient secure("https://gallery.velmora.app/v1/index.json", session_);
    EXPECT_FALSE(secure.allowsResourceURL(server_.url("/v1/scripts/notebook.velmora")));
}

// The rule holds for every hop: a redirect is checked before its request is sent, for
// the index, downloads and pictures alike; one within the gallery's host is followed.
TEST_F(GalleryClientTests, RedirectsAreFollowedOnlyWhereTheRuleAllows) {
    // Serves the same gallery on another host, so a redirect that was followed would find its file
    // and raise the counts checked at the end.
    test::GalleryTestServer otherHost(test::GalleryTestServer::repositoryGallery(), "127.0.0.2");
    auto redirect = [&](const std::string& to) {
        // The target is itself a URL inside a query value, so its reserved characters are escaped
        // too: "/" becomes "%2F".
        GCharPtr escaped(g_uri_escape_string(to.c_str(), nullptr, FALSE));
        return server_.url("/redirect?to=") + escaped.get();
    };
    auto gallery = client();
    auto moved = download(gallery, redirect(server_.url("/v1/scripts/notebook.velmora")));
    ASSERT_TRUE(moved.isSuccess());
    EXPECT_EQ(moved.value().name, "Notebook");

    const auto elsewhere = otherHost.url("/v1/scripts/notebook.velmora");
    auto refused = error(download(gallery, redirect(elsewhere)));
    EXPECT_EQ(refused.kind(), GalleryClientError::Kind::networkingError);
    EXPECT_EQ(refused.description(),
              "The gallery does not follow a redirect to \"" + elsewhere + "\": only to https or the gallery's own host.");
    auto picture = wait<std::string>([&](auto done) { return gallery.loadImage(redirect(otherHost.url("/v1/images/sun.png")), done); });
    EXPECT_FALSE(picture.isSuccess());
    // The index URL itself is on the gallery's own host; only its redirect leads away.
    GalleryClient redirectedIndex(redirect(otherHost.indexURL()), session_, 10s);
    EXPECT_EQ(error(fetch(redirectedIndex, true)).kind(), GalleryClientError::Kind::networkingError);
    // An error could also be reported after the other host had been asked. Counts of zero show
    // that the request was never sent.
    EXPECT_EQ(otherHost.requestCount("/v1/scripts/notebook.velmora"), 0);
    EXPECT_EQ(otherHost.requestCount("/v1/images/sun.png"), 0);
    EXPECT_EQ(otherHost.requestCount("/v1/index.json"), 0);
}

// A server that never falls silent for the time-out still ends at the deadline.
TEST_F(GalleryClientTests, AnAnswerThatTricklesOnEndsAtTheDeadline) {
    // The third argument limits silence and the fourth the whole request. At 10 s the first is
    // longer than the unscaled 5 s bound below, so the 400 ms deadline is what has to end this.
    GalleryClient gallery(server_.url("/trickle"), session_, 10s, 400ms);
    auto started = std::chrono::steady_clock::now();
    auto failure = error(fetch(gallery, true));
    EXPECT_EQ(failure.kind(), GalleryClientError::Kind::networkingError);
    EXPECT_EQ(failure.description(), "The request took longer than the gallery allows.");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(test::scaledTimeout(5000) / 1000));
}

// Bodies cost memory in proportion to what they hold, not to how they are shaped.
TEST_F(GalleryClientTests, AnIndexOfCountlessValuesAndADownloadNestedWithoutEndAreRefusedAsParsingErrors) {
    std::string sections = "{\"sections\": [";
    // The array alone holds galleryMaxIndexElements empty objects, and the array and the outer
    // object come on top, which takes the index past the limit. At the 1000000 named in the
    // message that is about 3 MB, far below the 16 MiB cap, so the size is not what gets it
    // refused.
    for (std::size_t i = 0; i < galleryMaxIndexElements; ++i) sections += i ? ",{}" : "{}";
    sections += "]}";
    server_.replace("/v1/countless.json", sections);
    GalleryClient countless(server_.url("/v1/countless.json"), session_, 10s);
    auto tooMany = error(fetch(countless, true));
    EXPECT_EQ(tooMany.kind(), GalleryClientError::Kind::parsingError);
    EXPECT_EQ(tooMany.description(), "The index holds more than 1000000 values.");

    // A million brackets each way make 2,000,000 balanced bytes, again under the cap, so the
    // refusal has to come from reading the body. A reader that called itself for every level would
    // need a million stack frames.
    const std::size_t levels = 1'000'000;
    server_.replace("/v1/nested.velmora", std::string(levels, '[') + std::string(levels, ']'));
    auto gallery = client();
    auto nested = error(download(gallery, server_.url("/v1/nested.velmora")));
    EXPECT_EQ(nested.kind(), GalleryClientError::Kind::parsingError);
}

// Only the web's schemes (and a gallery's own local files, below) are requested; anything
// else is refused before the session sees it, without the session's warning.
TEST_F(GalleryClientTests, AnIndexURLThatIsNoWebAddressIsRefusedCleanly) {
    struct Counted {
        int criticals = 0;
    } counted;
    // Counts libsoup's own complaints, since a request could come back with the right error and
    // still have logged one. The handler writes to a local variable and therefore has to be
    // removed before the test returns.
    guint handler = g_log_set_handler("libsoup", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                                      [](const gchar*, GLogLevelFlags, const gchar*, gpointer data) {
                                          ++static_cast<Counted*>(data)->criticals;
                                      },
                                      &counted);
    // The first URL has a scheme that is not the web's; the second has the right scheme but no
    // host.
    for (const char* url : {"data:,{}", "http:///no-host"}) {
        SCOPED_TRACE(url);
        GalleryClient gallery(url, session_, 10s);
        auto failure = error(fetch(gallery, true));
        EXPECT_EQ(failure.kind(), GalleryClientError::Kind::networkingError);
        EXPECT_EQ(failure.description(), std::string("\"") + url + "\" cannot be requested.");
    }
    g_log_remove_handler("libsoup", handler);
    EXPECT_EQ(counted.criticals, 0);
}

// With nothing configured, the gallery that comes with the app is read from its folder,
// with no server; VELMORA_GALLERY_URL and an explicit URL still go anywhere else.
TEST_F(GalleryClientTests, TheIndexURLComesFromTheArgumentTheEnvironmentOrTheBundledGallery) {
    // Cleared first, so that a value set in the shell that runs the tests cannot hide the bundled
    // gallery.
    unsetenv("VELMORA_GALLERY_URL");
    const auto bundled = GalleryClient::configuredIndexURL();
    EXPECT_TRUE(bundled.starts_with("file:///")) << bundled;
    EXPECT_TRUE(bundled.ends_with("/v1/index.json")) << bundled;
    EXPECT_EQ(bundledGalleryIndexURL(), bundled);
    // An empty URL makes the client take the configured one.
    GalleryClient gallery({}, session_);
    EXPECT_EQ(gallery.indexURL(), bundled);
    auto index = fetch(gallery, false);
    ASSERT_TRUE(index.isSuccess());
    EXPECT_EQ(index.value().sections.size(), 5u);
    const auto* planets = index.value().script("https://velmora.app/gallery/planets-table");
    ASSERT_NE(planets, nullptr);
    EXPECT_TRUE(planets->downloadURL.starts_with("file:///")) << planets->downloadURL;
    auto file = download(gallery, planets->downloadURL);
    ASSERT_TRUE(file.isSuccess());
    EXPECT_EQ(file.value().name, "Planets Table");

    setenv("VELMORA_GALLERY_URL", "http://127.0.0.1:9/v1/index.json", 1);
    // These two clients are only asked for their URL and send nothing. The variable is still set
    // for the second, which shows that an explicit URL wins over it.
    EXPECT_EQ(GalleryClient({}, session_).indexURL(), "http://127.0.0.1:9/v1/index.json");
    EXPECT_EQ(GalleryClient("http://other.example/index.json", session_).indexURL(), "http://other.example/index.json");
    // The environment belongs to the whole process; left set, the value would reach tests that run
    // later.
    unsetenv("VELMORA_GALLERY_URL");
}

// A gallery read from a folder reads the plain files of that folder and below, and
// nothing beside it however the URL is spelt; what it reads has the web's bounds; a web
// gallery reads no local file at all.
TEST_F(GalleryClientTests, AGalleryInAFolderReadsOnlyThePlainFilesOfItsFolderWithinTheBounds) {
    auto root = test::makeTempDir("folder-gallery");
    std::filesystem::create_directories(root / "gallery" / "v1" / "scripts");
    const std::string index = R"({"sections": []})";
    test::writeFile(root / "gallery" / "v1" / "index.json", index);
    test::writeFile(root / "gallery" / "v1" / "scripts" / "inside.json", index);
    test::writeFile(root / "secret.txt", "not for the gallery");
    std::filesystem::create_symlink(root / "secret.txt", root / "gallery" / "v1" / "link.txt");
    // Two symbolic links, told apart by where they lead: link.txt leaves the gallery folder and
    // alias.json stays inside it.
    std::filesystem::create_symlink(root / "gallery" / "v1" / "index.json", root / "gallery" / "v1" / "alias.json");
    // One byte more than a body may have.
    test::writeFile(root / "gallery" / "v1" / "huge.json", std::string(galleryMaxBodyBytes + 1, ' '));
    GRef<GFile> folder = adoptGRef(g_file_new_for_path((root / "gallery").c_str()));
    GCharPtr folderURI(g_file_get_uri(folder.get()));
    const std::string base = folderURI.get();
    GalleryClient gallery(base + "/v1/index.json", session_, 10s);
    ASSERT_TRUE(fetch(gallery, false).isSuccess());
    // `read` is what both the rule and the actual load have to say. The refused paths climb out
    // with "..", plain or escaped as "%2e%2e", follow a link to the outside, name a directory, or
    // name nothing that exists.
    struct Case {
        std::string path;
        bool read;
    } cases[] = {
        {"/v1/index.json", true},          {"/v1/scripts/inside.json", true},   {"/v1/alias.json", true},
        {"/v1/../../secret.txt", false},   {"/v1/%2e%2e/%2e%2e/secret.txt", false}, {"/v1/link.txt", false},
        {"/v1", false},                    {"/v1/scripts", false},              {"/v1/missing.json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(gallery.allowsResourceURL(base + c.path), c.read);
        // loadImage() hands back the bytes as they are, so it can read any file here and the body
        // can be compared with the text written above.
        auto body = wait<std::string>([&](auto done) { return gallery.loadImage(base + c.path, done); });
        EXPECT_EQ(body.isSuccess(), c.read);
        if (body.isSuccess()) EXPECT_EQ(body.value(), index);
        else EXPECT_EQ(error(body).kind(), GalleryClientError::Kind::networkingError);
    }
    // A file of the folder, but larger than any answer may be.
    EXPECT_TRUE(gallery.allowsResourceURL(base + "/v1/huge.json"));
    // The rule looks at where a file lies, not at its size; the cap applies once it is read.
    auto huge = wait<std::string>([&](auto done) { return gallery.loadImage(base + "/v1/huge.json", done); });
    ASSERT_FALSE(huge.isSuccess());
    EXPECT_EQ(error(huge).description(), "The answer is larger than the 16 MiB the gallery accepts.");

    // The web gallery of the fixture reads no local file, not even one of a gallery.
    auto web = client();
    EXPECT_FALSE(web.allowsResourceURL(base + "/v1/index.json"));
    // The refusal holds for the download itself, although the file exists and another client on
    // this session has just read it.
    EXPECT_FALSE(download(web, base + "/v1/index.json").isSuccess());
}

}  // namespace
}  // namespace velmora
