// The home-screen site on loopback: exact paths, 404 for everything else (also paths
// that try to leave the static folder), the redirect's data page decoded and checked.

#include "desktop/services/HomeScreenSiteGenerator.h"
#include "platform/MainQueue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora {
namespace {

// Binding with the port left at zero makes the kernel pick an unused one, and `getsockname` reads
// back which. Closing the socket releases the number so that the site's server can bind it.
int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    // The kernel reports the port in network byte order, while the configuration and the URLs need
    // the plain number.
    return ntohs(address.sin_port);
}

struct Response {
    // Stays 0 when no HTTP answer arrived, so a failed request can't pass for a 404.
    unsigned status = 0;
    std::string location;
    std::string body;
};

// A GET on the main loop (the server answers there too), redirects not followed.
Response get(const std::string& url) {
    SoupSession* session = soup_session_new();
    SoupMessage* message = soup_message_new("GET", url.c_str());
    EXPECT_TRUE(message) << url;
    // A fatal gtest assertion can't be used in a function that returns a value, so the null case
    // leaves by hand.
    if (!message) return {};
    // The entry path redirects to a `data:` URL. Following it would lose the 307 and the Location
    // header that the test reads.
    soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
    struct Pending {
        GBytes* bytes = nullptr;
        bool done = false;
    } pending;
    // A blocking send would wait for an answer that this same thread has to give. `pending` lives
    // on this stack frame, so the callback must have run before the function returns.
    soup_session_send_and_read_async(session, message, G_PRIORITY_DEFAULT, nullptr,
                                     [](GObject* source, GAsyncResult* result, gpointer data) {
                                         auto* pending = static_cast<Pending*>(data);
                                         pending->bytes = soup_session_send_and_read_finish(SOUP_SESSION(source), result, nullptr);
                                         pending->done = true;
                                     },
                                     &pending);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return pending.done; }, 10000));
    Response response;
    response.status = soup_message_get_status(message);
    if (const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message), "Location"))
        response.location = location;
    if (pending.bytes) {
        gsize size = 0;
        auto* data = static_cast<const char*>(g_bytes_get_data(pending.bytes, &size));
        // Copied by size, because a PNG body holds zero bytes that would end a C string early.
        response.body.assign(data, size);
        g_bytes_unref(pending.bytes);
    }
    g_object_unref(message);
    g_object_unref(session);
    return response;
}

class HomeScreenSite : public ::testing::Test {
protected:
    void SetUp() override {
        configuration.siteFolder = test::makeTempDir("library") / "home-screen";
        configuration.templateFile = std::filesystem::path(VELMORA_TEST_RESOURCES_DIR) / "home-screen/homescreen.html";
        configuration.staticFolder = test::makeTempDir("static");
        test::writeFile(configuration.staticFolder / "style.css", "body{}");
        // Lies one level above the static folder, exactly where a resolved ".." would lead, so a
        // traversal that worked would find a real file.
        test::writeFile(configuration.staticFolder.parent_path() / "secret.txt", "secret");
        configuration.port = freePort();
        configuration.screenSize = [] { return std::pair<double, double>(390, 844); };
        // `held` is the balance of begin and end calls: 1 while the app is held, 0 once released,
        // and negative if a release came twice.
        configuration.beginBackgroundTask = [this] { ++held; };
        configuration.endBackgroundTask = [this] { --held; };
        generator = HomeScreenSiteGenerator::create(configuration);
    }

    // Turns the completion callback into a return value by running the main loop until `outcome`
    // is set. If no completion comes within the time limit, the caller gets a "no answer" failure
    // as well as the failed expectation.
    platform::Result<std::string> generate(const std::string& name) {
        std::optional<platform::Result<std::string>> outcome;
        generator->generate(name, {0.2, 0.4, 0.8, 1}, "\xef\x83\x90", [&](platform::Result<std::string> result) {
            EXPECT_TRUE(platform::MainQueue::isMainThread());
            outcome = std::move(result);
        });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return outcome.has_value(); }, 20000));
        return outcome.value_or(platform::Result<std::string>::failure(std::runtime_error("no answer")));
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(configuration.port); }

    HomeScreenSiteGenerator::Configuration configuration;
    std::shared_ptr<HomeScreenSiteGenerator> generator;
    int held = 0;
};

