/*
 * Checks how tips are written, read, merged and kept in two places, a local defaults suite and the
 * cloud key-value store. A new store loads the local tips, merges them with the cloud's, and
 * reports each of these steps to its delegate while the main loop runs. Every later add is
 * reported as well, so the tests wait for a number of reports and then compare the list in memory
 * with both stores. The cloud store is shared by the whole process, so each test has to start by
 * clearing it.
 */
#include "Velmora/tipjar/model/TipJarStore.h"
#include "platform/AppGroup.h"
#include "platform/BundleInfo.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

using namespace velmora;
using velmora::test::runMainLoopUntil;
using StoredTip = TipJarStore::StoredTip;
using TipType = TipJarStore::TipType;
using platform::DefaultsData;
using platform::UbiquitousKeyValueStore;
using platform::UserDefaults;

namespace {

// Copies the list during the call, so a test can tell what the store already showed at the moment
// of the last report.
class CountingDelegate : public TipJarStoreDelegate {
public:
    void tipJarStoreDidUpdateTips(TipJarStore& store) override {
        ++calls;
        seen = store.localStoredTips();
    }
    int calls = 0;
    std::vector<StoredTip> seen;
};

// Sorts by identifier and then by type, so two lists compare equal whatever their order, while a
// tip that appears twice still makes a difference.
std::vector<StoredTip> sorted(std::vector<StoredTip> tips) {
    std::sort(tips.begin(), tips.end(), [](const StoredTip& a, const StoredTip& b) {
        return std::tie(a.identifier, a.tipType) < std::tie(b.identifier, b.tipType);
    });
    return tips;
}

const StoredTip A{"A", TipType::small}, B{"B", TipType::medium}, C{"C", TipType::large};

class TipJarStoreTest : public testing::Test {
protected:
    void SetUp() override {
        // One of the tests deletes this folder, so it is made again each time. The store is
        // synchronized before the key is removed, so that the removal works on the present folder
        // and not on an earlier state.
        std::filesystem::create_directories(platform::AppGroup::containerURL() / "Cloud");
        cloud().synchronize();
        cloud().remove(TipJarStore::storageKey());
        // The counter outlives the fixture, which gtest builds anew for each test. The suites are
        // called tipjar-tests-1, tipjar-tests-2 and so on, and no two tests in one run share local
        // tips.
        static int suite = 0;
        local = std::make_unique<UserDefaults>("tipjar-tests-" + std::to_string(++suite));
    }

    static UbiquitousKeyValueStore& cloud() { return UbiquitousKeyValueStore::defaultStore(); }

    // Takes raw text and not tips, so that a test can also store something decode refuses.
    void putLocal(const std::string& text) {
        local->set(TipJarStore::storageKey(), DefaultsData(text.begin(), text.end()));
    }
    // No value means the key was never written, while an empty list means that "[]" was.
    // Unreadable text makes decode throw, so tests that store such text compare the raw bytes
    // instead.
    std::optional<std::vector<StoredTip>> readLocal() {
        auto data = local->data(TipJarStore::storageKey());
        if (!data) return std::nullopt;
        return TipJarStore::decode(std::string(data->begin(), data->end()));
    }
    // The cloud store keeps the encoded tips as a JSON string, the local one as bytes. A value of
    // another JSON type would make get throw.
    std::optional<std::vector<StoredTip>> readCloud() {
        auto value = cloud().object(TipJarStore::storageKey());
        if (!value) return std::nullopt;
        return TipJarStore::decode(value->get<std::string>());
    }

    // A store whose first load and merge have been reported.
    std::shared_ptr<TipJarStore> makeStore() {
        auto store = TipJarStore::make(*local, cloud());
        // Setting the delegate after make loses no report, since the reports arrive while the main
        // loop runs, and that starts below.
        store->setDelegate(delegate);
        // The load and the first merge; a cloud change reported meanwhile (a test that
        // removes the cloud folder) may add more, so wait for at least those two.
        EXPECT_TRUE(runMainLoopUntil([&] { return delegate->calls >= 2; }));
        return store;
    }

    std::unique_ptr<UserDefaults> local;
    std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();
};

}  // namespace

