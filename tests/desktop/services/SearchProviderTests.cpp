// The search index the app writes and the desktop search reads over D-Bus, on a
// private bus of the test's own.

#include "desktop/services/SearchProvider.h"
#include "VelmoraKit/storage/FileVariables.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

FileRepresentationPtr script(std::int64_t identifier, const std::string& name) {
    return std::make_shared<FileRepresentation>(identifier, std::nullopt, "/scripts/" + name + ".js",
                                                std::make_shared<FileVariables>("magic", "blue", false,
                                                                                std::vector<ActionExtensionInput>{}));
}

// Listing scripts reindexes them; where the index folder cannot be made (a read-only
// or full disk; here a file stands where its parent folder goes) the app ended as it
// started. The index stays as it was and the failure is said on standard error.
TEST(SpotlightIndexer, AnIndexThatCannotBeWrittenEndsNothing) {
    const auto parent = test::makeTempDir("index") / "Library";
    test::writeFile(parent, "not a folder");
    SearchIndex index(parent / "SearchIndex");
    SpotlightIndexer indexer(index);
    testing::internal::CaptureStderr();
    indexer.reindex({script(7, "Daily Summary")});
    indexer.waitUntilIdle();
    const auto said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(index.items().empty());
    EXPECT_NE(said.find("velmora: failed indexing the scripts: "), std::string::npos) << said;
}

TEST(SpotlightIndexer, ReindexReplacesTheWholeIndex) {
    SearchIndex index(test::makeTempDir("index"));
    SpotlightIndexer indexer(index);
    indexer.reindex({script(7, "Daily Summary"), script(8, "Weather")});
    indexer.waitUntilIdle();
    auto items = index.items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].uniqueIdentifier, "openscript-7");
    EXPECT_EQ(items[0].domainIdentifier, "app.velmora.Velmora.SpotlightIndexer.ScriptDomain");
    EXPECT_EQ(items[0].title, "Daily Summary");
    ASSERT_TRUE(items[0].thumbnail);
    EXPECT_EQ(test::readFile(*items[0].thumbnail).substr(1, 3), "PNG");

    indexer.reindex({script(8, "Weather Now")});
    indexer.reindex({script(8, "Weather Today")});
    indexer.waitUntilIdle();
    items = index.items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "Weather Today");
    EXPECT_FALSE(std::filesystem::exists(index.folder() / "openscript-7.png")) << "a deleted script's icon goes too";

    indexer.reindex({});
    indexer.waitUntilIdle();
    EXPECT_TRUE(index.items().empty());
}

// A script whose file name is no UTF-8 ("bad\xff\xfe.js") failed the whole index ("invalid
// UTF-8 byte at index 3"): no script could be found any more. Its name is indexed as
// GLib shows file names, and every other script stays searchable.
TEST(SpotlightIndexer, AFileNameThatIsNoTextIsIndexedAsShownBesideTheOthers) {
    SearchIndex index(test::makeTempDir("index"));
    SpotlightIndexer indexer(index);
    indexer.reindex({script(7, "Daily Summary"), script(8, "bad\xff\xfe"), script(9, "Weather")});
    indexer.waitUntilIdle();
    std::vector<std::string> titles;
    for (const auto& item : index.items()) titles.push_back(item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Daily Summary", "bad\uFFFD\uFFFD", "Weather"}));
}

// The desktop search reads the index inside its D-Bus calls, where a throw ends the app:
// a member of the wrong kind in a damaged index reads as missing instead.
TEST(SpotlightIndexer, MembersOfTheWrongKindReadAsMissing) {
    SearchIndex index(test::makeTempDir("index"));
    test::writeFile(index.folder() / "index.json", R"([
        {"uniqueIdentifier": "openscript-1", "domainIdentifier": "d", "title": 5},
        {"uniqueIdentifier": "openscript-2", "domainIdentifier": null, "title": "Two", "thumbnail": 3},
        {"uniqueIdentifier": 3, "title": "No identifier"},
        {"uniqueIdentifier": ["openscript-4"], "title": "Listed identifier"},
        "not an object",
        {"uniqueIdentifier": "openscript-5", "domainIdentifier": "d", "title": "Five"}
    ])");
    std::vector<SearchableItem> items;
    ASSERT_NO_THROW(items = index.items());
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].uniqueIdentifier, "openscript-1");
    EXPECT_EQ(items[0].title, "");
    EXPECT_EQ(items[1].uniqueIdentifier, "openscript-2");
    EXPECT_EQ(items[1].domainIdentifier, "");
    EXPECT_EQ(items[1].title, "Two");
    EXPECT_FALSE(items[1].thumbnail);
    EXPECT_EQ(items[2].uniqueIdentifier, "openscript-5");
    EXPECT_EQ(items[2].title, "Five");

    SearchProvider provider(index, {});
    EXPECT_EQ(provider.initialResultSet({"f"}), (std::vector<std::string>{"openscript-5"}));
}

