/*
 * Checks how release notes are decoded and when they are offered to the user. The decoding tests
 * pass JSON straight to `WhatsNewText::decode`; the manager tests describe a situation as a
 * `Scenario`, and `managerFor` turns it into a resource file, recorded settings and a bundle
 * version supplied by a closure. The manager then decides between showing, not showing and
 * failing. Settings are the state that carries over between calls, so the table and the completion
 * test take a suite from `freshSuite`, and marking a version as seen must change the next
 * decision.
 */
#include "VelmoraKit/settings/AppInfoStore.h"
#include "VelmoraKit/releasenotes/WhatsNewManager.h"

#include "platform/BundleInfo.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace velmora;
using platform::UserDefaults;
using ShowKind = WhatsNewTextShowResult::Kind;
using ErrorKind = WhatsNewManagerError::Kind;

TEST(WhatsNewText, DecodesDocumentsOrFailsWhole) {
    auto text = WhatsNewText::decode(R"({
        "version": "2.0", "extra": 1,
        "sections": [
            {"title": "Hello", "body": [{"type": "new", "text": "A"}, {"type": "bugfix", "text": "B", "x": 2}]},
            {"title": null, "body": []},
            {"body": [{"type": "general", "text": ""}]}
        ]})");
    // "2.0" has two components and is read as 2.0.0. The unknown keys `extra` and `x` in the
    // document are ignored rather than refused.
    EXPECT_EQ(text.version, (SemanticVersion{2, 0, 0}));
    ASSERT_EQ(text.sections.size(), 3u);
    EXPECT_EQ(text.sections[0].title, "Hello");
    EXPECT_EQ(text.sections[0].body, (std::vector<WhatsNewText::BodyItem>{{WhatsNewText::ItemType::new_, "A"},
                                                                          {WhatsNewText::ItemType::bugfix, "B"}}));
    // A null title and an absent title both decode to no title, while a missing body is refused in
    // the table below.
    EXPECT_FALSE(text.sections[1].title);
    EXPECT_TRUE(text.sections[1].body.empty());
    EXPECT_FALSE(text.sections[2].title);
    EXPECT_TRUE(WhatsNewText::decode(R"({"version": "1.0", "sections": []})").sections.empty());

    // `versionError` picks the exception type: a version string that breaks the version rules
    // raises `SemanticVersionError`, and the other defects raise `WhatsNewDecodingError`.
    struct Bad {
        const char* name;
        const char* json;
        bool versionError;
    };
    // The two version rows part ways on the JSON type. The string "2" gets as far as the version
    // rules and fails for having one component, but the number 2.0 is not a string and already
    // fails as a decoding error.
    const Bad bad[] = {
        {"type differs in case", R"({"version":"1.0","sections":[{"body":[{"type":"New","text":"a"}]}]})", false},
        {"unknown type", R"({"version":"1.0","sections":[{"body":[{"type":"feature","text":"a"}]}]})", false},
        {"version of one component", R"({"version":"2","sections":[]})", true},
        {"version as a number", R"({"version":2.0,"sections":[]})", false},
        {"missing sections", R"({"version":"1.0"})", false},
        {"sections null", R"({"version":"1.0","sections":null})", false},
        {"missing body", R"({"version":"1.0","sections":[{"title":"t"}]})", false},
        {"title a number", R"({"version":"1.0","sections":[{"title":1,"body":[]}]})", false},
        {"text missing", R"({"version":"1.0","sections":[{"body":[{"type":"new"}]}]})", false},
        {"top level array", R"([])", false},
        {"not json", "{", false},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        if (b.versionError) {
            // Written as try and catch because the kind inside the exception has to be compared,
            // which `EXPECT_THROW` does not allow. `ADD_FAILURE` is reached only when `decode`
            // returns normally.
            try {
                WhatsNewText::decode(b.json);
                ADD_FAILURE();
            } catch (const SemanticVersionError& e) {
                EXPECT_EQ(e.kind(), SemanticVersionError::Kind::unsupportedNumberOfComponents);
            }
        } else {
            EXPECT_THROW(WhatsNewText::decode(b.json), WhatsNewDecodingError);
        }
    }
}

