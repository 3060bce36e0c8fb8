// The app's run context over a real window: the date picker sheet answering the script,
// the JSON previewer walked down into a nested object, a file picked in the file chooser
// reaching the script, and an alert answered by typing; the names presented windows are
// listed by, and a table's header texts read as headings. Each saves a PNG to look at.

#include "Velmora/apprun/AppExecutorHooks.h"
#include "Velmora/apprun/PreviewScreens.h"
#include "Velmora/apprun/model/JSONPreviewModel.h"
#include "Velmora/apprun/model/DictationManager.h"
#include "Velmora/apprun/model/OfflineSpeechRecognizer.h"
#include "Velmora/ui/NavigationStack.h"
#include "Velmora/ui/Presentation.h"
#include "Velmora/ui/Style.h"
#include "VelmoraKit/bridges/UITableBridges.h"
#include "VelmoraKit/bridges/web/QuickLookBridge.h"
#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/widgets/WidgetData.h"
#include "platform/GRef.h"
#include "support/Display.h"
#include "support/PictureInk.h"
#include "support/PrivateSoundServer.h"
#include "support/ScreenPng.h"
#include "VelmoraKit/runtime/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

namespace velmora {
namespace {

namespace fs = std::filesystem;

struct PickerWindowOwner : AppExecutorHooksDelegate {
    Gtk::Window* window = nullptr;
    Gtk::Window* presentationWindow() override { return window; }
};

using test::findWidget;

Gtk::Button* buttonLabelled(Gtk::Widget& root, const Glib::ustring& label) {
    return findWidget<Gtk::Button>(root, [&](Gtk::Button& b) { return b.get_label() == label && b.is_drawable(); });
}

// The row buttons a list shows on screen, top to bottom, with their titles, once it
// has been laid out and shows some.
std::vector<std::pair<Gtk::Button*, std::string>> rowsOnScreen(Gtk::Widget& list) {
    std::vector<std::tuple<double, Gtk::Button*, std::string>> rows;
    test::runMainLoopUntil(
        [&] {
            rows.clear();
            std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
                if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) {
                    graphene_rect_t bounds;
                    auto* title = findWidget<Gtk::Label>(*button);
                    if (title && test::showsIn(*button, list) &&
                        gtk_widget_compute_bounds(GTK_WIDGET(button->gobj()), list.gobj(), &bounds))
                        rows.emplace_back(bounds.origin.y, button, title->get_text());
                    return;
                }
                for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) walk(*child);
            };
            walk(list);
            return !rows.empty();
        },
        5000);
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
    std::vector<std::pair<Gtk::Button*, std::string>> shown;
    for (auto& row : rows) shown.emplace_back(std::get<1>(row), std::get<2>(row));
    return shown;
}

// The titles of the rows the list shows on screen, top to bottom.
std::vector<std::string> rowTitles(Gtk::Widget& list) {
    std::vector<std::string> titles;
    for (auto& row : rowsOnScreen(list)) titles.push_back(row.second);
    return titles;
}

// The row button the list shows on screen with the title `title`, once it shows it.
Gtk::Button* rowTitled(Gtk::Widget& list, const std::string& title) {
    Gtk::Button* found = nullptr;
    test::runMainLoopUntil(
        [&] {
            for (auto& row : rowsOnScreen(list))
                if (row.second == title) found = row.first;
            return found != nullptr;
        },
        5000);
    return found;
}

Gtk::Window* shownAbove(Gtk::Window& parent) {
    for (auto* window : Gtk::Window::list_toplevels())
        if (window->get_transient_for() == &parent && window->get_visible() && window->get_mapped()) return window;
    return nullptr;
}

void snapshot(Gtk::Window& window, const std::string& name) { EXPECT_TRUE(test::saveWindowPng(window, name)) << name; }

// Waits for a file chooser dialog above `parent` other than `except`.
Gtk::FileChooserDialog* chooserAbove(Gtk::Window& parent, Gtk::Window* except = nullptr) {
    Gtk::FileChooserDialog* chooser = nullptr;
    test::runMainLoopUntil([&] {
        auto* shown = shownAbove(parent);
        chooser = shown != except ? dynamic_cast<Gtk::FileChooserDialog*>(shown) : nullptr;
        return chooser != nullptr;
    }, 10000);
    return chooser;
}

// Selects `file` in an open-mode chooser once its folder has loaded.
bool selectFile(Gtk::FileChooserDialog& chooser, const fs::path& file) {
    // A chooser still loading its starting folder may drop a selection made meanwhile:
    // select again until it holds, as a user would click again. Each selection starts
    // the folder loading anew, so the waits between them double: on a busy machine a
    // load can take longer than a fixed wait, and every load would be cut short.
    const auto started = std::chrono::steady_clock::now();
    auto nextAttempt = std::chrono::milliseconds(0), wait = std::chrono::milliseconds(500);
    return test::runMainLoopUntil([&] {
        if (std::chrono::steady_clock::now() - started >= nextAttempt) {
            nextAttempt += wait;
            wait *= 2;
            chooser.set_file(Gio::File::create_for_path(file.string()));
        }
        auto chosen = chooser.get_file();
        return chosen && chosen->get_path() == file.string();
    }, 60000);
}

class PickerScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(test::ensureDisplay());
        ui::installStyle(fs::path(VELMORA_TEST_RESOURCES_DIR) / "ui" / "velmora.css");
    }
    void SetUp() override {
        parent.set_default_size(700, 560);
        parent.set_title("Script");
        parent.present();
        owner->window = &parent;
        hooks->delegate = owner;
        run.request.hooks = hooks;
    }
    void start(const std::string& source) { run.start(source, test::ScriptRun::inlineInfo()); }
    std::vector<std::string> finish() {
        EXPECT_TRUE(test::runMainLoopUntil([&] { return run.delegate.ends > 0; }, 10000)) << "the run never ended";
        test::ScriptRun::settle();
        return run.delegate.events;
    }
    Gtk::Window* waitForWindow() {
        Gtk::Window* shown = nullptr;
        EXPECT_TRUE(test::runMainLoopUntil([&] { return (shown = shownAbove(parent)) != nullptr; }, 10000));
        return shown;
    }
    // Closes a shown table by its Close button; what the run reported by its end.
    std::vector<std::string> closeTable(Gtk::Window& shown) {
        auto* close = findWidget<Gtk::Button>(shown, [](Gtk::Button& b) { return b.get_label() == "Close"; });
        EXPECT_TRUE(close);
        if (!close) return {};
        test::click(*close);
        return finish();
    }

    test::ScriptRun run;
    Gtk::Window parent;
    std::shared_ptr<PickerWindowOwner> owner = std::make_shared<PickerWindowOwner>();
    std::shared_ptr<AppExecutorHooks> hooks = std::make_shared<AppExecutorHooks>();
};

