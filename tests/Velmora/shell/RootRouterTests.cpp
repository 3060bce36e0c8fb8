// What the root does for each outside request: the dispatch table, read back through
// a recording stand-in for the root; and the pending request of the script list.

#include "Velmora/shell/model/RootRouter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Records each call as a line; "dismiss" closes what is presented unless `refuse` is set.
class RecordingRoot : public RootActions {
public:
    // One line per call, in call order, so a test can compare a whole sequence at once.
    std::vector<std::string> calls;
    // Full copies of the actions behind the "external" lines, for tests that look at an action's
    // fields.
    std::vector<ExternalAction> actions;
    // Plays a presented screen that stays open when asked to close.
    bool refuse = false;

    // The continuation runs inside this call, so whatever it triggers is recorded right after
    // "dismiss" and can be checked as soon as the router returns. When refused, the attempt is
    // still recorded but the continuation is dropped rather than kept for later.
    void dismissPresentedOnScriptList(std::function<void()> then) override {
        calls.push_back("dismiss");
        if (!refuse) then();
    }
    void presentAlert(const std::string& title, const std::string& message, const std::string& ok) override {
        calls.push_back("alert " + title + " | " + message + " | " + ok);
    }
    // Records the bare file name, so the expected lines do not depend on the temporary folder.
    void importFile(const std::filesystem::path& file, bool javaScript) override {
        calls.push_back(std::string(javaScript ? "import js " : "import velmora ") + file.filename().string());
    }
    // The line "external" shows where the action falls among the other calls; the copy keeps its
    // details. Both grow together, but clearing `calls` leaves `actions` as it was.
    void performExternalAction(const ExternalAction& action) override {
        calls.push_back("external");
        actions.push_back(action);
    }
    void runInlineCode(const ContinueUserActivityAction::SiriShortcutArguments& arguments) override {
        calls.push_back("inline " + arguments.source.value);
    }
    void handleXCallbackURL(const std::string& url) override { calls.push_back("x-callback " + url); }
    void openDocumentation(const std::string& url) override { calls.push_back("documentation " + url); }
    void openGalleryScript(const std::string& url) override { calls.push_back("gallery " + url); }
    void openExternalURL(const std::string& url) override { calls.push_back("open " + url); }
    void presentTipJar() override { calls.push_back("tip jar"); }
    void addScript() override { calls.push_back("add"); }
};

TEST(RootRouter, URLsFollowTheDispatchTable) {
    struct Case {
        std::string url;
        std::vector<std::string> calls;
    };
    auto downloads = test::makeTempDir("downloads");
    test::writeFile(downloads / "a.velmora", "{}");
    test::writeFile(downloads / "b.js", "");
    const std::vector<Case> cases = {
        {"velmora:///run?scriptName=A", {"dismiss", "external"}},
        {"velmora:///open/A", {"dismiss", "external"}},
        {"velmora://action-extension/run?documentIdentifier=4", {"dismiss", "external"}},
        {"velmora://x-callback-url/success?x=1", {"x-callback velmora://x-callback-url/success?x=1"}},
        {"https://velmora.app/gallery/1", {"gallery https://velmora.app/gallery/1"}},
        {"https://docs.velmora.app/Data", {"documentation https://docs.velmora.app/Data"}},
        {"velmora://widget/openURL?url=https%3A%2F%2Fexample.com", {"open https://example.com"}},
        {"velmora:///", {}},
        {"velmora:///tipJar", {"dismiss", "tip jar"}},
        {"velmora:///add", {"dismiss", "add"}},
        {"file://" + (downloads / "a.velmora").string(), {"dismiss", "import velmora a.velmora"}},
        {"file://" + (downloads / "b.js").string(), {"dismiss", "import js b.js"}},
        {"velmora://run?scriptName=A", {}},  // checked below
    };
    // Each URL gets a fresh root, so calls from one row cannot leak into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        RecordingRoot root;
        RootRouter(root).handleURL(c.url);
        if (c.url == "velmora://run?scriptName=A") {
            // The alert's texts come from the catalog; check its shape rather than the wording.
            ASSERT_EQ(root.calls.size(), 2u);
            EXPECT_EQ(root.calls[0], "dismiss");
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            EXPECT_EQ(root.calls[1].rfind("alert ", 0), 0u);
            continue;
        }
        EXPECT_EQ(root.calls, c.calls);
    }
}