TEST(WhatsNewText, ShippedResourceParsesAndMatchesTheProjectVersion) {
    auto text = WhatsNewText::decode(velmora::test::readFile(std::string(VELMORA_TEST_RESOURCES_DIR) + "/whats_new.json"));
    // The shipped notes must carry the version of the build, so raising the project version means
    // changing the resource and the literal below together with it.
    EXPECT_EQ(text.version, SemanticVersion::parse(platform::BundleInfo::version()));
    EXPECT_EQ(platform::BundleInfo::version(), "1.0.0");
    EXPECT_FALSE(text.sections.empty());

    // The manager of the running build finds the same resource.
    auto loaded = WhatsNewManager().readWhatsNewText();
    // Loading gives a variant, and the assertion stops the test before `std::get` could throw on
    // the error alternative.
    ASSERT_TRUE(std::holds_alternative<WhatsNewText>(loaded));
    EXPECT_EQ(std::get<WhatsNewText>(loaded).sections, text.sections);
}

namespace {

// One row of the decision table. Rows are initialised by position, so the order of the fields is
// part of every row and a new field is best added at the end with a default.
struct Scenario {
    const char* name;
    std::optional<std::string> stored;      // previous version recorded
    std::optional<std::string> bundle;      // the app's version
    std::optional<std::string> document;    // the resource's content; none: no file
    // Script creations and the review prompt are signs of earlier use. With no stored version they
    // tell an update from a new installation: the same 1.4 gives `dontShow` with neither and
    // `show` with either of them.
    int scriptsCreated = 0;
    bool prompted = false;
    ShowKind expected;
    std::optional<ErrorKind> error = std::nullopt;
};

// The version is pasted in without JSON escaping, so it must not contain quotes or backslashes.
// "1.4" becomes a document with that version and one section holding one item.
std::string documentFor(const std::string& version) {
    return R"({"version":")" + version + R"(","sections":[{"title":"T","body":[{"type":"new","text":"x"}]}]})";
}

// The settings are seeded before the manager exists, all through the same suite the manager is
// given. A caller can keep its own `UserDefaults` object and still read what the manager records.
WhatsNewManager managerFor(const Scenario& s, UserDefaults defaults) {
    auto dir = velmora::test::makeTempDir("whats-new");
    auto path = dir / "whats_new.json";
    // Without a document nothing is written, yet the path is still handed to the manager. That is
    // how the row "no resource" gets its file-not-found error.
    if (s.document) velmora::test::writeFile(path, *s.document);
    if (s.stored) defaults.set(WhatsNewManager::previousVersionKey(), *s.stored);
    AppEventsStore events(defaults);
    for (int i = 0; i < s.scriptsCreated; ++i) events.scriptCreatedEvent();
    if (s.prompted) AppInfoStore(defaults).setHavePromptedForReview(true);
    // The closure holds its own copy of the version, so the returned manager does not depend on
    // the scenario staying alive.
    auto bundle = s.bundle;
    return WhatsNewManager({[bundle] { return bundle; }, path, defaults});
}

// The counter yields "whats-new-0", "whats-new-1" and so on, which keeps a version stored for one
// row from deciding the next. The names are unique within one process only.
UserDefaults freshSuite() {
    static int counter = 0;
    return UserDefaults("whats-new-" + std::to_string(counter++));
}

}  // namespace

TEST(WhatsNewManager, DecisionTable) {
    // Showing needs two things: a recorded version older than the bundle's, or signs of use when
    // none is recorded, and a document for exactly the bundle's version. With 1.3 stored and 1.4
    // running, a document for 1.3.9 is not shown, while 1.4 and 1.4.0 count as equal.
    const Scenario scenarios[] = {
        {"new installation without activity", std::nullopt, "1.4", documentFor("1.4"), 0, false, ShowKind::dontShow},
        {"no stored value, one script created", std::nullopt, "1.4", documentFor("1.4"), 1, false, ShowKind::show},
        {"no stored value, prompted for review", std::nullopt, "1.4", documentFor("1.4"), 0, true, ShowKind::show},
        {"stored older", "1.3", "1.4", documentFor("1.4"), 0, false, ShowKind::show},
        {"stored equal", "1.4", "1.4", documentFor("1.4"), 0, false, ShowKind::dontShow},
        {"stored newer", "1.5", "1.4", documentFor("1.4"), 0, false, ShowKind::dontShow},
        {"document for another release", "1.3", "1.4", documentFor("1.3.9"), 0, false, ShowKind::dontShow},
        {"1.4 equals 1.4.0", "1.3", "1.4.0", documentFor("1.4"), 0, false, ShowKind::show},
        {"stored text is no version", "latest", "1.4", documentFor("1.4"), 0, false, ShowKind::dontShow},
        {"no resource", "1.3", "1.4", std::nullopt, 0, false, ShowKind::failure, ErrorKind::whatsNewFileNotFound},
        {"bad item type", "1.3", "1.4",
         std::string(R"({"version":"1.4","sections":[{"body":[{"type":"fix","text":"x"}]}]})"), 0, false,
         ShowKind::failure, ErrorKind::failedParsingWhatsNewFile},
        {"stored version but no bundle version", "1.3", std::nullopt, documentFor("1.4"), 0, false,
         ShowKind::dontShow},
        {"activity but unreadable bundle version", std::nullopt, "one", documentFor("1.4"), 1, false,
         ShowKind::failure, ErrorKind::failedReadingCurrentVersion},
    };
    for (const auto& s : scenarios) {
        SCOPED_TRACE(s.name);
        auto result = managerFor(s, freshSuite()).determineShowResult();
        EXPECT_EQ(result.kind, s.expected);
        // The text must be present for `show` and absent for both other kinds, so a failure may
        // not carry notes.
        EXPECT_EQ(result.text.has_value(), s.expected == ShowKind::show);
        if (s.error) {
            ASSERT_TRUE(result.error);
            EXPECT_EQ(result.error->kind(), *s.error);
        }
    }
}