TEST_F(PickerScreens, TheDatePickerAnswersDoneWithThePickedDay) {
    start("let p = new DatePicker(); p.initialDate = new Date(2024, 4, 17, 10, 30)\n"
          "let d = await p.pickDateAndTime()\n"
          "log([d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(), d.getMinutes()].join(' '))");
    Gtk::Window* sheet = waitForWindow();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->get_title().raw(), "Pick a Date and Time");
    auto* day = findWidget<Gtk::SpinButton>(*sheet, [](Gtk::SpinButton& s) { return s.get_adjustment()->get_upper() == 31; });
    auto* minute = findWidget<Gtk::SpinButton>(*sheet, [](Gtk::SpinButton& s) { return s.get_adjustment()->get_upper() == 59; });
    ASSERT_TRUE(day && minute);
    EXPECT_EQ(day->get_value_as_int(), 17);
    // The user picks the 20th at 10:45.
    day->set_value(20);
    minute->set_value(45);
    snapshot(*sheet, "date-picker.png");
    auto* done = buttonLabelled(*sheet, localized(Localizable::appDoneButtonTitle()));
    ASSERT_TRUE(done);
    test::click(*done);
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:2024 5 20 10 45", "end:nil"}));
    EXPECT_FALSE(shownAbove(parent));
}

// The sheet's number fields in the order they show: year, month, day, then hour and minute.
std::vector<Gtk::SpinButton*> fieldsOf(Gtk::Widget& sheet) {
    std::vector<Gtk::SpinButton*> fields;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
        if (auto* field = dynamic_cast<Gtk::SpinButton*>(&widget)) fields.push_back(field);
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) walk(*child);
    };
    walk(sheet);
    return fields;
}

// A time is picked on the picker's own day (the initial date's), not on the day Done
// is pressed; the limits apply to what the fields show, so the sheet never shows a date
// that Done would replace.
TEST_F(PickerScreens, TheDatePickerAnswersOnItsOwnDayWithinItsLimits) {
    struct Case {
        const char* name;
        const char* setup;
        const char* pick;
        std::vector<int> shown;       // the fields when the sheet appears
        std::vector<int> turnedTo;    // what the user sets (-1 leaves a field)
        std::vector<int> shownAfter;  // the fields after the user's turn
        const char* answer;
    };
    const Case cases[] = {
        {"a time on the initial date's day", "p.initialDate = new Date(2024, 0, 25, 9, 15)", "pickTime", {9, 15}, {10, 40},
         {10, 40}, "log:2024 1 25 10 40"},
        // The limits are moments: the date shown is the nearest one the picker allows.
        {"an initial date past the maximum shows the maximum",
         "p.minimumDate = new Date(2024, 0, 10); p.maximumDate = new Date(2024, 0, 20, 12, 0);"
         " p.initialDate = new Date(2024, 0, 25, 9, 15)",
         "pickDate", {2024, 1, 20}, {-1, -1, -1}, {2024, 1, 20}, "log:2024 1 20 12 0"},
        {"a day turned below the minimum turns back to it",
         "p.minimumDate = new Date(2024, 0, 10, 8, 0); p.maximumDate = new Date(2024, 0, 20);"
         " p.initialDate = new Date(2024, 0, 15, 9, 15)",
         "pickDateAndTime", {2024, 1, 15, 9, 15}, {-1, -1, 5, -1, -1}, {2024, 1, 10, 8, 0}, "log:2024 1 10 8 0"},
        {"a time turned past the maximum on its last day",
         "p.minimumDate = new Date(2024, 0, 10); p.maximumDate = new Date(2024, 0, 20, 12, 30);"
         " p.initialDate = new Date(2024, 0, 20, 9, 15)",
         "pickTime", {9, 15}, {14, -1}, {12, 30}, "log:2024 1 20 12 30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run.delegate.events.clear();
        run.delegate.ends = 0;
        start(std::string("let p = new DatePicker(); ") + c.setup + "\nlet d = await p." + c.pick + "()\n"
              "log([d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(), d.getMinutes()].join(' '))");
        Gtk::Window* sheet = waitForWindow();
        ASSERT_TRUE(sheet);
        auto fields = fieldsOf(*sheet);
        ASSERT_EQ(fields.size(), c.shown.size());
        auto values = [&] {
            std::vector<int> shown;
            for (auto* field : fields) shown.push_back(field->get_value_as_int());
            return shown;
        };
        EXPECT_EQ(values(), c.shown);
        for (size_t i = 0; i < fields.size(); ++i)
            if (c.turnedTo[i] >= 0) fields[i]->set_value(c.turnedTo[i]);
        EXPECT_EQ(values(), c.shownAfter);
        auto* done = buttonLabelled(*sheet, localized(Localizable::appDoneButtonTitle()));
        ASSERT_TRUE(done);
        test::click(*done);
        EXPECT_EQ(finish(), (std::vector<std::string>{c.answer, "end:nil"}));
    }
}

// A script's Date reaches years the picker's fields cannot show: the picker starts at
// the nearest minute it can show, and Done answers that.
TEST_F(PickerScreens, ADatePastTheYearsShownStartsAtTheNearestDayShown) {
    struct Case {
        const char* initialDate;
        int year, month, day;
        const char* answer;
    };
    const Case cases[] = {
        {"new Date(8.64e15)", 9999, 12, 31, "log:9999 12 31 23 59"},
        {"new Date(-8.64e15)", 1, 1, 1, "log:1 1 1 0 0"},
        {"new Date(Date.UTC(10000, 0, 1))", 9999, 12, 31, "log:9999 12 31 23 59"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.initialDate);
        run.delegate.events.clear();
        run.delegate.ends = 0;
        start(std::string("let p = new DatePicker(); p.initialDate = ") + c.initialDate + "\n"
              "let d = await p.pickDate()\n"
              "log([d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(), d.getMinutes()].join(' '))");
        Gtk::Window* sheet = waitForWindow();
        ASSERT_TRUE(sheet);
        std::vector<int> shown;
        for (const char* name : {"Year", "Month", "Day"}) {
            auto* field = findWidget<Gtk::SpinButton>(*sheet, [&](Gtk::SpinButton& s) {
                auto upper = s.get_adjustment()->get_upper();
                return name == std::string("Year") ? upper == 9999 : name == std::string("Month") ? upper == 12 : upper >= 28 && upper <= 31;
            });
            ASSERT_TRUE(field);
            shown.push_back(field->get_value_as_int());
        }
        EXPECT_EQ(shown, (std::vector<int>{c.year, c.month, c.day}));
        auto* done = buttonLabelled(*sheet, localized(Localizable::appDoneButtonTitle()));
        ASSERT_TRUE(done);
        test::click(*done);
        EXPECT_EQ(finish(), (std::vector<std::string>{c.answer, "end:nil"}));
        EXPECT_FALSE(shownAbove(parent));
    }
}

TEST_F(PickerScreens, ACountDownAnswersItsDurationAndEscapeCancels) {
    start("let p = new DatePicker(); p.countdownDuration = 300\n"
          "log(await p.pickCountdownDuration())\n"
          "try { await p.pickDate() } catch (e) { log(e.message) }");
    Gtk::Window* sheet = waitForWindow();
    ASSERT_TRUE(sheet);
    auto* done = findWidget<Gtk::Button>(*sheet, [](Gtk::Button& b) { return b.has_css_class("suggested-action"); });
    ASSERT_TRUE(done);
    test::click(*done);
    Gtk::Window* second = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (second = shownAbove(parent)) && second != sheet; }, 10000));
    second->close();  // closing the window is Cancel
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:300", "log:Date picker was cancelled.", "end:nil"}));
}