TEST(TipJarStoreFormat, ProductIdentifiersAreTheBundleIdentifierWithTheSizeAndNothingElseMakesOne) {
    const auto& bundle = platform::BundleInfo::bundleIdentifier();
    // The last four cases give nothing: an unknown size, a missing bundle prefix, a capital letter
    // in the size and an empty text. The match is exact.
    struct Case {
        std::string raw;
        std::optional<TipJarStore::ProductIdentifier> expected;
    } cases[] = {
        {bundle + ".smallTip", TipJarStore::ProductIdentifier::smallTip},
        {bundle + ".mediumTip", TipJarStore::ProductIdentifier::mediumTip},
        {bundle + ".largeTip", TipJarStore::ProductIdentifier::largeTip},
        {bundle + ".hugeTip", std::nullopt},
        {"smallTip", std::nullopt},
        {bundle + ".SmallTip", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(TipJarStore::productIdentifier(c.raw), c.expected) << c.raw;
    EXPECT_EQ(TipJarStore::storageKey(), bundle + ".TipJarStore.tips");
}

TEST(TipJarStoreFormat, DecodesArraysOfTipsWithMembersInAnyOrderAndRefusesAnythingElse) {
    EXPECT_EQ(TipJarStore::decode(R"([{"identifier":"A","tipType":"small"},{"tipType":"large","identifier":"C"}])"),
              (std::vector<StoredTip>{A, C}));
    EXPECT_EQ(TipJarStore::decode("[]"), std::vector<StoredTip>{});
    // Members a later version may add are passed over.
    EXPECT_EQ(TipJarStore::decode(R"([{"identifier":"A","tipType":"small","note":[{"x":1}]}])"), std::vector<StoredTip>{A});
    // One bad element spoils the whole list, since decode throws and returns no partial result. An
    // empty text is an error too; only "[]" stands for no tips.
    for (const char* bad : {R"([{"identifier":"A","tipType":"huge"}])", R"([{"identifier":"A"}])",
                            R"([{"tipType":"small"}])", R"([{"identifier":1,"tipType":"small"}])",
                            R"({"identifier":"A","tipType":"small"})", R"(["A"])", "[", "", "null"})
        EXPECT_THROW(TipJarStore::decode(bad), std::runtime_error) << bad;
    // Nesting a hundred thousand levels deep is refused, not followed down the stack.
    EXPECT_THROW(TipJarStore::decode(std::string(100000, '[') + std::string(100000, ']')), std::runtime_error);
    // What is written reads back.
    std::vector<StoredTip> tips{A, B, C, {"ä \"quoted\"", TipType::small}};
    // The last tip has a letter outside ASCII and quotation marks, so the escaping is tested along
    // with the structure.
    EXPECT_EQ(TipJarStore::decode(TipJarStore::encode(tips)), tips);
}

TEST(TipJarStoreFormat, MergingCountsATipOnceAndKeepsTheSameIdentifierWithAnotherType) {
    struct Case {
        const char* name;
        std::vector<StoredTip> first, second, expected;
    } cases[] = {
        {"both empty", {}, {}, {}},
        {"union", {A, B}, {B, C}, {A, B, C}},
        {"twice in one list", {A, A}, {}, {A}},
        {"same identifier, other type", {A}, {{"A", TipType::large}}, {A, {"A", TipType::large}}},
    };
    // Both sides are sorted because the order of a merged list is not part of what is tested.
    // Identity is the pair of identifier and type: {A, A} shrinks to one A, but a small A and a
    // large A both stay.
    for (const auto& c : cases) EXPECT_EQ(sorted(TipJarStore::merged(c.first, c.second)), sorted(c.expected)) << c.name;
}

TEST_F(TipJarStoreTest, BothStoresEmptyGiveNoTipsTwoNotificationsAndAnEmptyArrayInEach) {
    auto store = makeStore();
    EXPECT_TRUE(store->localStoredTips().empty());
    EXPECT_EQ(readLocal(), std::vector<StoredTip>{});
    EXPECT_EQ(readCloud(), std::vector<StoredTip>{});
    // One report for the load and one for the merge; neither is left out because it found nothing.
    EXPECT_EQ(delegate->calls, 2);
}

TEST_F(TipJarStoreTest, TheFirstMergeJoinsTheLocalAndTheCloudTips) {
    putLocal(TipJarStore::encode({A, B}));
    // B is in both stores, so a plain concatenation would give four tips where three are expected.
    cloud().set(TipJarStore::storageKey(), TipJarStore::encode({B, C}));
    auto store = makeStore();
    EXPECT_EQ(sorted(store->localStoredTips()), (std::vector<StoredTip>{A, B, C}));
    EXPECT_EQ(sorted(*readLocal()), (std::vector<StoredTip>{A, B, C}));
    EXPECT_EQ(sorted(*readCloud()), (std::vector<StoredTip>{A, B, C}));
}

TEST_F(TipJarStoreTest, TipsAddedInQuickSuccessionAreAllRecordedWithFreshUpperCaseIdentifiers) {
    auto store = makeStore();
    store->addTip(TipType::small);
    store->addTip(TipType::large);
    store->addTip(TipType::large);
    // Two reports from makeStore and one for each of the three adds.
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->calls == 5; }));
    auto tips = store->localStoredTips();
    ASSERT_EQ(tips.size(), 3u);
    EXPECT_EQ(std::count_if(tips.begin(), tips.end(), [](auto& t) { return t.tipType == TipType::large; }), 2);
    for (const auto& tip : tips) {
        // The length of a UUID as text: 32 hexadecimal digits and 4 hyphens.
        EXPECT_EQ(tip.identifier.size(), 36u);
        EXPECT_TRUE(std::none_of(tip.identifier.begin(), tip.identifier.end(), [](char c) { return g_ascii_islower(c); }))
            << tip.identifier;
    }
    EXPECT_NE(tips[0].identifier, tips[1].identifier);
    // The delegate saw the tips of the step it was told about.
    EXPECT_EQ(delegate->seen.size(), 3u);
    EXPECT_EQ(sorted(*readCloud()), sorted(tips));
    EXPECT_EQ(sorted(*readLocal()), sorted(tips));
}

