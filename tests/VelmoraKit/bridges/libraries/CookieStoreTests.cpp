// The cookie jar's bounds and its file, with cookies set through the jar as the jar's
// own handler sets those of an answer.

#include "VelmoraKit/bridges/http/CookieStore.h"
#include "VelmoraKit/storage/StoreWriters.h"
#include "platform/GRef.h"
#include "platform/KeptAsideNotices.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>

namespace velmora {
namespace {

class CookieStoreTest : public ::testing::Test {
protected:
    std::filesystem::path file = test::makeTempDir("cookie-store") / "cookies.txt";

    // Sets `count` lasting cookies named `prefix`0, `prefix`1… from `url`, as one answer.
    static void set(CookieStore& store, const std::string& url, const std::string& prefix, int count,
                    const std::string& value = "v") {
        GRef<GUri> uri = adoptGRef(g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr));
        for (int i = 0; i < count; ++i) {
            const std::string header = prefix + std::to_string(i) + "=" + value + "; Max-Age=3600";
            soup_cookie_jar_set_cookie(store.jar(), uri.get(), header.c_str());
        }
        store.settle();
    }

    // The names of the cookies the jar keeps for the hosts of `url`'s site.
    static std::set<std::string> names(CookieStore& store, const std::string& domainSuffix = "") {
        std::set<std::string> result;
        GSList* all = soup_cookie_jar_all_cookies(store.jar());
        for (GSList* l = all; l; l = l->next) {
            auto* cookie = static_cast<SoupCookie*>(l->data);
            if (std::string(soup_cookie_get_domain(cookie)).ends_with(domainSuffix))
                result.insert(soup_cookie_get_name(cookie));
        }
        soup_cookies_free(all);
        return result;
    }

    size_t fileLines() const {
        size_t lines = 0;
        const std::string text = test::readFile(file);
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            if (end > start && text[start] != '#') ++lines;
            start = end + 1;
        }
        return lines;
    }
};

std::set<std::string> range(const std::string& prefix, int from, int to) {
    std::set<std::string> result;
    for (int i = from; i < to; ++i) result.insert(prefix + std::to_string(i));
    return result;
}

TEST_F(CookieStoreTest, ASiteKeepsItsNewestCookiesUpToItsBound) {
    CookieStore store(file);
    // Two hosts of one site share its bound.
    set(store, "https://a.example.com/", "a", 100);
    set(store, "https://b.example.com/", "b", 200);
    EXPECT_EQ(names(store), range("b", 20, 200));
    EXPECT_EQ(fileLines(), CookieStore::kMaximumPerSite);
    // Setting one again makes it the newest.
    set(store, "https://b.example.com/", "b", 1, "again");
    set(store, "https://b.example.com/", "c", 1);
    EXPECT_TRUE(names(store).contains("b0"));
    EXPECT_FALSE(names(store).contains("b20"));
    EXPECT_EQ(names(store).size(), CookieStore::kMaximumPerSite);
}

TEST_F(CookieStoreTest, PastTheBoundInAllTheSitesWithTheMostGiveWay) {
    CookieStore store(file);
    set(store, "http://127.0.0.1/", "small", 5);
    for (int site = 0; site < 20; ++site)
        set(store, "https://host.site" + std::to_string(site) + ".com/", "s", int(CookieStore::kMaximumPerSite));
    EXPECT_EQ(names(store, "127.0.0.1"), range("small", 0, 5)) << "a site with few cookies keeps them";
    size_t total = 0;
    GSList* all = soup_cookie_jar_all_cookies(store.jar());
    for (GSList* l = all; l; l = l->next) ++total;
    soup_cookies_free(all);
    EXPECT_EQ(total, CookieStore::kMaximumInAll);
    EXPECT_EQ(fileLines(), CookieStore::kMaximumInAll);
    // The large sites gave way evenly, each its oldest cookies.
    for (int site = 0; site < 20; ++site) {
        const auto kept = names(store, ".site" + std::to_string(site) + ".com");
        EXPECT_GE(kept.size(), 149u) << site;
        EXPECT_LE(kept.size(), 150u) << site;
        EXPECT_TRUE(kept.contains("s179")) << site;
        EXPECT_FALSE(kept.contains("s0")) << site;
    }
}

TEST_F(CookieStoreTest, AnOversizedCookieIsNotKept) {
    CookieStore store(file);
    set(store, "https://example.com/", "big", 1, std::string(CookieStore::kMaximumCookieSize, 'x'));
    set(store, "https://example.com/", "fits", 1, std::string(CookieStore::kMaximumCookieSize - 5, 'x'));
    EXPECT_EQ(names(store), (std::set<std::string>{"fits0"}));
    EXPECT_EQ(fileLines(), 1u);
}