TEST_F(PickerScreens, TheJSONPreviewerDrillsIntoANestedObject) {
    using E = JSONPreviewEntity;
    const E tree{E::Dictionary{{"name", E{std::string("Velmora")}},
                               {"owner", E{E::Dictionary{{"city", E{std::string("Lyon")}}, {"age", E{int64_t(41)}}}}},
                               {"tags", E{E::Array{E{std::string("a")}, E{std::string("b")}}}}}};
    int dismissals = 0;
    hooks->presentPreview(tree, false, [&] { ++dismissals; });
    Gtk::Window* shown = waitForWindow();
    ASSERT_TRUE(shown);
    auto* presentation = ui::presentedOn(parent);
    ASSERT_TRUE(presentation);
    auto& stack = presentation->navigationStack();
    auto* root = dynamic_cast<JSONPreviewScreen*>(stack.screens().back().get());
    ASSERT_TRUE(root && root->list());
    EXPECT_EQ(root->title().raw(), localized(Localizable::jsonPreviewerRootTitle()));
    // Rows follow the map's order.
    EXPECT_EQ(rowTitles(*root->list()), (std::vector<std::string>{"name", "owner", "tags"}));
    ASSERT_TRUE(findWidget<Gtk::Label>(*root->list(), [](Gtk::Label& l) { return l.get_text() == "2 keys"; }));
    snapshot(*shown, "json-previewer-root.png");
    auto* ownerRow = rowTitled(*root->list(), "owner");
    ASSERT_TRUE(ownerRow);
    test::click(*ownerRow);
    ASSERT_EQ(stack.screens().size(), 2u);
    auto* owner = dynamic_cast<JSONPreviewScreen*>(stack.screens().back().get());
    ASSERT_TRUE(owner && owner->list());
    EXPECT_EQ(owner->title().raw(), "owner");
    EXPECT_EQ(shown->get_title().raw(), "owner") << "the window is named after the level shown, as its bar is";
    EXPECT_EQ(rowTitles(*owner->list()), (std::vector<std::string>{"age", "city"}));
    EXPECT_TRUE(findWidget<Gtk::Label>(*owner->list(), [](Gtk::Label& l) { return l.get_text() == "Lyon"; }));
    snapshot(*shown, "json-previewer-owner.png");
    auto* ageRow = rowTitled(*owner->list(), "age");
    ASSERT_TRUE(ageRow);
    test::click(*ageRow);
    ASSERT_EQ(stack.screens().size(), 3u);
    auto* age = stack.screens().back().get();
    EXPECT_EQ(age->title().raw(), "age");
    auto* text = findWidget<Gtk::TextView>(age->view());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->get_buffer()->get_text(), "41");
    EXPECT_EQ(shown->get_title().raw(), "age");
    // Back names the window after the level it returns to.
    ASSERT_TRUE(stack.pop());
    ASSERT_TRUE(stack.pop());
    EXPECT_EQ(shown->get_title().raw(), localized(Localizable::jsonPreviewerRootTitle()));
    // Closing from a pushed level ends the whole stack, once.
    test::click(*rowTitled(*root->list(), "tags"));
    ASSERT_EQ(stack.screens().size(), 2u);
    presentation->dismiss();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return dismissals > 0; }, 5000));
    test::runMainLoopUntil([] { return false; }, 100);
    EXPECT_EQ(dismissals, 1);
}