TEST_F(TipJarStoreTest, ATipFromAnotherMachineArrivesThroughTheCloudStoresChangeNotification) {
    putLocal(TipJarStore::encode({A}));
    auto store = makeStore();
    // Another process writes the cloud store's file; the store notices and merges.
    auto file = *UbiquitousKeyValueStore::storageURL();
    // Only the tips' entry is replaced in the parsed file, so other keys in it survive the
    // rewrite.
    nlohmann::json values = nlohmann::json::parse(velmora::test::readFile(file));
    values[TipJarStore::storageKey()] = TipJarStore::encode({A, C});
    velmora::test::writeFile(file, values.dump());
    cloud().synchronize();
    // Both conditions are needed: the size shows that C was merged in, and the third call shows
    // that the delegate was told, after the two reports of makeStore.
    ASSERT_TRUE(runMainLoopUntil([&] { return store->localStoredTips().size() == 2 && delegate->calls >= 3; }));
    EXPECT_EQ(sorted(store->localStoredTips()), (std::vector<StoredTip>{A, C}));
    EXPECT_EQ(sorted(*readLocal()), (std::vector<StoredTip>{A, C}));
}

TEST_F(TipJarStoreTest, UnreadableLocalTipsStopLoadMergeAndAddButEveryStepIsStillReported) {
    // Valid JSON with an unknown size, so it is decode that refuses it and not the JSON parser.
    const std::string bad = R"([{"identifier":"X","tipType":"enormous"}])";
    putLocal(bad);
    cloud().set(TipJarStore::storageKey(), TipJarStore::encode({C}));
    auto store = makeStore();
    EXPECT_TRUE(store->localStoredTips().empty());
    store->addTip(TipType::medium);
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->calls == 3; }));
    // Waits until the store has no work left that could still write, as the checks below are about
    // nothing having been written.
    store->waitUntilIdle();
    EXPECT_TRUE(store->localStoredTips().empty());
    // Neither store was written.
    auto data = local->data(TipJarStore::storageKey());
    EXPECT_EQ(std::string(data->begin(), data->end()), bad);
    EXPECT_EQ(readCloud(), std::vector<StoredTip>{C});
}

TEST_F(TipJarStoreTest, UnreadableCloudTipsLetTheLoadShowTheLocalTipsAndAnAddReachOnlyTheLocalStore) {
    putLocal(TipJarStore::encode({A}));
    cloud().set(TipJarStore::storageKey(), "not json");
    auto store = makeStore();
    EXPECT_EQ(store->localStoredTips(), std::vector<StoredTip>{A});
    store->addTip(TipType::large);
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->calls == 3; }));
    // The new tip is in the local store already, but the list in memory keeps its last value,
    // because the step did not get past the unreadable cloud text.
    EXPECT_EQ(store->localStoredTips(), std::vector<StoredTip>{A});
    ASSERT_EQ(readLocal()->size(), 2u);
    EXPECT_EQ(readLocal()->back().tipType, TipType::large);
    EXPECT_EQ(cloud().object(TipJarStore::storageKey()), nlohmann::json("not json"));
}

TEST_F(TipJarStoreTest, WithoutACloudFolderTheTipsStayLocal) {
    // SetUp has just made this folder. It goes before the store is made, and synchronize lets the
    // cloud store notice that first.
    std::filesystem::remove_all(platform::AppGroup::containerURL() / "Cloud");
    cloud().synchronize();
    auto store = makeStore();
    store->addTip(TipType::small);
    // (The folder's removal may be reported as a cloud change too: wait for the tip.)
    ASSERT_TRUE(runMainLoopUntil([&] { return store->localStoredTips().size() == 1; }));
    EXPECT_EQ(readLocal()->size(), 1u);
}

TEST_F(TipJarStoreTest, AGoneDelegateIsNotCalled) {
    auto store = TipJarStore::make(*local, cloud());
    {
        auto shortLived = std::make_shared<CountingDelegate>();
        // The pointer in this block is the only owner, so the delegate dies at the closing brace
        // although the store was given it.
        store->setDelegate(shortLived);
    }
    store->addTip(TipType::small);
    // This finishes the store's own work; the main loop below then delivers what that work has
    // posted.
    store->waitUntilIdle();
    // The notifications run and find nobody; nothing crashes, the tip is there.
    EXPECT_TRUE(runMainLoopUntil([&] { return store->localStoredTips().size() == 1; }));
}