TEST(RootRouter, RunRequestsCarryTheirParametersAndAScreenThatRefusesToCloseHoldsOpenRequests) {
    RecordingRoot root;
    RootRouter router(root);
    // The name holds an escaped question mark: a%3Fb must arrive as a?b, without being taken for
    // the start of another query. The extra k=v travels along in the query parameters.
    router.handleURL("velmora:///runFromHomeScreen?scriptName=a%3Fb&k=v");
    ASSERT_EQ(root.actions.size(), 1u);
    EXPECT_EQ(root.actions[0].kind, ExternalAction::Kind::runScriptWithFileName);
    EXPECT_EQ(root.actions[0].fileName, "a?b");
    EXPECT_TRUE(root.actions[0].runsFromHomeScreen);
    EXPECT_EQ(root.actions[0].queryParameters.at("k"), "v");

    // The same root goes on with one action already recorded, so a count that stays at 1 proves
    // the open request never reached it.
    root.refuse = true;
    router.handleURL("velmora:///open/A");
    EXPECT_EQ(root.actions.size(), 1u) << "nothing happens while the presented screen stays";
}

// Activities and quick actions end in the same external actions as URLs: the search identifier
// openscript-5 becomes document identifier 5, and the web page's path /open/B becomes the file
// name B.
TEST(RootRouter, ActivitiesAndQuickActions) {
    RecordingRoot root;
    RootRouter router(root);
    router.handleUserActivity(UserActivity::fromJSON(R"({"userInfo": {"kCSSearchableItemActivityIdentifier": "openscript-5"}})"));
    router.handleUserActivity(UserActivity::fromJSON(R"({"webpageURL": "https://open.velmora.app/open/B"})"));
    router.handleUserActivity(UserActivity::fromJSON(
        R"({"interaction": {"intent": {"intent": "RunScriptInlineIntent", "script": "2 + 2"}}})"));
    // An activity with nothing in it must be ignored. That is why two actions are expected after
    // four activities, and why the inline run is still the last call.
    router.handleUserActivity(UserActivity::fromJSON("{}"));
    ASSERT_EQ(root.actions.size(), 2u);
    EXPECT_EQ(root.actions[0].kind, ExternalAction::Kind::openScriptWithDocumentIdentifier);
    EXPECT_EQ(root.actions[0].documentIdentifier, 5);
    EXPECT_EQ(root.actions[1].kind, ExternalAction::Kind::openScriptWithFileName);
    EXPECT_EQ(root.actions[1].fileName, "B");
    EXPECT_EQ(root.calls.back(), "inline 2 + 2");

    // Clears only the lines. The two earlier actions remain, so the checks below read the newest
    // one with back().
    root.calls.clear();
    router.handleShortcutItem(ApplicationShortcutItemManager::makeShortcutItem("A", 9, std::nullopt));
    // This item and the next two must do nothing: one has a foreign type, one has the right type
    // but no document identifier, and one is absent. The single dismiss and external pair below
    // belongs to the first item.
    router.handleShortcutItem(ShortcutItem{"other.type", "A", std::nullopt, 9, true});
    router.handleShortcutItem(ShortcutItem{ApplicationShortcutItemManager::runScriptType(), "A", std::nullopt, std::nullopt, true});
    router.handleShortcutItem(std::nullopt);
    EXPECT_EQ(root.calls, (std::vector<std::string>{"dismiss", "external"}));
    EXPECT_EQ(root.actions.back().kind, ExternalAction::Kind::runScriptWithDocumentIdentifier);
    EXPECT_EQ(root.actions.back().documentIdentifier, 9);
}

// A shortcut that continues in the app gives a script run by name the same inputs as
// inline code: its Siri arguments, its Shortcuts parameters and its input items.
TEST(RootRouter, AShortcutContinuingInTheAppHandsItsInputsToAScriptRunByName) {
    RecordingRoot root;
    RootRouter router(root);
    router.handleUserActivity(UserActivity::fromJSON(R"({"interaction": {"intent": {
        "intent": "ParameterizedRunScriptIntent", "fileName": "Daily", "texts": ["hi", "there"],
        "parameter": [{"typeIdentifier": "public.json", "data": "eyJuIjogNDJ9"}]}}})"));
    // The arguments are JSON inside a JSON string, so they need a second parse; the list of key
    // and value objects then becomes a map from city to Oslo.
    router.handleUserActivity(UserActivity::fromJSON(R"({"interaction": {"intent": {
        "intent": "RunScriptWithArgumentsIntent", "fileName": "Weekly",
        "encodedArguments": "[{\"key\": \"city\", \"value\": \"Oslo\"}]"}}})"));
    ASSERT_EQ(root.actions.size(), 2u);

    const ExternalAction& parameterized = root.actions[0];
    EXPECT_EQ(parameterized.kind, ExternalAction::Kind::runScriptWithFileName);
    EXPECT_EQ(parameterized.fileName, "Daily");
    ASSERT_EQ(parameterized.inputItems.size(), 2u);
    EXPECT_EQ(std::get<ScriptInputItem::PlainText>(parameterized.inputItems[0].value).text, "hi");
    EXPECT_EQ(std::get<ScriptInputItem::PlainText>(parameterized.inputItems[1].value).text, "there");
    ASSERT_TRUE(parameterized.shortcutParameters);
    ASSERT_EQ(parameterized.shortcutParameters->size(), 1u);
    // The parameter's data is compared after parsing, as an object whose n is 42. The doubled
    // braces build an object with one member, not an array.
    EXPECT_EQ(std::get<RunScriptIntentInputParameter::JSON>((*parameterized.shortcutParameters)[0].value).value,
              nlohmann::json({{"n", 42}}));
    EXPECT_TRUE(parameterized.queryParameters.empty());

    const ExternalAction& withArguments = root.actions[1];
    EXPECT_EQ(withArguments.fileName, "Weekly");
    EXPECT_EQ(withArguments.siriShortcutArguments, (std::map<std::string, std::string>{{"city", "Oslo"}}));
    // Absent, not merely empty: this intent brought no Shortcuts parameters, while the one above
    // did.
    EXPECT_FALSE(withArguments.shortcutParameters);
    EXPECT_TRUE(withArguments.inputItems.empty());
}

