// The app settings screens in real windows: which rows the settings show for the routes
// the app gives and where a row leads, the theme row following a change made elsewhere,
// the sync switch that cannot turn on without a cloud folder, the static cells' marks
// and controls, and where the licences and About links go.

#include "Velmora/settings/AboutScreen.h"
#include "Velmora/settings/LicensesScreen.h"
#include "Velmora/settings/SettingsScreen.h"
#include "Velmora/ui/StaticCells.h"
#include "Velmora/settings/model/AboutTexts.h"
#include "Velmora/ui/Presentation.h"
#include "platform/BundleInfo.h"
#include "platform/MainQueue.h"
#include "platform/OperationQueue.h"
#include "support/Display.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Row = AppSettingsRow;

struct Shown {
    Gtk::Window parent;
    std::shared_ptr<ui::Presentation> presentation;
};

std::unique_ptr<Shown> present(std::shared_ptr<ui::Screen> screen) {
    auto shown = std::make_unique<Shown>();
    shown->parent.set_default_size(600, 700);
    shown->parent.present();
    shown->presentation = ui::present(shown->parent, std::move(screen), ui::PresentationStyle::sheet);
    return shown;
}

// A route that pushes a plain screen titled `title` and counts its uses.
SettingsRoutes::Route pushing(const std::string& title, int& uses) {
    return [title, &uses](ui::NavigationStack& stack) {
        ++uses;
        stack.push(std::make_shared<ui::WidgetScreen>(title, *Gtk::make_managed<Gtk::Label>(title)));
    };
}

TEST(SettingsScreen, ShowsARowOnlyForARouteTheAppGaveAndTheRowPushesItsScreen) {
    ASSERT_TRUE(test::ensureDisplay());
    int about = 0, licenses = 0, quickActions = 0;
    SettingsRoutes routes;
    routes.about = pushing("About page", about);
    routes.licenses = pushing("Licences page", licenses);
    routes.quickActions = pushing("Quick actions page", quickActions);
    EXPECT_EQ(routes.available(), (std::set<Row>{Row::about, Row::licenses, Row::quickActions}));

    bool closed = false;
    auto screen = std::make_shared<SettingsScreen>(routes, nullptr, [&] { closed = true; });
    auto shown = present(screen);
    // Rows without a route are not there at all; the screen's own rows are.
    for (Row row : {Row::documentation, Row::siriShortcuts, Row::notifications, Row::theme, Row::appIconStyle,
                    Row::editorSettings, Row::fileBookmarks, Row::tipJar, Row::whatsNew})
        EXPECT_EQ(screen->rowButton(row), nullptr) << static_cast<int>(row);
    for (Row row : {Row::about, Row::licenses, Row::quickActions, Row::onlineDocumentation, Row::forum, Row::privacyPolicy})
        EXPECT_NE(screen->rowButton(row), nullptr) << static_cast<int>(row);

    test::click(*screen->rowButton(Row::licenses));
    EXPECT_EQ(licenses, 1);
    EXPECT_EQ(about, 0);
    auto& stack = shown->presentation->navigationStack();
    ASSERT_EQ(stack.depth(), 2u);
    EXPECT_EQ(stack.top().title(), "Licences page");
    stack.pop();
    test::click(*screen->rowButton(Row::quickActions));
    EXPECT_EQ(stack.top().title(), "Quick actions page");

    test::click(screen->closeButton());
    EXPECT_TRUE(closed);
}

TEST(SettingsScreen, TheThemeAndIconRowsFollowTheSettingsChangedElsewhere) {
    ASSERT_TRUE(test::ensureDisplay());
    int uses = 0;
    SettingsRoutes routes;
    routes.theme = pushing("Theme", uses);
    routes.appIconStyle = pushing("App Icon", uses);
    SettingsStore store;
    store.setTheme(Theme::system);
    store.setAppIconStyle(AppIconStyle::blue);
    auto screen = std::make_shared<SettingsScreen>(routes, nullptr, [] {});
    auto shown = present(screen);
    ASSERT_NE(screen->detailLabel(Row::theme), nullptr);
    EXPECT_EQ(screen->detailLabel(Row::theme)->get_text(), "System");
    EXPECT_EQ(screen->detailLabel(Row::appIconStyle)->get_text(), "Blue");

    SettingsStore().setTheme(Theme::dark);
    SettingsStore().setAppIconStyle(AppIconStyle::rainbow);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return screen->detailLabel(Row::theme)->get_text() == "Dark"; }));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return screen->detailLabel(Row::appIconStyle)->get_text() == "Rainbow"; }));
    SettingsStore().setTheme(Theme::system);
    SettingsStore().setAppIconStyle(AppIconStyle::blue);
}