// A long array shows at once with row widgets for what is on screen only; a row far
// down, scrolled to, shows its own index and number, and opens its own element. Rows
// the list fills again as it scrolls never mix one element's texts with another's.
TEST_F(PickerScreens, TheJSONPreviewerShowsALongArrayAndOpensARowFarDown) {
    using E = JSONPreviewEntity;
    E::Array numbers;
    for (int i = 0; i < 10000; ++i) numbers.push_back(i % 2 ? E{double(i) * 0.5} : E{int64_t(i)});
    hooks->presentPreview(E{std::move(numbers)}, false, nullptr);
    Gtk::Window* shown = waitForWindow();
    ASSERT_TRUE(shown);
    auto* presentation = ui::presentedOn(parent);
    ASSERT_TRUE(presentation);
    auto& stack = presentation->navigationStack();
    auto* root = dynamic_cast<JSONPreviewScreen*>(stack.screens().back().get());
    ASSERT_TRUE(root && root->list());
    const auto first = rowTitles(*root->list());
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), "Index 0");
    int made = 0;
    std::function<void(Gtk::Widget&)> count = [&](Gtk::Widget& widget) {
        if (dynamic_cast<Gtk::Button*>(&widget)) ++made;
        else
            for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) count(*child);
    };
    count(*root->list());
    // The view keeps a few hundred rows around the visible ones, not one per element.
    EXPECT_LT(made, 500) << "rows are made for the visible part of the list only";

    // Each row on screen shows its own element's kind and number, as the model writes them.
    auto rowsAgree = [&] {
        const auto rows = rowsOnScreen(*root->list());
        for (const auto& [button, title] : rows) {
            std::vector<std::string> texts;  // title, kind and detail, in the row's order
            std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& w) {
                if (auto* l = dynamic_cast<Gtk::Label*>(&w)) texts.push_back(l->get_text());
                for (auto* c = w.get_first_child(); c; c = c->get_next_sibling()) collect(*c);
            };
            collect(*button);
            if (texts.size() != 3 || title.rfind("Index ", 0) != 0) {
                ADD_FAILURE() << "a row reads " << testing::PrintToString(texts);
                return false;
            }
            const int index = std::stoi(title.substr(6));
            const auto expected = index % 2 ? doubleDisplayText(double(index) * 0.5) : std::to_string(index);
            const auto kind = localized(index % 2 ? Localizable::jsonPreviewerDoubleSubtitle() : Localizable::jsonPreviewerIntegerSubtitle());
            if (texts[1] != kind || texts[2] != expected) {
                ADD_FAILURE() << title << " shows " << texts[1] << " " << texts[2];
                return false;
            }
        }
        return !rows.empty();
    };
    EXPECT_TRUE(rowsAgree());
    // Dragging the scroll bar to its end shows the last rows at once.
    auto adjustment = dynamic_cast<Gtk::ScrolledWindow&>(root->view()).get_vadjustment();
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    ASSERT_TRUE(rowTitled(*root->list(), "Index 9999"));
    EXPECT_TRUE(rowsAgree());
    for (guint position : {9001u, 37u, 5000u, 9999u, 9001u}) {
        SCOPED_TRACE(position);
        ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(root->list()->gobj()), "list.scroll-to-item", "u", position));
        ASSERT_TRUE(rowTitled(*root->list(), "Index " + std::to_string(position)));
        EXPECT_TRUE(rowsAgree());
    }
    snapshot(*shown, "json-previewer-long-array.png");
    auto* far = rowTitled(*root->list(), "Index 9001");
    ASSERT_TRUE(far);
    test::click(*far);
    ASSERT_EQ(stack.screens().size(), 2u);
    auto* element = stack.screens().back().get();
    EXPECT_EQ(element->title().raw(), "Index 9001");
    auto* text = findWidget<Gtk::TextView>(element->view());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->get_buffer()->get_text(), "4500.5");
    presentation->dismiss();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !shownAbove(parent); }, 5000));
}

TEST_F(PickerScreens, AFilePickedInTheChooserReachesTheScript) {
    const fs::path file = fs::path(getenv("HOME")) / "picked.txt";
    std::ofstream(file) << "picked";
    start("log(JSON.stringify(await DocumentPicker.openFile()))\n"
          "try { await DocumentPicker.open() } catch (e) { log(e.message) }");
    Gtk::Window* shown = waitForWindow();
    auto* chooser = dynamic_cast<Gtk::FileChooserDialog*>(shown);
    ASSERT_TRUE(chooser) << "no file chooser dialog over the window";
    ASSERT_TRUE(selectFile(*chooser, file));
    snapshot(*chooser, "document-picker.png");
    chooser->response(Gtk::ResponseType::ACCEPT);
    Gtk::Window* second = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (second = shownAbove(parent)) && second != shown; }, 10000));
    dynamic_cast<Gtk::Dialog*>(second)->response(Gtk::ResponseType::CANCEL);
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:\"" + file.string() + "\"", "log:Cancelled picking a document.", "end:nil"}));
}

TEST_F(PickerScreens, AnAlertWithATextFieldIsAnsweredByTyping) {
    start("let a = new Alert(); a.title = 'Rename'; a.message = 'A new name for the file'\n"
          "a.addTextField('Name', 'draft'); a.addCancelAction('Cancel'); a.addAction('Rename')\n"
          "log(await a.presentAlert() + ' ' + a.textFieldValue(0))");
    Gtk::Window* alert = waitForWindow();
    ASSERT_TRUE(alert);
    auto* entry = findWidget<Gtk::Entry>(*alert);
    ASSERT_TRUE(entry);
    entry->set_text("final.txt");
    snapshot(*alert, "alert-text-field.png");
    auto* rename = buttonLabelled(*alert, "Rename");
    ASSERT_TRUE(rename);
    test::click(*rename);
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:0 final.txt", "end:nil"}));
}

TEST_F(PickerScreens, DictationWithoutARecognizerEndsAtOnceAsUnavailable) {
    DictationManager::setRecognizerFactory(nullptr);
    start("try { await Dictation.start() } catch (e) { log(e.message) }");
    EXPECT_EQ(finish(), (std::vector<std::string>{
                            "log:Dictation is currently unavailable. No speech recognizer is installed.", "end:nil"}));
    EXPECT_FALSE(shownAbove(parent));
    DictationManager::setRecognizerFactory(makeOfflineSpeechRecognizer);
}

// Spoken by the speech synthesizer in a voice and at a pace the US English model
// recognizes word for word, every time.
fs::path spokenPhrase(const fs::path& folder, const std::string& phrase) {
    fs::path wav = folder / "phrase.wav";
    std::string command = "espeak-ng -v en-us+klatt -s 140 -w " + Glib::shell_quote(wav.string()) + " " + Glib::shell_quote(phrase);
    int status = -1;
    if (!g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) || status != 0) return {};
    return wav;
}

// A condition asked at most a few times a second, true from its first yes on: each
// question to the sound server is a process, and a loop kept busy with them would never
// reach the idle moment the dictation screen starts listening in.
std::function<bool()> askingCalmly(std::function<bool()> question) {
    auto next = std::chrono::steady_clock::now();
    return [question = std::move(question), next, answered = false]() mutable {
        if (answered || std::chrono::steady_clock::now() < next) return answered;
        next = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        return answered = question();
    };
}

