// The script settings screen's rows and texts, the inputs picker's ticking rule, and
// the coordinator through which every header option is changed.

#include "Velmora/scriptlist/model/LaunchCenterProImportURL.h"
#include "Velmora/scriptlist/model/ScriptSettingsCoordinator.h"
#include "Velmora/scriptlist/model/ScriptSettingsPresenter.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/storage/FileVariablesManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace velmora {
namespace {

using Input = ActionExtensionInput;

FileRepresentationPtr script(const std::string& name, std::vector<Input> inputs = {}) {
    return std::make_shared<FileRepresentation>(
        7, std::nullopt, "/scripts/" + name + ".js", std::make_shared<FileVariables>("magic", "red", false, inputs));
}

const ScriptSettingsRowState* row(const std::vector<ScriptSettingsSection>& sections, ScriptSettingsRow which) {
    for (const auto& section : sections)
        for (const auto& r : section.rows)
            if (r.row == which) return &r;
    return nullptr;
}

TEST(ScriptSettingsPresenter, CountTextsOfInputsAndNotifications) {
    struct Case {
        const char* name;
        std::vector<Input> inputs;
        std::vector<std::string> notificationScripts;
        const char* inputsDetail;
        const char* notificationsDetail;
    };
    const Case cases[] = {
        {"none shows no count", {}, {}, "", ""},
        {"two inputs show the digit 2", {Input::image, Input::url}, {"Weather"}, "2", "1"},
        {"notifications of other scripts are not counted", {Input::plainText}, {"News", "Weather", "Weather2", "Weather"},
         "1", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptSettingsServices services;
        services.scheduledNotificationScriptNames = c.notificationScripts;
        const auto sections = ScriptSettingsPresenter::sections(*script("Weather", c.inputs), services);
        ASSERT_TRUE(row(sections, ScriptSettingsRow::actionExtensionInputs));
        EXPECT_EQ(row(sections, ScriptSettingsRow::actionExtensionInputs)->detail, c.inputsDetail);
        ASSERT_TRUE(row(sections, ScriptSettingsRow::notifications));
        EXPECT_EQ(row(sections, ScriptSettingsRow::notifications)->detail, c.notificationsDetail);
    }
}

TEST(ScriptSettingsPresenter, RowsOfServicesThisBuildLacksAreLeftOut) {
    const auto plain = ScriptSettingsPresenter::sections(*script("Weather"), {});
    EXPECT_FALSE(row(plain, ScriptSettingsRow::siriShortcut));
    EXPECT_FALSE(row(plain, ScriptSettingsRow::notifications));
    EXPECT_FALSE(row(plain, ScriptSettingsRow::addToLaunchCenterPro));
    EXPECT_FALSE(row(plain, ScriptSettingsRow::addToHomeScreen));
    // The rows every build has, with the name and the run link as their details.
    ASSERT_TRUE(row(plain, ScriptSettingsRow::rename));
    EXPECT_EQ(row(plain, ScriptSettingsRow::rename)->detail, "Weather");
    ASSERT_TRUE(row(plain, ScriptSettingsRow::urlScheme));
    EXPECT_EQ(row(plain, ScriptSettingsRow::urlScheme)->detail, "velmora:///run/Weather");
    ASSERT_TRUE(row(plain, ScriptSettingsRow::deleteScript));
    EXPECT_TRUE(row(plain, ScriptSettingsRow::deleteScript)->destructive);
    EXPECT_TRUE(row(plain, ScriptSettingsRow::duplicate)->looksLikeButton);

    ScriptSettingsServices siri;
    siri.hasVoiceShortcuts = true;
    const auto withoutShortcut = ScriptSettingsPresenter::sections(*script("Weather"), siri);
    auto without = row(withoutShortcut, ScriptSettingsRow::siriShortcut);
    ASSERT_TRUE(without);
    EXPECT_EQ(without->title, localized(Localizable::scriptSettingsAddToSiriTitle()));
    EXPECT_TRUE(without->looksLikeButton);
    EXPECT_TRUE(without->detail.empty());
    siri.voiceShortcutPhrase = "Check the weather";
    siri.canOpenLaunchCenterPro = true;
    const auto withShortcut = ScriptSettingsPresenter::sections(*script("Weather"), siri);
    auto with = row(withShortcut, ScriptSettingsRow::siriShortcut);
    EXPECT_EQ(with->detail, "\"Check the weather\"");
    EXPECT_FALSE(with->looksLikeButton);
    EXPECT_TRUE(row(withShortcut, ScriptSettingsRow::addToLaunchCenterPro));
}

// A name holding a direction control read as another in the name row ("Invoicepdf");
// the row shows the control written out. The run link keeps the name that finds the file.
TEST(ScriptSettingsPresenter, TheNameRowShowsADirectionControlWrittenOut) {
    const auto sections = ScriptSettingsPresenter::sections(*script("Invoice\u202Efdp"), {});
    ASSERT_TRUE(row(sections, ScriptSettingsRow::rename));
    EXPECT_EQ(row(sections, ScriptSettingsRow::rename)->detail, "Invoice[U+202E]fdp");
    ASSERT_TRUE(row(sections, ScriptSettingsRow::urlScheme));
    EXPECT_EQ(row(sections, ScriptSettingsRow::urlScheme)->detail, "velmora:///run/Invoice%E2%80%AEfdp");
}

TEST(ScriptSettingsPresenter, RunLinkEscapesTheName) {
    EXPECT_EQ(ScriptSettingsPresenter::runURL("a?b c"), "velmora:///run/a%3Fb%20c");
}

TEST(ScriptSettingsPresenter, TickingAndUntickingInputs) {
    struct Case {
        const char* name;
        std::vector<Input> before;
        Input input;
        bool on;
        std::vector<Input> after;
    };
    const Case cases[] = {
        {"ticking appends in tap order", {Input::image}, Input::plainText, true, {Input::image, Input::plainText}},
        {"ticking a present kind adds nothing", {Input::url, Input::url}, Input::url, true, {Input::url, Input::url}},
        {"unticking removes every entry of the kind", {Input::url, Input::image, Input::url}, Input::url, false,
         {Input::image}},
        {"unticking the last leaves none", {Input::fileURL}, Input::fileURL, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScriptSettingsPresenter::toggledInputs(c.before, c.input, c.on), c.after);
    }
}

struct CountingObserver : ScriptSettingsCoordinatorObserver {
    std::vector<FileRepresentationPtr> seen;
    void scriptSettingsCoordinatorDidUpdate(ScriptSettingsCoordinator&, const FileRepresentationPtr& record) override {
        seen.push_back(record);
    }
};

TEST(ScriptSettingsCoordinator, AChangeWritesTheHeaderOnlyAndTellsObserversOnce) {
    const auto file = test::makeTempDir("settings") / "Weather.js";
    const std::string body = "// not a header line: the body starts here\nlog('sunny')\n";
    test::writeFile(file, "// Variables used by Velmora.\n// These must be at the very top of the file. Do not edit.\n"
                          "// icon-color: red; icon-glyph: magic;\n" + body);
    auto record = std::make_shared<FileRepresentation>(file);
    auto document = ScriptDocument::create(file, record, nullptr);
    document->openSynchronously();
    int saves = 0;
    auto coordinator = ScriptSettingsCoordinator::create(record, nullptr, document, [&](ScriptDocument& d) {
        ++saves;
        d.saveSynchronously();
    });
    auto observer = std::make_shared<CountingObserver>();
    coordinator->addObserver(observer);
    coordinator->addObserver(observer);  // again: still one entry

    coordinator->updateFileVariables([](FileVariables& v) { v.setAlwaysRunInApp(true); });
    coordinator->updateFileVariables([](FileVariables& v) { v.setIconColorName("blue"); });

    EXPECT_EQ(saves, 2);
    ASSERT_EQ(observer->seen.size(), 2u);
    EXPECT_EQ(observer->seen[0], record);
    const auto written = FileVariablesManager::fileVariablesWithBody(test::readFile(file));
    EXPECT_EQ(written.body, body);
    EXPECT_TRUE(written.fileVariables->alwaysRunInApp());
    EXPECT_EQ(written.fileVariables->iconColorName(), "blue");
    EXPECT_EQ(written.fileVariables->iconGlyphName(), "magic");

    // Gone document: the record still changes, nothing is saved; a removed observer hears nothing.
    coordinator->removeObserver(observer.get());
    document.reset();
    coordinator->updateFileVariables([](FileVariables& v) { v.setIconGlyphName("rocket"); });
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(observer->seen.size(), 2u);
    EXPECT_EQ(record->fileVariables()->iconGlyphName(), "rocket");
    EXPECT_TRUE(record->fileVariables()->hasUnsavedChanges());
}

TEST(LaunchCenterProImportURL, EscapesTheActionStrictlyAndTheTitleAsAQuery)
{
    struct Case {
        const char* name;
        std::string url, title;
        std::optional<std::string> link;
    };
    const Case cases[] = {
        {"a run link", "velmora:///run/Weather", "Weather",
         "launch://import?url=velmora%3A%2F%2F%2Frun%2FWeather&title=Weather"},
        {"the action's own query and escapes stay inside its parameter", "velmora:///run/My%20Tools?x=1&y=-_.~",
         "My Tools", "launch://import?url=velmora%3A%2F%2F%2Frun%2FMy%2520Tools%3Fx%3D1%26y%3D%2D%5F%2E%7E&title=My%20Tools"},
        {"a title keeps what a query allows", "a", "Q&A = 1/2?", "launch://import?url=a&title=Q&A%20=%201/2?"},
        {"letters beyond ASCII are escaped as UTF-8", "a", "Café", "launch://import?url=a&title=Caf%C3%A9"},
        {"a title that is no text", "a", "bad\xff", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(launchCenterProImportURL(c.url, c.title), c.link);
    }
}

}  // namespace
}  // namespace velmora