TEST(SettingsScreen, WithoutACloudFolderTheSyncIsTurnedOffAndTheSwitchSlidesBack) {
    ASSERT_TRUE(test::ensureDisplay());
    std::filesystem::remove_all(test::testHome() / "data" / "velmora" / "Cloud");
    SettingsStore().setSyncScriptOrder(true);
    auto watcher = FileRepresentationWatcher::create(std::make_shared<platform::OperationQueue>(1, "test-files"));
    auto screen = std::make_shared<SettingsScreen>(SettingsRoutes{}, watcher, [] {});
    auto shown = present(screen);
    // A stored "on" is turned off when there is nothing to sync with.
    EXPECT_FALSE(SettingsStore().syncScriptOrder());
    EXPECT_FALSE(screen->syncScriptOrderSwitch().get_active());

    screen->syncScriptOrderSwitch().set_active(true);
    Gtk::Window* alert = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        for (Gtk::Window* window : Gtk::Window::list_toplevels())
            if (window->get_visible() && window->has_css_class("alert")) alert = window;
        return alert != nullptr;
    }));
    EXPECT_TRUE(test::findWidget<Gtk::Label>(*alert, [](Gtk::Label& l) { return l.get_text() == "Sync Not Available"; }));
    EXPECT_TRUE(screen->syncScriptOrderSwitch().get_active());
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !screen->syncScriptOrderSwitch().get_active(); }, 3000));
    EXPECT_FALSE(SettingsStore().syncScriptOrder());
    alert->close();
}

TEST(StaticSettingsCells, MarksAndControlsAsTheOwnerSetsThem) {
    ASSERT_TRUE(test::ensureDisplay());
    StaticCheckmarkCell checkmark;
    EXPECT_EQ(checkmark.accessory(), ui::TableCellAccessory::none);
    struct Step {
        bool shows;
        ui::TableCellAccessory accessory;
    };
    // A reused row loses the mark and gets it back.
    for (Step step : {Step{true, ui::TableCellAccessory::checkmark}, Step{false, ui::TableCellAccessory::none},
                      Step{true, ui::TableCellAccessory::checkmark}}) {
        checkmark.setShowsCheckmark(step.shows);
        EXPECT_EQ(checkmark.accessory(), step.accessory) << step.shows;
    }

    StaticDisclosureIndicatorCell disclosure;
    EXPECT_EQ(disclosure.accessory(), ui::TableCellAccessory::disclosureIndicator);
    EXPECT_FALSE(disclosure.textLabel().has_css_class("accent-title"));
    // Changed by hand meanwhile: the next assignment still sets it.
    disclosure.setAccessory(ui::TableCellAccessory::checkmark);
    disclosure.setShowsDisclosureIndicator(true);
    EXPECT_EQ(disclosure.accessory(), ui::TableCellAccessory::disclosureIndicator);
    disclosure.setShowsDisclosureIndicator(false);
    EXPECT_EQ(disclosure.accessory(), ui::TableCellAccessory::none);
    disclosure.setTitleHasButtonColor(true);
    EXPECT_TRUE(disclosure.textLabel().has_css_class("accent-title"));
    disclosure.setTitleHasButtonColor(false);
    EXPECT_FALSE(disclosure.textLabel().has_css_class("accent-title"));

    // Rows whose control takes the tap do not light up; the others keep the default.
    StaticStepperCell stepper;
    StaticSwitchCell switchCell;
    StaticSegmentedControlCell segmented;
    CenteredTitleCell centered;
    StaticButtonDetailCell buttonDetail;
    struct Case {
        const char* name;
        ui::TableCell& cell;
        ui::TableCellSelectionStyle selection;
    };
    for (const Case& c : {Case{"checkmark", checkmark, ui::TableCellSelectionStyle::none},
                          Case{"stepper", stepper, ui::TableCellSelectionStyle::none},
                          Case{"switch", switchCell, ui::TableCellSelectionStyle::none},
                          Case{"segmented", segmented, ui::TableCellSelectionStyle::none},
                          Case{"disclosure", disclosure, ui::TableCellSelectionStyle::defaultStyle},
                          Case{"centred", centered, ui::TableCellSelectionStyle::defaultStyle},
                          Case{"button", buttonDetail, ui::TableCellSelectionStyle::defaultStyle}})
        EXPECT_EQ(c.cell.selectionStyle(), c.selection) << c.name;

    // The controls sit in the rows and are named after their titles.
    stepper.titleLabel().set_text("Font Size");
    switchCell.titleLabel().set_text("Show Line Numbers");
    EXPECT_TRUE(stepper.decrementButton().is_ancestor(stepper));
    EXPECT_TRUE(stepper.incrementButton().is_ancestor(stepper));
    EXPECT_TRUE(switchCell.switchControl().is_ancestor(switchCell));
    EXPECT_EQ(centered.titleLabel().get_xalign(), 0.5f);
    EXPECT_TRUE(buttonDetail.button().is_ancestor(buttonDetail));
    EXPECT_GE(buttonDetail.titleLabel().get_margin_end(), 15);

    auto& segments = segmented.segmentedControl();
    segments.setSegments({"Spaces", "Tabs"});
    int changes = 0;
    segments.signalValueChanged().connect([&] { ++changes; });
    segments.setSelectedSegmentIndex(1);
    EXPECT_EQ(segments.selectedSegmentIndex(), 1u);
    EXPECT_EQ(changes, 0);  // set by the owner: not a choice of the user
    auto* spaces = test::findWidget<Gtk::ToggleButton>(segments, [](Gtk::ToggleButton& b) { return b.get_label() == "Spaces"; });
    ASSERT_NE(spaces, nullptr);
    spaces->set_active(true);
    EXPECT_EQ(segments.selectedSegmentIndex(), 0u);
    EXPECT_EQ(changes, 1);
}