TEST_F(CookieStoreTest, TheFileIsSharedAndReadBack) {
    {
        CookieStore store(file);
        set(store, "https://example.com/", "kept", 3);
        GRef<GUri> uri = adoptGRef(g_uri_parse("https://example.com/", G_URI_FLAGS_NONE, nullptr));
        soup_cookie_jar_set_cookie(store.jar(), uri.get(), "session=1");
        soup_cookie_jar_set_cookie(store.jar(), uri.get(), "kept1=; Max-Age=0");  // removes it
        // Another process adds a line meanwhile.
        std::string text = test::readFile(file);
        text += "other.org\tFALSE\t/\tFALSE\t" + std::to_string(time(nullptr) + 3600) + "\tfromothers\t1\tNone\n";
        test::writeFile(file, text);
        store.settle();
    }
    CookieStore again(file);
    EXPECT_EQ(names(again), (std::set<std::string>{"kept0", "kept2", "fromothers"}));
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A file an earlier version filled without bounds (megabytes for one host) is read once
// at the start, quickly, and rewritten within the bounds.
TEST_F(CookieStoreTest, AFileWithoutBoundsIsBroughtWithinThem) {
    const std::string expiry = std::to_string(time(nullptr) + 3600);
    std::string text = "# HTTP Cookie File\n";
    for (int i = 0; i < 40000; ++i)
        text += "evil.example\tFALSE\t/\tFALSE\t" + expiry + "\tc" + std::to_string(i) + "\t" + std::string(180, 'v') +
                "\tNone\n";
    text += "good.example\tFALSE\t/\tFALSE\t" + expiry + "\tlogin\t1\tNone\n";
    text += "gone.example\tFALSE\t/\tFALSE\t1000\texpired\t1\tNone\n";
    test::writeFile(file, text);
    const auto start = std::chrono::steady_clock::now();
    CookieStore store(file);
    // Well under a second; the bound leaves room for a machine busy with other tests.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(test::scaledTimeout(5000)));
    EXPECT_EQ(names(store, "evil.example"), range("c", 40000 - int(CookieStore::kMaximumPerSite), 40000));
    EXPECT_EQ(names(store, "good.example"), (std::set<std::string>{"login"}));
    EXPECT_TRUE(names(store, "gone.example").empty());
    EXPECT_EQ(fileLines(), CookieStore::kMaximumPerSite + 1);
}

// Processes that load at once (intents, widget runs, the app) each add their cookie to
// the one file: none writes what it read over what another wrote meanwhile.
TEST_F(CookieStoreTest, ProcessesSettingCookiesAtOnceEachKeepTheirs) {
    const auto reports = test::addTogether(24, [&](int writer) {
        CookieStore store(file);
        set(store, "https://example.com/", "w" + std::to_string(writer) + "_", 1);
    });
    for (const auto& report : reports) EXPECT_EQ(report, "added");
    CookieStore again(file);
    std::set<std::string> expected;
    for (int writer = 0; writer < 24; ++writer) expected.insert("w" + std::to_string(writer) + "_0");
    EXPECT_EQ(names(again), expected);
}

TEST_F(CookieStoreTest, ProcessesKilledWhileTheyWriteLoseNoCookieTheyKept) {
    const auto added = test::addUntilKilled(6, 3, [&](int writer, int n) {
        CookieStore store(file);
        // A site of its own for each cookie, so no bound pushes one out.
        set(store, "https://s" + std::to_string(writer) + "-" + std::to_string(n) + ".example.org/", "k", 1);
    });
    ASSERT_FALSE(added.empty());
    CookieStore again(file);
    for (const auto& [writer, n] : added)
        EXPECT_EQ(names(again, "s" + std::to_string(writer) + "-" + std::to_string(n) + ".example.org"),
                  (std::set<std::string>{"k0"}))
            << writer << "-" << n;
}

// A jar that holds what no jar wrote (random bytes, a line of another form) is kept aside
// with its notice: the new cookie does not replace the user's file, and the cookies of
// it that do read are written back with it.
TEST_F(CookieStoreTest, AJarThatDoesNotReadIsKeptAsideWithItsNotice) {
    const std::string expiry = std::to_string(time(nullptr) + 3600);
    std::mt19937 random(3000);
    std::string noise(3000, '\0');
    for (char& c : noise) c = char(random());
    struct Case {
        const char* name;
        std::string text;
        std::set<std::string> writtenBack;
    } cases[] = {
        {"3,000 random bytes", noise, {}},
        {"a line of another form beside a cookie",
         "example.com\tFALSE\t/\tFALSE\t" + expiry + "\tlogin\tyes\tNone\nexample.com FALSE / FALSE " + expiry + " spaces x\n",
         {"login"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(file.parent_path());
        std::filesystem::create_directories(file.parent_path());
        test::writeFile(file, c.text);
        {
            CookieStore store(file);
            EXPECT_EQ(test::readFile(file), c.text) << "read, not yet written over";
            set(store, "https://example.com/", "fresh", 1);
        }
        EXPECT_EQ(test::readFile(file.string() + ".unreadable"), c.text);
        auto expected = c.writtenBack;
        expected.insert("fresh0");
        CookieStore again(file);
        EXPECT_EQ(names(again), expected);
        const auto notice = platform::KeptAsideNotices::forStore(file).take(CookieStore::keptAsideNoticeStore);
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->keptAs, file.string() + ".unreadable");
        EXPECT_EQ(notice->problem.rfind("The cookies in " + file.string() + " could not be read: ", 0), 0u) << notice->problem;
    }
}

}  // namespace
}  // namespace velmora