// Settings that cannot be written (a folder stands where the suite's lock file goes; a
// read-only or full disk is alike) ended the app at its start: the notes were marked
// seen from the main queue, and the failed write escaped it.
TEST(WhatsNewManager, MarkingWhereSettingsCannotBeWrittenChangesNothing) {
    const std::string name = "whats-new-unwritable";
    // `create_directories` does not fail when the folder already exists, so a folder left by an
    // earlier run does no harm.
    std::filesystem::create_directories(UserDefaults::preferencesDirectory() / (name + ".lock"));
    UserDefaults defaults(name);
    // No stored version, no scripts and no prompt means `managerFor` writes no setting itself,
    // which leaves the marking as the only write under test.
    Scenario s{"", std::nullopt, "1.4", documentFor("1.4"), 0, false, ShowKind::show};
    auto manager = managerFor(s, defaults);
    EXPECT_NO_THROW(manager.markCurrentVersionAsSeen());
    EXPECT_FALSE(defaults.string(WhatsNewManager::previousVersionKey()));
}

TEST(WhatsNewManager, CompletionsRunOffTheMainThreadAndMarkingRecordsTheVersion) {
    auto defaults = freshSuite();
    Scenario s{"", "1.3", "1.4", documentFor("1.4"), 0, false, ShowKind::show};
    auto manager = managerFor(s, defaults);

    // `onMainThread` starts as true so that the check below passes only if the callback really
    // compared the threads.
    std::atomic<bool> done{false}, onMainThread{true};
    std::optional<WhatsNewTextShowResult> result;
    auto mainThread = std::this_thread::get_id();
    manager.loadWhatsNewIfNeeded([&](WhatsNewTextShowResult r) {
        onMainThread = std::this_thread::get_id() == mainThread;
        // The result is stored before `done` is set. The waiting thread reads `result` only after
        // seeing the atomic flag, and that order makes the plain optional safe to read there.
        result = std::move(r);
        done = true;
    });
    ASSERT_TRUE(velmora::test::runMainLoopUntil([&] { return done.load(); }));
    EXPECT_FALSE(onMainThread);
    EXPECT_EQ(result->kind, ShowKind::show);

    manager.markCurrentVersionAsSeen();
    EXPECT_EQ(defaults.string(WhatsNewManager::previousVersionKey()), "1.4");
    // The recorded 1.4 now equals the bundle's 1.4, so the same manager that answered `show`
    // answers `dontShow`.
    EXPECT_EQ(manager.determineShowResult().kind, ShowKind::dontShow);

    // Loading without the decision gives the document whatever was recorded.
    done = false;
    // `done` is back to false before the second load begins; otherwise the wait would end at once
    // and `loaded` would be read while still empty.
    std::optional<WhatsNewLoadResult> loaded;
    manager.loadWhatsNew([&](WhatsNewLoadResult r) {
        loaded = std::move(r);
        done = true;
    });
    ASSERT_TRUE(velmora::test::runMainLoopUntil([&] { return done.load(); }));
    EXPECT_TRUE(std::holds_alternative<WhatsNewText>(*loaded));
}