TEST(LicensesScreen, RowsOpenTheirProjectPageAndTheButtonTheLicence) {
    ASSERT_TRUE(test::ensureDisplay());
    auto screen = std::make_shared<LicensesScreen>();
    std::vector<std::string> opened;
    screen->openURL = [&](const std::string& url) { opened.push_back(url); };
    auto shown = present(screen);
    ASSERT_EQ(screen->cells().size(), 3u);
    EXPECT_EQ(screen->cells()[0].size(), 5u);
    EXPECT_EQ(screen->cells()[1].size(), 6u);
    EXPECT_EQ(screen->cells()[2].size(), 1u);
    for (const auto& section : screen->cells())
        for (auto* cell : section) EXPECT_EQ(cell->button().get_label(), "View License");

    auto* tern = screen->cells()[0][1];
    EXPECT_EQ(tern->titleLabel().get_text(), "Tern");
    test::click(tern->button());
    tern->activate();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://github.com/ternjs/tern/blob/master/LICENSE",
                                                "https://github.com/ternjs/tern"}));
}

TEST(AboutScreen, ShowsTheVersionAndTheDevelopersLinkLeadsToTheirPage) {
    ASSERT_TRUE(test::ensureDisplay());
    auto screen = std::make_shared<AboutScreen>();
    std::vector<std::string> opened;
    screen->openURL = [&](const std::string& url) { opened.push_back(url); };
    auto shown = present(screen);
    const std::string version = platform::BundleInfo::version();
    EXPECT_EQ(std::string(screen->nameAndVersionLabel().get_text()), platform::BundleInfo::appName() + " " + version);
    const std::string footer = screen->footerLabel().get_text();
    EXPECT_EQ(footer.rfind(platform::BundleInfo::appName() + " " + version + " (" + platform::BundleInfo::build() + ")\n", 0), 0u)
        << footer;
    EXPECT_NE(footer.find(AboutTexts::developerName), std::string::npos) << footer;
    EXPECT_TRUE(screen->appIconImageView().get_paintable());

    // The label's own link signal: what a click on the name emits.
    gboolean handled = FALSE;
    g_signal_emit_by_name(screen->footerLabel().gobj(), "activate-link", AboutTexts::developerPlaceholderURL, &handled);
    EXPECT_TRUE(handled);
    screen->openLink("https://example.org/page");
    EXPECT_EQ(opened, (std::vector<std::string>{AboutTexts::developerProfileURL, "https://example.org/page"}));
}

}  // namespace
}  // namespace velmora