// Titles match when they hold every term, whatever the case or the Unicode form. A
// query is bounded: terms past the first 64 are left out, and each term is cut after
// 1024 bytes, between two characters. Where the bounds take effect the results show it:
// the cut terms match, where the whole ones would match nothing.
TEST(SearchProvider, QueriesMatchByFoldedTermsWithinTheBounds) {
    static_assert(SearchProvider::maximumTermCount == 64 && SearchProvider::maximumTermLength == 1024);
    SearchIndex index(test::makeTempDir("index"));
    const std::string accents = "x" + [] {
        std::string s;
        for (int i = 0; i < 600; ++i) s += "\u00e9";
        return s;
    }();
    index.indexItems({{"daily", "d", "Daily Summary", std::nullopt},
                      {"weather", "d", "Weather", std::nullopt},
                      {"mails", "d", "Summary of Mails", std::nullopt},
                      {"street", "d", "\u00dcbung Stra\u00dfe", std::nullopt},
                      {"long", "d", std::string(2000, 'q'), std::nullopt},
                      {"accents", "d", accents, std::nullopt}});
    SearchProvider provider(index, {});

    std::vector<std::string> manyTerms(100000, "a");
    manyTerms.push_back("matches nothing");
    // Its 1024th byte is the first of a two-byte letter: the cut leaves that letter out
    // whole instead of keeping half of it (which would read as no text, matching all).
    const std::string accentTerm = "x" + [] {
        std::string s;
        for (int i = 0; i < 25 * 1000 * 1000; ++i) s += "\u00e9";
        return s;
    }();
    using Ids = std::vector<std::string>;
    struct Case {
        const char* name;
        std::vector<std::string> terms;
        Ids results;
    };
    const Case cases[] = {
        {"a part of a word", {"summ"}, {"daily", "mails"}},
        {"every term, any case", {"SUMMARY", "mails"}, {"mails"}},
        {"case folding", {"STRASSE"}, {"street"}},
        {"a decomposed letter", {"U\u0308bung"}, {"street"}},
        {"no term", {}, {}},
        {"nothing like it", {"nothing-like-it"}, {}},
        {"the first 64 of 100,001 terms", manyTerms, {"daily", "weather", "mails", "street"}},
        {"a 50 MB term", {std::string(50 * 1000 * 1000, 'q')}, {"long"}},
        {"a long term cut between characters", {accentTerm}, {"accents"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(provider.initialResultSet(c.terms), c.results);
    }
    // Narrowing a search takes the same bounds.
    EXPECT_EQ(provider.subsearchResultSet({"daily", "weather", "long"}, manyTerms), (Ids{"daily", "weather"}));
    EXPECT_EQ(provider.subsearchResultSet({"daily", "long"}, {std::string(50 * 1000 * 1000, 'q')}), (Ids{"long"}));
}

class SearchProviderOnBus : public ::testing::Test {
protected:
    void SetUp() override {
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
        GError* error = nullptr;
        server_ = g_dbus_connection_new_for_address_sync(
            g_test_dbus_get_bus_address(bus_),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        ASSERT_TRUE(server_) << (error ? error->message : "");
        client_ = g_dbus_connection_new_for_address_sync(
            g_test_dbus_get_bus_address(bus_),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        ASSERT_TRUE(client_);
        index_ = SearchIndex(test::makeTempDir("index"));
        SpotlightIndexer indexer(index_);
        indexer.reindex({script(7, "Daily Summary"), script(8, "Weather"), script(9, "Summary of Mails")});
        indexer.waitUntilIdle();
        provider_ = std::make_unique<SearchProvider>(index_, [this](const UserActivity& activity) { activated_.push_back(activity); });
        ASSERT_TRUE(provider_->exportOn(server_, SearchProvider::defaultObjectPath(), &error));
    }
    void TearDown() override {
        provider_.reset();
        if (client_) g_object_unref(client_);
        if (server_) g_object_unref(server_);
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
    }

    // Calls the provider as the desktop search does and waits for the answer.
    GVariant* call(const char* method, GVariant* parameters, GError** error = nullptr) {
        struct Pending {
            GVariant* reply = nullptr;
            GError* error = nullptr;
            bool done = false;
        } pending;
        g_dbus_connection_call(client_, g_dbus_connection_get_unique_name(server_), SearchProvider::defaultObjectPath().c_str(),
                               SearchProvider::interfaceName, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                               nullptr,
                               [](GObject* source, GAsyncResult* result, gpointer data) {
                                   auto* pending = static_cast<Pending*>(data);
                                   pending->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &pending->error);
                                   pending->done = true;
                               },
                               &pending);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return pending.done; }, 5000));
        if (error) *error = pending.error;
        else if (pending.error) g_error_free(pending.error);
        return pending.reply;
    }

    static std::vector<std::string> identifiers(GVariant* reply) {
        std::vector<std::string> result;
        GVariant* array = g_variant_get_child_value(reply, 0);
        GVariantIter iter;
        g_variant_iter_init(&iter, array);
        const char* value;
        while (g_variant_iter_next(&iter, "&s", &value)) result.emplace_back(value);
        g_variant_unref(array);
        g_variant_unref(reply);
        return result;
    }

    GTestDBus* bus_ = nullptr;
    GDBusConnection* server_ = nullptr;
    GDBusConnection* client_ = nullptr;
    SearchIndex index_;
    std::unique_ptr<SearchProvider> provider_;
    std::vector<UserActivity> activated_;
};