TEST_F(PickerScreens, DictationHearsTheDefaultInputOfTheSoundServer) {
    test::PrivateSoundServer sound;
    ASSERT_TRUE(sound.ready());
    ASSERT_TRUE(sound.listenToOutput());
    auto folder = test::makeTempDir("dictation");
    fs::path phrase = spokenPhrase(folder, "this is a test");
    ASSERT_FALSE(phrase.empty()) << "espeak-ng did not speak";
    // The recognizer's own chatter (its configuration, per start) must not bury what
    // the user reads on standard error.
    testing::internal::CaptureStderr();
    start("log(await Dictation.start('en-US'))");
    Gtk::Window* shown = waitForWindow();
    ASSERT_TRUE(shown);
    // Spoken once the microphone is open, as a user speaks once the screen listens.
    ASSERT_TRUE(test::runMainLoopUntil(askingCalmly([&] { return sound.recording(); }), 20000)) << "nothing records";
    ASSERT_TRUE(sound.play(phrase));
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] { return findWidget<Gtk::Label>(*shown, [](Gtk::Label& l) { return l.get_text() == "this is a test"; }); }, 20000))
        << "the screen never showed the words";
    auto* done = buttonLabelled(*shown, localized(Localizable::appDoneButtonTitle()));
    ASSERT_TRUE(done);
    test::click(*done);
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:this is a test", "end:nil"}));
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written.find("Current configuration"), std::string::npos) << written;
    EXPECT_EQ(written.find("INFO: "), std::string::npos) << written;
    EXPECT_FALSE(shownAbove(parent));
    // The microphone is given back with the answer.
    EXPECT_TRUE(test::runMainLoopUntil(askingCalmly([&] { return !sound.recording(); }), 5000));
    fs::remove_all(folder);
}

TEST_F(PickerScreens, DictationSaysWhyItCannotListen) {
    // A sound server that does not answer, and a language with no model installed.
    auto folder = test::makeTempDir("no-sound-server");
    std::string previous = Glib::getenv("PULSE_SERVER");
    Glib::setenv("PULSE_SERVER", "unix:" + (folder / "native").string());
    start("for (const locale of ['en-US', 'fr-FR'])\n"
          "  try { await Dictation.start(locale) } catch (e) { log(e.message) }");
    EXPECT_EQ(finish(), (std::vector<std::string>{
                            "log:Dictation is currently unavailable. No sound server answered: make sure a microphone "
                            "is connected and the sound server is running, and try again.",
                            "log:Dictation is not supported for the locale fr-FR", "end:nil"}));
    EXPECT_FALSE(shownAbove(parent));
    if (previous.empty()) Glib::unsetenv("PULSE_SERVER");
    else Glib::setenv("PULSE_SERVER", previous);
    fs::remove_all(folder);
}

TEST_F(PickerScreens, MessagesAndTheCameraAreRefusedWithTheirTexts) {
    start("for (const f of [() => new Message().send(), () => Photos.fromCamera()])\n"
          "  try { await f() } catch (e) { log(e.message) }");
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:Sending messages is not supported on this device.",
                                                  "log:The image is unavailable.", "end:nil"}));
}

// A recognizer that hears what the test says and ends with it when stopped.
class ScriptedRecognizer : public SpeechRecognizer {
public:
    static inline ScriptedRecognizer* last = nullptr;
    ScriptedRecognizer() { last = this; }
    ~ScriptedRecognizer() override {
        if (last == this) last = nullptr;
    }
    bool isAvailable() const override { return true; }
    void start(Callbacks callbacks) override { callbacks_ = std::move(callbacks); }
    void stop() override {
        // The recognizer answers later, from the main loop, as a real one does.
        Glib::signal_idle().connect_once([callbacks = callbacks_, heard = heard_] {
            if (callbacks.final) callbacks.final(heard);
        });
    }
    void hear(const std::string& text) {
        heard_ = text;
        callbacks_.partial(text);
    }

private:
    Callbacks callbacks_;
    std::string heard_;
};

TEST_F(PickerScreens, DictationShowsTheTranscriptAndAnswersAfterTheScreenHasGone) {
    DictationManager::setRecognizerFactory([](const std::string&) { return std::make_unique<ScriptedRecognizer>(); });
    start("log(await Dictation.start('en_US'))\n"
          "log(JSON.stringify(await Dictation.start('en_US')))");
    Gtk::Window* shown = waitForWindow();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(test::runMainLoopUntil([] { return ScriptedRecognizer::last != nullptr; }, 5000));
    ScriptedRecognizer::last->hear("buy milk and bread");
    ASSERT_TRUE(findWidget<Gtk::Label>(*shown, [](Gtk::Label& l) { return l.get_text() == "buy milk and bread"; }));
    snapshot(*shown, "dictation.png");
    auto* done = buttonLabelled(*shown, localized(Localizable::appDoneButtonTitle()));
    ASSERT_TRUE(done);
    test::click(*done);
    // The second dictation is closed by the user before anything was said.
    Gtk::Window* second = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (second = shownAbove(parent)) && second != shown; }, 10000));
    second->close();
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:buy milk and bread", "log:\"\"", "end:nil"}));
    EXPECT_FALSE(shownAbove(parent));
    DictationManager::setRecognizerFactory(makeOfflineSpeechRecognizer);
}

TEST_F(PickerScreens, AnImagePreviewZoomsInOnADoubleTapAndBackOut) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 100, 100);
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    auto image = PlatformImage::fromPixbuf(pixbuf);
    g_object_unref(pixbuf);
    int dismissals = 0;
    hooks->presentPreview(image, false, [&] { ++dismissals; });
    ASSERT_TRUE(waitForWindow());
    auto* presentation = ui::presentedOn(parent);
    ASSERT_TRUE(presentation);
    auto* screen = dynamic_cast<ImagePreviewScreen*>(presentation->navigationStack().screens().back().get());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return screen->view().get_width() > 100; }, 5000));
    EXPECT_EQ(screen->zoomScale(), 0) << "a small image starts at its own size";
    screen->doubleTap(50, 50);
    const double expected = std::min(screen->view().get_width(), screen->view().get_height()) / 100.0;
    EXPECT_DOUBLE_EQ(screen->zoomScale(), expected);
    screen->doubleTap(50, 50);
    EXPECT_EQ(screen->zoomScale(), 0);
    auto* close = buttonLabelled(presentation->window(), localized(Localizable::appCloseButtonTitle()));
    ASSERT_TRUE(close);
    test::click(*close);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return dismissals == 1; }, 5000));
}