TEST_F(HomeScreenSite, ServesItsExactPathsAndNothingElse) {
    auto result = generate("Daily <Summary> & {{ICON_FILENAME}}");
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.value(), "http://localhost:" + std::to_string(configuration.port) + "/home-screen");
    EXPECT_EQ(held, 1) << "the app is held while the site is served";

    auto entry = get(base() + "/home-screen");
    EXPECT_EQ(entry.status, 307u);
    const std::string prefix = "data:text/html;base64,";
    // Fatal, because the code below cuts off the prefix and decodes the rest, which makes sense
    // only for a base64 data page.
    ASSERT_EQ(entry.location.substr(0, prefix.size()), prefix);
    gsize length = 0;
    // The decoded buffer is the caller's to free and carries its own length, which the string is
    // built from.
    guchar* decoded = g_base64_decode(entry.location.substr(prefix.size()).c_str(), &length);
    std::string page(reinterpret_cast<char*>(decoded), length);
    g_free(decoded);
    std::string hash = HomeScreenSiteGenerator::hashOfScriptName("Daily <Summary> & {{ICON_FILENAME}}");
    EXPECT_EQ(hash.size(), 64u);
    // The name is escaped, and a placeholder inside it is still replaced after it.
    EXPECT_NE(page.find("<title>Daily &lt;Summary&gt; &amp; " + hash + "_script_icon.png</title>"), std::string::npos) << page;
    // A `data:` page has no server address to resolve relative paths against, so its asset links
    // must be absolute.
    EXPECT_NE(page.find("http://localhost:" + std::to_string(configuration.port) + "/home-screen/assets/" + hash +
                        "_portrait_launch_screen.png"),
              std::string::npos);
    EXPECT_EQ(page.find("{{"), std::string::npos) << "every placeholder is filled";

    auto icon = get(base() + "/home-screen/assets/" + hash + "_script_icon.png");
    EXPECT_EQ(icon.status, 200u);
    // A PNG file starts with one non-ASCII byte followed by these three letters, hence the offset
    // of 1.
    EXPECT_EQ(icon.body.substr(1, 3), "PNG");
    EXPECT_EQ(get(base() + "/home-screen/statics/style.css").body, "body{}");

    // Covers folders without a file name, an asset of another name, a missing file, encoded dots,
    // other letter case and a longer path that merely starts like the entry.
    for (std::string path : {"/", "/home-screen/", "/home-screen/assets/", "/home-screen/assets/other_script_icon.png",
                             "/home-screen/statics/", "/home-screen/statics/missing.css",
                             "/home-screen/statics/%2e%2e/secret.txt", "/HOME-SCREEN", "/home-screenx"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(get(base() + path).status, 404u);
    }
    // An encoded "/" is refused by the server before any handler sees it.
    for (std::string path : {"/home-screen/statics/%2E%2E%2Fsecret.txt", "/home-screen/statics/..%2fsecret.txt"}) {
        SCOPED_TRACE(path);
        auto response = get(base() + path);
        EXPECT_TRUE(response.status == 404u || response.status == 400u) << response.status;
        EXPECT_EQ(response.body.find("secret"), std::string::npos);
    }

    generator->applicationDidBecomeActive();
    EXPECT_EQ(held, 0);
    EXPECT_FALSE(generator->isServing());
    generator->applicationDidBecomeActive();
    EXPECT_EQ(held, 0) << "becoming active twice releases once";
}

TEST_F(HomeScreenSite, ANewSiteReplacesTheOldFolder) {
    ASSERT_TRUE(generate("First").isSuccess());
    // The first site is still being served here, so the count of 1 below shows that a second site
    // doesn't add a second hold.
    ASSERT_TRUE(generate("Second").isSuccess());
    EXPECT_EQ(held, 1);
    std::vector<std::string> files;
    for (auto& entry : std::filesystem::directory_iterator(configuration.siteFolder)) files.push_back(entry.path().filename());
    // Directory iteration has no fixed order, so the names are sorted before the exact comparison,
    // which also fails if a file of "First" remains.
    std::sort(files.begin(), files.end());
    std::string hash = HomeScreenSiteGenerator::hashOfScriptName("Second");
    EXPECT_EQ(files, (std::vector<std::string>{hash + "_landscape_launch_screen.png", hash + "_portrait_launch_screen.png",
                                               hash + "_script_icon.png"}));
    // The portrait image is as tall as the screen.
    auto portrait = test::readFile(configuration.siteFolder / (hash + "_portrait_launch_screen.png"));
    // Reads a big-endian 32-bit number. Going through `unsigned char` prevents sign extension: 390
    // is stored as 00 00 01 86, giving 256 + 134, but 86 as a signed char would turn negative and
    // spoil the sum.
    auto be32 = [&](std::size_t at) {
        return (unsigned(static_cast<unsigned char>(portrait[at])) << 24) | (unsigned(static_cast<unsigned char>(portrait[at + 1])) << 16) |
               (unsigned(static_cast<unsigned char>(portrait[at + 2])) << 8) | unsigned(static_cast<unsigned char>(portrait[at + 3]));
    };
    // In a PNG, the 8-byte signature and the header chunk's length and type fill the first 16
    // bytes. Width follows at 16 and height at 20.
    EXPECT_EQ(be32(16), 390u);
    EXPECT_EQ(be32(20), 844u);
}

TEST_F(HomeScreenSite, FailuresReleaseTheAppAndReachTheCompletion) {
    // The port is taken: the server cannot start.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(configuration.port);
    // Fatal, since without this socket on the port the failure expected below would have no cause.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    auto result = generate("Busy");
    // Closed only after `generate` has answered, so the port stays taken for the whole attempt and
    // is free again for the next case.
    close(fd);
    EXPECT_FALSE(result.isSuccess());
    EXPECT_EQ(held, 0);

    configuration.templateFile = "/nonexistent/homescreen.html";
    // A new generator takes up the changed template path. With the port free again, the missing
    // template is what makes this attempt fail.
    generator = HomeScreenSiteGenerator::create(configuration);
    auto missing = generate("No template");
    EXPECT_FALSE(missing.isSuccess());
    EXPECT_EQ(held, 0);
}

}  // namespace
}  // namespace velmora