TEST(ExternalActionQueue, WaitsForItsScriptAndANewerRequestReplacesIt) {
    ExternalActionQueue queue;
    ExternalAction open{ExternalAction::Kind::openScriptWithFileName};
    open.fileName = "Cafe\xCC\x81";  // "Café" with a combining accent
    queue.set(open);
    // A take that finds no matching script returns nothing and keeps the request, so it can be
    // tried again when the list changes.
    EXPECT_FALSE(queue.take({{1, "Other"}}));
    EXPECT_TRUE(queue.pending());
    // The listed name uses the single composed letter, the request a plain e followed by an
    // accent. The bytes differ, yet the two must match.
    auto taken = queue.take({{1, "Other"}, {2, "Caf\xC3\xA9"}});
    ASSERT_TRUE(taken);
    // The second value is the position in the list passed to take, so the script with identifier 2
    // is found at 1.
    EXPECT_EQ(taken->second, 1u);
    EXPECT_FALSE(queue.pending());

    // There is room for one request: setting 8 discards 7. The failed take for 7 must also leave 8
    // in place for the last check.
    queue.set(ExternalAction{ExternalAction::Kind::runScriptWithDocumentIdentifier, 7});
    queue.set(ExternalAction{ExternalAction::Kind::openScriptWithDocumentIdentifier, 8});
    EXPECT_FALSE(queue.take({{7, "Seven"}})) << "the newer request replaced the older one";
    EXPECT_TRUE(queue.take({{8, "Eight"}}));
}

}  // namespace
}  // namespace velmora