// A symbol zoomed in is drawn anew at the size it is shown, as sharp as the same symbol
// drawn at that size; its 17-pixel bitmap enlarged would blur all along its edges.
TEST_F(PickerScreens, AZoomedSymbolIsDrawnAtTheSizeItIsShown) {
    const std::string name = "bitcoinsign.circle";
    // The symbol as a script makes it (taken from a widget it was put in), or drawn at
    // `side` points as plain pixels.
    const auto symbol = [&](std::optional<int> side) -> std::optional<PlatformImage> {
        test::ScriptRun script;
        EXPECT_TRUE(script.run(side ? "const s = SFSymbol.named('" + name + "'); s.applyFont(Font.systemFont(" +
                                          std::to_string(*side) + ")); log(Data.fromPNG(s.image).toBase64String())"
                                    : "const w = new ListWidget(); w.addImage(SFSymbol.named('" + name +
                                          "').image); Script.setWidget(w)"));
        if (!side) {
            if (script.hooks->widgets.size() != 1) return std::nullopt;
            const auto& image = script.hooks->widgets[0]->list()->elements.front().as<WidgetImageElement>()->codableImage;
            if (!image || !image->redraw()) return std::nullopt;
            return PlatformImage::drawn(image->image(), 1.0, *image->redraw());
        }
        if (script.delegate.events.empty()) return std::nullopt;
        gsize size = 0;
        GCharPtr png(reinterpret_cast<char*>(g_base64_decode(script.delegate.events[0].substr(4).c_str(), &size)));
        return PlatformImage::fromData(std::vector<uint8_t>(png.get(), png.get() + size));
    };
    // Shows `image` zoomed to fill the view; its picture as ink and the side it is shown at.
    const auto zoomedIn = [&](const PlatformImage& image, const std::string& pngName) -> std::pair<test::Ink, int> {
        int dismissals = 0;
        hooks->presentPreview(image, false, [&] { ++dismissals; });
        EXPECT_TRUE(waitForWindow());
        auto* presentation = ui::presentedOn(parent);
        if (!presentation) return {};
        auto* screen = dynamic_cast<ImagePreviewScreen*>(presentation->navigationStack().screens().back().get());
        EXPECT_TRUE(screen);
        if (!screen) return {};
        EXPECT_TRUE(test::runMainLoopUntil([&] { return screen->view().get_width() > 100; }, 5000));
        screen->zoom(1000, 10, 10);
        auto* picture = findWidget<Gtk::Picture>(screen->view());
        EXPECT_TRUE(picture);
        if (!picture) return {};
        EXPECT_TRUE(test::runMainLoopUntil([&] { return picture->get_width() > 100 && picture->get_width() == picture->get_height(); },
                                           5000));
        const int side = picture->get_width();
        GRef<GdkPaintable> paintable(gtk_widget_paintable_new(GTK_WIDGET(picture->gobj())), adopt);
        GtkSnapshot* snap = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable.get(), snap, side, side);
        GskRenderNode* node = gtk_snapshot_free_to_node(snap);
        test::Ink ink;
        if (node) {
            graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, float(side), float(side));
            GRef<GdkTexture> texture(gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(presentation->window().gobj())),
                                                                 node, &viewport),
                                     adopt);
            gsk_render_node_unref(node);
            const auto path = test::pngPath(pngName);
            if (texture && gdk_texture_save_to_png(texture.get(), path.c_str()))
                if (GRef<GdkPixbuf> pixels(gdk_pixbuf_new_from_file(path.c_str(), nullptr), adopt); pixels)
                    ink = test::inkOf(pixels.get());
        }
        auto* close = buttonLabelled(presentation->window(), localized(Localizable::appCloseButtonTitle()));
        EXPECT_TRUE(close);
        if (close) test::click(*close);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return dismissals == 1; }, 5000));
        return {ink, side};
    };

    const auto made = symbol(std::nullopt);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->width(), 17) << "the symbol keeps its size in points";
    const auto [drawn, side] = zoomedIn(*made, "image-preview-symbol-zoomed.png");
    ASSERT_GT(side, 100);
    const auto reference = symbol(side);
    ASSERT_TRUE(reference);
    const auto [expected, referenceSide] = zoomedIn(*reference, "image-preview-symbol-reference.png");
    ASSERT_EQ(referenceSide, side);
    EXPECT_LT(test::mismatch(drawn, expected), 1.0);
}

// Every scale between the image's two ends is reachable: by the zoom keys a step at a
// time, and by a pinch or Ctrl+scroll to any scale; the keys' actions are what
// Ctrl+plus, Ctrl+minus and Ctrl+0 run.
TEST_F(PickerScreens, AnImagePreviewZoomsByStepsAndToAnyScaleBetweenItsEnds) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 100, 100);
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    auto image = PlatformImage::fromPixbuf(pixbuf);
    g_object_unref(pixbuf);
    hooks->presentPreview(image, false, [] {});
    ASSERT_TRUE(waitForWindow());
    auto* presentation = ui::presentedOn(parent);
    ASSERT_TRUE(presentation);
    auto* screen = dynamic_cast<ImagePreviewScreen*>(presentation->navigationStack().screens().back().get());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return screen->view().get_width() > 100; }, 5000));
    const double fit = std::min(screen->view().get_width(), screen->view().get_height()) / 100.0;
    ASSERT_GT(fit, 2);
    auto key = [&](const char* action) {
        ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(screen->view().gobj()), action, nullptr)) << action;
    };
    key("image.zoom-in");
    EXPECT_DOUBLE_EQ(screen->zoomScale(), 1.25);
    key("image.zoom-in");
    EXPECT_DOUBLE_EQ(screen->zoomScale(), 1.5625);
    key("image.zoom-out");
    EXPECT_DOUBLE_EQ(screen->zoomScale(), 1.25);
    key("image.zoom-out");
    EXPECT_EQ(screen->zoomScale(), 0) << "back at its own size";
    key("image.zoom-out");
    EXPECT_EQ(screen->zoomScale(), 0) << "no smaller than its own size";
    // A pinch or Ctrl+scroll to a scale between the ends, and past the larger one.
    screen->zoom(2, 10, 10);
    EXPECT_DOUBLE_EQ(screen->zoomScale(), 2);
    screen->zoom(1000, 10, 10);
    EXPECT_DOUBLE_EQ(screen->zoomScale(), fit);
    key("image.zoom-reset");
    EXPECT_EQ(screen->zoomScale(), 0);
}