TEST_F(SearchProviderOnBus, FindsScriptsByEveryTermAndNarrowsTheSearch) {
    const char* terms[] = {"summ", nullptr};
    auto first = identifiers(call("GetInitialResultSet", g_variant_new("(^as)", terms)));
    EXPECT_EQ(first, (std::vector<std::string>{"openscript-7", "openscript-9"}));

    const char* previous[] = {"openscript-7", "openscript-9", "openscript-404", nullptr};
    const char* narrower[] = {"SUMMARY", "mails", nullptr};
    auto second = identifiers(call("GetSubsearchResultSet", g_variant_new("(^as^as)", previous, narrower)));
    EXPECT_EQ(second, (std::vector<std::string>{"openscript-9"}));

    const char* none[] = {"nothing-like-it", nullptr};
    EXPECT_TRUE(identifiers(call("GetInitialResultSet", g_variant_new("(^as)", none))).empty());
}

TEST_F(SearchProviderOnBus, MetasCarryTheNameAndTheRenderedIcon) {
    const char* ids[] = {"openscript-8", "openscript-404", nullptr};
    GVariant* reply = call("GetResultMetas", g_variant_new("(^as)", ids));
    ASSERT_TRUE(reply);
    GVariant* metas = g_variant_get_child_value(reply, 0);
    ASSERT_EQ(g_variant_n_children(metas), 1u) << "unknown identifiers are left out";
    GVariant* meta = g_variant_get_child_value(metas, 0);
    const char* id = nullptr;
    const char* name = nullptr;
    EXPECT_TRUE(g_variant_lookup(meta, "id", "&s", &id));
    EXPECT_TRUE(g_variant_lookup(meta, "name", "&s", &name));
    EXPECT_STREQ(id, "openscript-8");
    EXPECT_STREQ(name, "Weather");
    GVariant* serialized = g_variant_lookup_value(meta, "icon", nullptr);
    ASSERT_TRUE(serialized);
    GIcon* icon = g_icon_deserialize(serialized);
    ASSERT_TRUE(G_IS_FILE_ICON(icon));
    char* path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
    EXPECT_TRUE(std::filesystem::exists(path));
    g_free(path);
    g_object_unref(icon);
    g_variant_unref(serialized);
    g_variant_unref(meta);
    g_variant_unref(metas);
    g_variant_unref(reply);
}

TEST_F(SearchProviderOnBus, ActivatingAResultContinuesTheSearchActivity) {
    const char* terms[] = {"weather", nullptr};
    GVariant* reply = call("ActivateResult", g_variant_new("(s^asu)", "openscript-8", terms, 0u));
    ASSERT_TRUE(reply);
    g_variant_unref(reply);
    ASSERT_EQ(activated_.size(), 1u);
    // The activity names the script by its search item, as the app's router reads it.
    const auto& userInfo = activated_[0].userInfo;
    ASSERT_TRUE(userInfo.is_object() && userInfo.contains(kSearchableItemActivityIdentifier)) << userInfo.dump();
    EXPECT_EQ(documentIdentifierOfSearchItem(userInfo[kSearchableItemActivityIdentifier].get<std::string>()), 8);

    GError* error = nullptr;
    EXPECT_FALSE(call("NoSuchMethod", g_variant_new("()"), &error));
    ASSERT_TRUE(error);
    g_error_free(error);
}

}  // namespace
}  // namespace velmora