TEST_F(PickerScreens, ATableKeepsItsSeparatorsAsShownAndClosesWithClose) {
    start("let t = new UITable(); t.showSeparators = false; let r = new UITableRow(); r.addText('one'); t.addRow(r)\n"
          "let shown = t.present(); t.showSeparators = true; t.reload()\n"
          "await shown; log('closed')");
    Gtk::Window* shown = waitForWindow();
    ASSERT_TRUE(shown);
    auto* list = findWidget<Gtk::ListView>(*shown);
    ASSERT_TRUE(list);
    test::runMainLoopUntil([] { return false; }, 50);
    EXPECT_FALSE(list->get_show_separators());
    EXPECT_EQ(closeTable(*shown), (std::vector<std::string>{"log:closed", "end:nil"}));
}

TEST_F(PickerScreens, AnImagePickedFromThePicturesFolderReachesTheScript) {
    const fs::path pictures = fs::path(getenv("HOME")) / "Pictures";
    fs::create_directories(pictures);
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 30, 20);
    gdk_pixbuf_fill(pixbuf, 0x33cc66ff);
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, (pictures / "garden.png").c_str(), "png", nullptr, nullptr));
    g_object_unref(pixbuf);
    // A PNG cut short: it looks like an image but cannot be read as one.
    const std::string png = test::readFile(pictures / "garden.png");
    std::ofstream(pictures / "broken.png", std::ios::binary) << png.substr(0, 40);
    start("let i = await Photos.fromLibrary(); log(i.size.width + 'x' + i.size.height)\n"
          "for (let n = 0; n < 2; n++) try { await Photos.fromLibrary() } catch (e) { log(e.message) }");
    auto* chooser = chooserAbove(parent);
    ASSERT_TRUE(chooser);
    // The chooser opens in the Pictures folder.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto folder = chooser->get_current_folder();
        return folder && folder->get_path() == pictures.string();
    }, 10000));
    ASSERT_TRUE(selectFile(*chooser, pictures / "garden.png"));
    chooser->response(Gtk::ResponseType::ACCEPT);
    auto* second = chooserAbove(parent, chooser);
    ASSERT_TRUE(second);
    ASSERT_TRUE(selectFile(*second, pictures / "broken.png"));
    second->response(Gtk::ResponseType::ACCEPT);
    auto* third = chooserAbove(parent, second);
    ASSERT_TRUE(third);
    third->close();
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:30x20", "log:The image is unavailable.",
                                                  "log:Cancelled picking an image.", "end:nil"}));
}

TEST_F(PickerScreens, AnExportIsCopiedWhereTheUserSavesIt) {
    const fs::path target = fs::path(getenv("HOME")) / "exported" / "kept.txt";
    fs::create_directories(target.parent_path());
    start("log(JSON.stringify(await DocumentPicker.exportString('hello export', 'notes.txt')))");
    auto* chooser = chooserAbove(parent);
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->get_current_name().raw(), "notes.txt");
    auto folderIs = [&](const fs::path& folder) {
        return test::runMainLoopUntil([&] {
            auto current = chooser->get_current_folder();
            return current && (folder.empty() || current->get_path() == folder.string());
        }, 10000);
    };
    ASSERT_TRUE(folderIs({}));
    chooser->set_current_folder(Gio::File::create_for_path(target.parent_path().string()));
    ASSERT_TRUE(folderIs(target.parent_path()));
    chooser->set_current_name("kept.txt");
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        auto chosen = chooser->get_file();
        return chosen && chosen->get_path() == target.string();
    }, 10000));
    chooser->response(Gtk::ResponseType::ACCEPT);
    EXPECT_EQ(finish(), (std::vector<std::string>{"log:[\"" + target.string() + "\"]", "end:nil"}));
    EXPECT_EQ(test::readFile(target), "hello export");
}

TEST_F(PickerScreens, ATextPreviewShowsTheTextReadOnlyAndClosesOnce) {
    int dismissals = 0;
    hooks->presentPreview(std::string("first line\nsecond line"), true, [&] { ++dismissals; });
    Gtk::Window* shown = waitForWindow();
    ASSERT_TRUE(shown);
    auto* text = findWidget<Gtk::TextView>(*shown);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->get_buffer()->get_text().raw(), "first line\nsecond line");
    EXPECT_FALSE(text->get_editable());

    // Share offers the text to the share sheet, over the preview.
    Gtk::Button* share = nullptr;
    for (Gtk::Widget* root : {static_cast<Gtk::Widget*>(shown), shown->get_titlebar()})
        if (root && !share)
            share = findWidget<Gtk::Button>(*root, [](Gtk::Button& b) { return b.get_tooltip_text() == "Share"; });
    ASSERT_TRUE(share);
    test::click(*share);
    Gtk::Window* sheet = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return (sheet = shownAbove(*shown)) != nullptr; }, 10000));
    EXPECT_TRUE(buttonLabelled(*sheet, "Copy"));
    sheet->close();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shownAbove(*shown) == nullptr; }, 10000));

    auto* close = buttonLabelled(*shown, localized(Localizable::appCloseButtonTitle()));
    ASSERT_TRUE(close);
    test::click(*close);
    test::click(*close);  // a second click on a closing window changes nothing
    ASSERT_TRUE(test::runMainLoopUntil([&] { return dismissals > 0; }, 5000));
    test::runMainLoopUntil([] { return false; }, 100);
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(shownAbove(parent));
}

// A presented text of many megabytes on one line would hold the window for minutes while
// it is laid out: the preview shows its first megabyte and says so.
TEST_F(PickerScreens, ALongTextPreviewShowsItsStartAndSaysItIsCut) {
    const std::string text = std::string(QuickLook::kPreviewTextLimit - 1, 'x') + "\xE2\x82\xAC" + std::string(100, 'y');
    hooks->presentPreview(text, false, [] {});
    Gtk::Window* shown = waitForWindow();
    ASSERT_TRUE(shown);
    auto* view = findWidget<Gtk::TextView>(*shown);
    ASSERT_TRUE(view);
    // Its one line is cut as the run log cuts one: laid out whole, it drew its glyphs
    // over each other.
    EXPECT_EQ(view->get_buffer()->get_text().raw(),
              std::string(kMaximumShownLineCharacters, 'x') + " … (" +
                  std::to_string(QuickLook::kPreviewTextLimit - 1 - kMaximumShownLineCharacters) + " more characters)");
    EXPECT_TRUE(findWidget<Gtk::Label>(*shown, [](Gtk::Label& label) {
        return label.get_text().raw().rfind("Showing the first 1.0", 0) == 0;
    }));
    snapshot(*shown, "text-preview-cut.png");
    shown->close();
}

// The text, image and table previews show no title in their bar, only Close (their
// windows keep a name for screen readers, read in the app's tests); the JSON previewer's
// bar and window carry its title.
TEST_F(PickerScreens, APresentedWindowShowsATitleOnlyWhereItHasOne) {
    GRef<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 40, 30), adopt);
    gdk_pixbuf_fill(pixbuf.get(), 0x3366ccff);
    const auto image = PlatformImage::fromPixbuf(pixbuf.get());
    auto table = std::make_shared<UITableBridge>();
    using E = JSONPreviewEntity;
    const E tree{E::Dictionary{{"name", E{std::string("Velmora")}}}};
    struct Case {
        std::string name, title;
        std::function<void(ExecutorHooks::Dismissed)> present;
    } cases[] = {
        {"text", "", [&](auto dismissed) { hooks->presentPreview(std::string("Water the fern"), false, dismissed); }},
        {"image", "", [&](auto dismissed) { hooks->presentPreview(image, false, dismissed); }},
        {"table", "", [&](auto dismissed) { hooks->presentPreview(table, false, dismissed); }},
        {"JSON", localized(Localizable::jsonPreviewerRootTitle()), [&](auto dismissed) { hooks->presentPreview(tree, true, dismissed); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool dismissed = false;
        c.present([&] { dismissed = true; });
        Gtk::Window* shown = waitForWindow();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->get_title().raw(), c.title);
        ASSERT_TRUE(shown->get_titlebar());
        auto* heading = findWidget<Gtk::Label>(*shown->get_titlebar(), [](Gtk::Label& l) { return l.has_css_class("title"); });
        ASSERT_TRUE(heading);
        EXPECT_EQ(heading->get_text().raw(), c.title) << "the bar shows the window's title, or none";
        EXPECT_TRUE(findWidget<Gtk::Button>(*shown->get_titlebar(), [](Gtk::Button& b) { return b.get_label() == "Close"; }))
            << "Close leads the bar";
        shown->close();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return dismissed && !shownAbove(parent); }, 5000));
    }
}

// What a screen reader meets in a table's rows, row by row: "heading TEXT" and "label TEXT"
// for texts, "button TITLE" and "image NAME".
std::vector<std::string> cellsAsRead(Gtk::ListView& list) {
    std::vector<std::string> rows;
    std::function<void(Gtk::Widget&, std::string&)> walk = [&](Gtk::Widget& widget, std::string& row) {
        const auto role = gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget.gobj()));
        if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) {
            row += "button " + button->get_label() + "|";
            return;
        }
        if (auto* picture = dynamic_cast<Gtk::Picture*>(&widget)) row += "image " + picture->get_alternative_text() + "|";
        if (auto* label = dynamic_cast<Gtk::Label*>(&widget))
            row += std::string(role == GTK_ACCESSIBLE_ROLE_HEADING ? "heading " : role == GTK_ACCESSIBLE_ROLE_LABEL ? "label " : "other ") +
                   label->get_text() + "|";
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) walk(*child, row);
    };
    for (auto* item = list.get_first_child(); item; item = item->get_next_sibling()) {
        std::string row;
        walk(*item, row);
        if (!row.empty()) rows.push_back(row);
    }
    return rows;
}

// The rows of the table `shown` shows, as read once there are `count` of them (or as they
// stand after `timeoutMs`).
std::vector<std::string> rowsAsRead(Gtk::Window& shown, std::size_t count, int timeoutMs) {
    auto* list = findWidget<Gtk::ListView>(shown);
    if (!list) return {};
    std::vector<std::string> rows;
    test::runMainLoopUntil([&] { return (rows = cellsAsRead(*list)).size() == count; }, timeoutMs);
    return rows;
}

// A header row's texts, titles and subtitles, are headings as they look; its buttons and
// images stay what they are, and the other rows' texts stay plain labels.
TEST_F(PickerScreens, TheTextsOfAHeaderRowAreHeadings) {
    start(R"(
        const image = Image.fromData(Data.fromBase64String(
            'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGO4o6GhscCGQSPgxP///wEjfAZuDu9vtAAAAABJRU5ErkJggg=='))
        const table = new UITable()
        const rows = [
            [true, r => { r.addText('Plant'); r.addText('Last watered', 'days ago'); r.addButton('Water all'); r.addImage(image) }],
            [false, r => { r.addText('Fern', 'Kitchen'); r.addText('Monday'); r.addButton('Water') }],
            [true, r => { r.addText('Indoor') }],
            [false, r => { r.addText('Cactus'); r.addImage(image) }],
        ]
        for (const [header, fill] of rows) {
            const row = new UITableRow()
            row.isHeader = header
            fill(row)
            table.addRow(row)
        }
        await table.present()
        log('closed')
    )");
    Gtk::Window* shown = waitForWindow();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(findWidget<Gtk::ListView>(*shown));
    EXPECT_EQ(rowsAsRead(*shown, 4, 5000), (std::vector<std::string>{
                        "heading Plant|heading Last watered|heading days ago|button Water all|image Image|",
                        "label Fern|label Kitchen|label Monday|button Water|",
                        "heading Indoor|",
                        "label Cactus|image Image|",
                    }));
    snapshot(*shown, "table-header-rows.png");
    EXPECT_EQ(closeTable(*shown), (std::vector<std::string>{"log:closed", "end:nil"}));
}

// A cell shows one line: given a megabyte, it laid all of it out before ellipsizing,
// which held the window for seconds and drew the glyphs over each other. It gets the
// start of its text, as a button its title.
TEST_F(PickerScreens, ACellOfAMegabyteShowsItsStart) {
    start(R"(
        const table = new UITable()
        const row = new UITableRow()
        row.addText('x'.repeat(1 << 20), 'y'.repeat(1 << 20))
        row.addButton('b'.repeat(1 << 20))
        table.addRow(row)
        await table.present()
        log('closed')
    )");
    Gtk::Window* shown = waitForWindow();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(findWidget<Gtk::ListView>(*shown));
    const auto rows = rowsAsRead(*shown, 1, 10000);
    ASSERT_EQ(rows.size(), 1u);
    const auto cut = [](char c) { return std::string(kMaximumCellCharacters, c) + "…"; };
    EXPECT_EQ(rows[0], "label " + cut('x') + "|label " + cut('y') + "|button " + cut('b') + "|");
    EXPECT_EQ(closeTable(*shown), (std::vector<std::string>{"log:closed", "end:nil"}));
}

}  // namespace
}  // namespace velmora
