// The calendar interface's windows on a virtual display, over a store kept in memory:
// what the user types is what the store keeps, and every way of closing a window
// hands the request's caller exactly one outcome.

#include "Velmora/calendarui/CalendarInterfaceWindows.h"
#include "Velmora/calendarui/model/EventEditorForm.h"
#include "Velmora/ui/Style.h"
#include "support/Display.h"
#include "support/ScreenPng.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace velmora {
namespace {

// Keeps what the windows hand it in plain vectors, appended in call order and never merged, so a
// test can count saves and deletes. Apart from the calendar list, its lookups answer with nothing,
// and the remaining calls do nothing.
class MemoryEventStore : public EventStore {
public:
    // Returned whole for either entity type, read-only calendars included, so leaving some of them
    // out is the window's work and not the store's.
    std::vector<CalendarInfo> calendarList;
    std::vector<EventRecord> saved, removed;
    // While set, each saveEvent throws this text as a PimError before anything is recorded, so
    // saved stays as it was.
    std::optional<std::string> saveFailure;

    void checkAvailable() override {}
    std::vector<CalendarInfo> calendars(EntityType) override { return calendarList; }
    std::optional<CalendarInfo> calendar(const std::string&) override { return std::nullopt; }
    std::optional<CalendarInfo> defaultCalendar(EntityType) override { return std::nullopt; }
    std::vector<SourceInfo> sources() override { return {}; }
    CalendarInfo createCalendar(EntityType, const std::string&, const std::string&) override { return {}; }
    void saveCalendar(const CalendarInfo&) override {}
    void removeCalendar(const CalendarInfo&) override {}
    std::vector<EventRecord> events(Date, Date, const std::optional<std::vector<std::string>>&) override { return {}; }
    void saveEvent(EventRecord& event) override {
        if (saveFailure) throw PimError(*saveFailure);
        // The size is read before the push, so the first new event becomes "new-0" and the second
        // "new-1". The record is taken by reference, so its owner sees the uid too; an event that
        // already has one keeps it.
        if (event.uid.empty()) event.uid = "new-" + std::to_string(saved.size());
        saved.push_back(event);
    }
    void removeEvent(const EventRecord& event) override { removed.push_back(event); }
    std::vector<ReminderRecord> reminders(const std::optional<std::vector<std::string>>&) override { return {}; }
    void saveReminder(ReminderRecord&) override {}
    void removeReminder(const ReminderRecord&) override {}
    std::string storedComponent(const std::string&, const std::string&) override { return {}; }
};

using test::findWidget;

// The window's button with this label, in its content or its title bar.
Gtk::Button* button(Gtk::Window& window, const Glib::ustring& label) {
    // A button that exists but is hidden is passed over, so a null result means the user is not
    // offered that button.
    auto accept = [&](Gtk::Button& b) { return b.get_label() == label && b.get_visible(); };
    if (auto* found = findWidget<Gtk::Button>(window, accept)) return found;
    // The content is searched first, so a label found in both places gives the button in the
    // content. A window without its own title bar gives null.
    auto* titlebar = window.get_titlebar();
    return titlebar ? findWidget<Gtk::Button>(*titlebar, accept) : nullptr;
}

// The entry whose accessible label the editor gave it ("Title", "Starts"…): the row's
// label is the widget before it in the grid.
Gtk::Entry* entry(Gtk::Window& window, const Glib::ustring& rowName) {
    // Filled from inside the predicate, because the search itself can only return the label and
    // not the entry beside it.
    Gtk::Entry* found = nullptr;
    findWidget<Gtk::Label>(window, [&](Gtk::Label& label) {
        if (label.get_text() != rowName) return false;
        auto* grid = dynamic_cast<Gtk::Grid*>(label.get_parent());
        if (!grid) return false;
        // The grid reports a child's place through out parameters, so the inner lambda turns them
        // into the one number needed: a label on row 2 leads to the widget at column 1, row 2. The
        // cast gives null if that cell is empty or holds another kind of widget.
        found = dynamic_cast<Gtk::Entry*>(grid->get_child_at(1, [&] {
            int column, row, width, height;
            grid->query_child(label, column, row, width, height);
            return row;
        }()));
        // Answering false when the neighbour is not an entry lets the search go on to another
        // label with the same text.
        return found != nullptr;
    });
    return found;
}

// Gives each test a fresh parent window, store and handler. A test makes a request, picks up the
// window with shownWindow, acts on it, and waits with noWindowAbove before it makes another.
class CalendarWindows : public ::testing::Test {
protected:
    // Runs once for the whole suite. Without a display the assertion returns early and the style
    // is not installed.
    static void SetUpTestSuite() {
        ASSERT_TRUE(test::ensureDisplay());
        ui::installStyle(std::filesystem::path(VELMORA_TEST_RESOURCES_DIR) / "ui/velmora.css");
    }
    void SetUp() override {
        parent.set_default_size(700, 600);
        parent.present();
        // Each pair is an identifier and the title the user sees. Birthdays is the one that takes
        // no changes, which is why a new event is offered two calendars while the chooser can
        // still tick the third.
        store->calendarList = {{"home", "Home"}, {"work", "Work"}, {"birthdays", "Birthdays"}};
        store->calendarList[2].allowsContentModifications = false;
    }
    void TearDown() override { parent.hide(); }

    // Runs the main loop until a toplevel other than the parent is visible and mapped, and gives
    // null if that doesn't happen in time. With several open, the last one listed wins, so an
    // earlier window has to be gone before the next is looked up.
    Gtk::Window* shownWindow() {
        Gtk::Window* shown = nullptr;
        test::runMainLoopUntil([&] {
            for (auto* w : Gtk::Window::list_toplevels())
                if (w != &parent && w->get_visible() && w->get_mapped()) shown = w;
            return shown != nullptr;
        }, 10000);
        return shown;
    }
    // Looks at visibility alone, so a window that was shown but is not mapped yet still counts as
    // open. False means one was still there when the wait ran out.
    bool noWindowAbove() {
        return test::runMainLoopUntil([&] {
            for (auto* w : Gtk::Window::list_toplevels())
                if (w != &parent && w->get_visible()) return false;
            return true;
        }, 10000);
    }
    static void snapshot(Gtk::Window& window, const std::string& name) {
        // A window shown a moment ago may not be laid out yet on a busy machine.
        test::runMainLoopUntil([&] { return window.get_mapped() && window.get_width() > 0 && window.get_height() > 0; }, 10000);
        // The predicate never holds, so this runs the main loop for the full time and lets pending
        // layout and drawing happen before the picture is taken.
        test::runMainLoopUntil([] { return false; }, 100);
        EXPECT_TRUE(ui::saveSnapshot(window, test::pngPath(name).string()));
    }

    Gtk::Window parent;
    std::shared_ptr<MemoryEventStore> store = std::make_shared<MemoryEventStore>();
    // The parent is looked up through the fixture when the handler asks for it. Members are
    // destroyed in reverse order, so the fixture lets go of its handler before the store and the
    // parent window.
    std::shared_ptr<CalendarInterfaceHandler> handler = makeCalendarInterfaceHandler([this] { return &parent; });
};

// Builds a new event on each call, so changes made in one case don't reach the next. The uid marks
// it as already stored, and the repeat rule is there to show that a save carries over what the
// test never edits.
std::shared_ptr<CalendarEventItem> dentist() {
    EventRecord r;
    r.uid = "uid-7";
    r.title = "Dentist";
    r.start = *parseEventDate("2026-12-24 18:00", false);
    r.end = *parseEventDate("2026-12-24 19:00", false);
    r.calendarId = "work";
    r.rrules = {"FREQ=YEARLY"};
    return std::make_shared<CalendarEventItem>(r);
}

TEST_F(CalendarWindows, EditingSavesWhatWasTypedIntoTheSameEvent) {
    auto event = dentist();
    std::vector<std::shared_ptr<CalendarEventItem>> outcomes;
    handler->edit(event, store, [&](auto e) { outcomes.push_back(e); });
    Gtk::Window* editor = shownWindow();
    ASSERT_TRUE(editor);
    auto* title = entry(*editor, "Title");
    auto* ends = entry(*editor, "Ends");
    ASSERT_TRUE(title && ends);
    EXPECT_EQ(title->get_text(), "Dentist");
    snapshot(*editor, "calendar-event-editor.png");

    // A date the form cannot read keeps the window open, and nothing is saved.
    ends->set_text("later");
    test::click(*button(*editor, "Save"));
    EXPECT_TRUE(store->saved.empty());
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(findWidget<Gtk::Label>(*editor, [](Gtk::Label& l) {
        return l.get_text() == "Enter an end date like 2026-12-24 19:00." && l.get_visible();
    }));

    title->set_text("Dentist, check-up");
    ends->set_text("2026-12-24 19:30");
    test::click(*button(*editor, "Save"));
    // Exactly one, although Save was clicked twice: the click with the unreadable date added
    // nothing.
    ASSERT_EQ(store->saved.size(), 1u);
    EXPECT_EQ(store->saved[0].title, "Dentist, check-up");
    // The store fills in only an empty uid, so "uid-7" here means the editor passed the event's
    // own identity through.
    EXPECT_EQ(store->saved[0].uid, "uid-7");
    EXPECT_EQ(store->saved[0].rrules, std::vector<std::string>{"FREQ=YEARLY"});
    EXPECT_EQ(store->saved[0].calendarId, "work");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0], event);  // the script's own event, changed
    EXPECT_EQ(event->record.title, "Dentist, check-up");
    EXPECT_TRUE(noWindowAbove());
    EXPECT_TRUE(handler->references().empty());
}

// An event in a calendar that cannot be changed (birthdays) shows that calendar, and a
// Save leaves it there: the store refuses it there, rather than the event being copied
// into the first calendar that can be changed.
TEST_F(CalendarWindows, AnEventOfAReadOnlyCalendarIsSavedToItsOwnCalendar) {
    auto event = dentist();
    event->record.calendarId = "birthdays";
    handler->edit(event, store, [](auto) {});
    Gtk::Window* editor = shownWindow();
    ASSERT_TRUE(editor);
    // Takes the first drop-down found, so this relies on the calendar list coming before any other
    // drop-down in the editor.
    auto* calendars = findWidget<Gtk::DropDown>(*editor, [](Gtk::DropDown&) { return true; });
    ASSERT_TRUE(calendars);
    auto names = std::dynamic_pointer_cast<Gtk::StringList>(calendars->get_model());
    ASSERT_TRUE(names);
    EXPECT_EQ(names->get_string(calendars->get_selected()).raw(), "Birthdays");
    test::click(*button(*editor, "Save"));
    // No saveFailure is set, so this store accepts the record, and the test can read which
    // calendar the editor asked for.
    ASSERT_EQ(store->saved.size(), 1u);
    EXPECT_EQ(store->saved[0].calendarId, "birthdays");
    // The next shownWindow could pick up this editor again if it were still open.
    ASSERT_TRUE(noWindowAbove());

    // A new event is offered only the calendars that can take it.
    handler->createEvent(store, [](auto) {});
    editor = shownWindow();
    ASSERT_TRUE(editor);
    calendars = findWidget<Gtk::DropDown>(*editor, [](Gtk::DropDown&) { return true; });
    ASSERT_TRUE(calendars);
    names = std::dynamic_pointer_cast<Gtk::StringList>(calendars->get_model());
    ASSERT_TRUE(names);
    std::vector<std::string> offered;
    for (guint i = 0; i < names->get_n_items(); ++i) offered.push_back(names->get_string(i).raw());
    EXPECT_EQ(offered, (std::vector<std::string>{"Home", "Work"}));
    test::click(*button(*editor, "Cancel"));
    ASSERT_TRUE(noWindowAbove());
}

TEST_F(CalendarWindows, EveryWayOutOfTheEditorAnswersOnce) {
    struct Case {
        const char* name;
        bool existing;
        // Runs on the open editor and has to end the request, since the loop then waits for the
        // window to go.
        std::function<void(Gtk::Window&)> leave;
        const char* expected;  // the title handed back, "none", or "new"
    };
    const Case cases[] = {
        {"Cancel on an event gives it back", true, [](Gtk::Window& w) { test::click(*button(w, "Cancel")); }, "Dentist"},
        {"closing the window is Cancel", true, [](Gtk::Window& w) { w.close(); }, "Dentist"},
        {"Delete removes it and gives nothing", true, [](Gtk::Window& w) { test::click(*button(w, "Delete Event")); }, "none"},
        {"Cancel on a new event gives nothing", false, [](Gtk::Window& w) { test::click(*button(w, "Cancel")); }, "none"},
        {"Add saves a new event", false,
         [](Gtk::Window& w) {
             entry(w, "Title")->set_text("Party");
             test::click(*button(w, "Add"));
         },
         "Party"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once per test and not once per case, so records left from the case before
        // would upset the counts below.
        store->saved.clear();
        store->removed.clear();
        std::vector<std::string> outcomes;
        auto completion = [&](std::shared_ptr<CalendarEventItem> e) {
            outcomes.push_back(e ? e->record.title.value_or("untitled") : "none");
        };
        if (c.existing) handler->edit(dentist(), store, completion);
        else handler->createEvent(store, completion);
        Gtk::Window* editor = shownWindow();
        ASSERT_TRUE(editor);
        EXPECT_EQ(button(*editor, "Delete Event") != nullptr, c.existing);
        c.leave(*editor);
        ASSERT_TRUE(noWindowAbove());
        // Time for a second, late answer to arrive; without it, a completion called twice could go
        // unnoticed.
        test::runMainLoopUntil([] { return false; }, 50);
        EXPECT_EQ(outcomes, std::vector<std::string>{c.expected});
        // The expected counts come from the first word of the case name: "Delete removes it…"
        // expects one removal and "Add saves…" one save. Renaming a case can therefore change what
        // it checks.
        EXPECT_EQ(store->removed.size(), std::string(c.name).starts_with("Delete") ? 1u : 0u);
        EXPECT_EQ(store->saved.size(), std::string(c.name).starts_with("Add") ? 1u : 0u);
        EXPECT_TRUE(handler->references().empty());
    }
}

TEST_F(CalendarWindows, AStoreThatRefusesKeepsTheEditorOpenWithTheText) {
    store->saveFailure = "The calendar is read-only.";
    std::vector<std::shared_ptr<CalendarEventItem>> outcomes;
    handler->createEvent(store, [&](auto e) { outcomes.push_back(e); });
    Gtk::Window* editor = shownWindow();
    ASSERT_TRUE(editor);
    entry(*editor, "Title")->set_text("Keep me");
    test::click(*button(*editor, "Add"));
    EXPECT_TRUE(outcomes.empty());
    EXPECT_EQ(entry(*editor, "Title")->get_text(), "Keep me");
    // The text thrown by the store has to reach the form word for word.
    EXPECT_TRUE(findWidget<Gtk::Label>(*editor, [](Gtk::Label& l) { return l.get_text() == "The calendar is read-only."; }));
    // The calendar list offers only calendars that take changes.
    auto* calendars = findWidget<Gtk::DropDown>(*editor);
    ASSERT_TRUE(calendars);
    EXPECT_EQ(calendars->get_model()->get_n_items(), 2u);
    editor->close();
    ASSERT_TRUE(noWindowAbove());
    // One null entry: closing the window after the refused save counts as a cancel, and a new
    // event has nothing to give back.
    EXPECT_EQ(outcomes, (std::vector<std::shared_ptr<CalendarEventItem>>{nullptr}));
}

TEST_F(CalendarWindows, TheChooserHandsBackWhatWasTicked) {
    struct Case {
        const char* name;
        bool multiple;
        std::vector<const char*> tick;
        bool cancel;
        const char* expected;
    };
    // In single mode, ticking Home and then Work must leave only "work". In multiple mode, Home
    // and Birthdays both stay, and the read-only calendar can be picked like the others.
    const Case cases[] = {
        {"single, nothing ticked", false, {}, false, "picked:"},
        {"single, the last tick wins", false, {"Home", "Work"}, false, "picked:work"},
        {"multiple", true, {"Home", "Birthdays"}, false, "picked:home,birthdays"},
        {"cancel", true, {"Home"}, true, "Picking calendars was cancelled."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> heard;
        handler->pickCalendars(store, c.multiple, [&](platform::Result<std::vector<std::shared_ptr<CalendarItem>>> r) {
            if (!r.isSuccess()) return heard.push_back(describeError(r.error()));
            std::string ids;
            // The comma goes in only once something is there: "" becomes "home", then
            // "home,birthdays". With nothing ticked the result is just "picked:".
            for (const auto& calendar : r.value()) ids += (ids.empty() ? "" : ",") + calendar->info.identifier;
            heard.push_back("picked:" + ids);
        });
        Gtk::Window* chooser = shownWindow();
        ASSERT_TRUE(chooser);
        for (const char* title : c.tick) {
            auto* check = findWidget<Gtk::CheckButton>(*chooser, [&](Gtk::CheckButton& b) { return b.get_label() == title; });
            ASSERT_TRUE(check);
            check->set_active(true);
        }
        // One case alone takes the picture, because the file name is fixed and each further
        // snapshot would go to the same place.
        if (c.multiple && !c.cancel) snapshot(*chooser, "calendar-chooser.png");
        test::click(*button(*chooser, c.cancel ? "Cancel" : "Done"));
        ASSERT_TRUE(noWindowAbove());
        EXPECT_EQ(heard, std::vector<std::string>{c.expected});
    }
}

TEST_F(CalendarWindows, TheViewerReportsOnceItsWindowIsGone) {
    int dismissed = 0;
    bool goneWhenHeard = false;
    handler->presentPreview(dentist(), false, [&] {
        ++dismissed;
        // Worked out inside the callback, at the moment the caller hears. A check after the main
        // loop has run on would pass even if the window had still been up when the callback came.
        goneWhenHeard = true;
        for (auto* w : Gtk::Window::list_toplevels())
            if (w != &parent && w->get_visible()) goneWhenHeard = false;
    });
    Gtk::Window* viewer = shownWindow();
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(findWidget<Gtk::Label>(*viewer, [](Gtk::Label& l) { return l.get_text() == "Dentist"; }));
    EXPECT_TRUE(findWidget<Gtk::Label>(*viewer, [](Gtk::Label& l) { return l.get_text().find("18:00 – 19:00") != Glib::ustring::npos; }));
    snapshot(*viewer, "calendar-event-viewer.png");
    test::click(*button(*viewer, "Done"));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return dismissed > 0; }, 10000));
    // The wait above ends at the first call, so the loop runs a little longer to let a second one
    // show up in the count.
    test::runMainLoopUntil([] { return false; }, 50);
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(goneWhenHeard);
}

// Long notes and many calendars scroll inside windows that fit on the screen, with the
// controls below the notes (Delete, a problem with the form) still on it.
TEST_F(CalendarWindows, LongContentScrollsInAWindowThatFitsOnScreen) {
    std::string notes;
    for (int line = 0; line < 300; ++line) notes += "Agenda item " + std::to_string(line) + "\n";
    auto event = dentist();
    event->record.notes = notes;
    // Added to the three from SetUp, which makes 303 rows for the chooser and a long list behind
    // the editor's drop-down.
    for (int i = 0; i < 300; ++i)
        store->calendarList.push_back({"extra-" + std::to_string(i), "Calendar " + std::to_string(i)});
    GListModel* monitors = gdk_display_get_monitors(gdk_display_get_default());
    // The list model hands over a reference of its own, which is released below once the geometry
    // has been copied out. With no monitor the result is null.
    auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
    ASSERT_TRUE(monitor);
    GdkRectangle screen;
    gdk_monitor_get_geometry(monitor, &screen);
    g_object_unref(monitor);

    const std::vector<std::pair<const char*, std::function<void()>>> requests = {
        {"viewer", [&] { handler->presentPreview(event, false, [] {}); }},
        {"editor", [&] { handler->edit(event, store, [](auto) {}); }},
        {"chooser", [&] { handler->pickCalendars(store, true, [](auto) {}); }},
    };
    for (const auto& [name, request] : requests) {
        SCOPED_TRACE(name);
        request();
        Gtk::Window* shown = shownWindow();
        ASSERT_TRUE(shown);
        test::runMainLoopUntil([&] { return shown->get_mapped() && shown->get_height() > 0; }, 10000);
        test::runMainLoopUntil([] { return false; }, 100);
        EXPECT_LE(shown->get_height(), screen.height);
        if (std::string(name) == "editor") {
            // An unreadable date keeps the editor open and brings up the problem text, so both
            // things that sit below the notes can be measured.
            entry(*shown, "Ends")->set_text("someday");
            test::click(*button(*shown, "Save"));
            // The message has only just appeared, so the window needs a new layout before
            // positions mean anything.
            test::runMainLoopUntil([] { return false; }, 100);
            for (const char* below : {"Delete Event", "Enter an end date like 2026-12-24 19:00."}) {
                SCOPED_TRACE(below);
                // One of the two texts is a button and the other a label, so the label search runs
                // only when no button carries the text.
                Gtk::Widget* widget = button(*shown, below);
                if (!widget) widget = findWidget<Gtk::Label>(*shown, [&](Gtk::Label& l) { return l.get_text() == below; });
                ASSERT_TRUE(widget);
                graphene_rect_t bounds;
                // Bounds are measured relative to the window, so the bottom edge is y plus height:
                // a widget at 500 that is 30 high needs a window at least 530 high.
                ASSERT_TRUE(gtk_widget_compute_bounds(widget->gobj(), GTK_WIDGET(shown->gobj()), &bounds));
                EXPECT_LE(bounds.origin.y + bounds.size.height, float(shown->get_height()));
            }
            snapshot(*shown, "calendar-editor-long-notes.png");
        }
        // The viewer has no Cancel to press here, so it leaves by Done. The names are compared as
        // std::string because comparing two char pointers would compare addresses.
        test::click(*button(*shown, name == std::string("chooser") || name == std::string("editor") ? "Cancel" : "Done"));
        ASSERT_TRUE(noWindowAbove());
    }
}

// The fixture gives up its handler while the editor is open, so the window must itself keep alive
// whatever it needs to answer the caller.
TEST_F(CalendarWindows, ARequestOutlivesItsHandler) {
    std::vector<std::string> heard;
    handler->edit(dentist(), store, [&](auto e) { heard.push_back(e ? *e->record.title : "none"); });
    Gtk::Window* editor = shownWindow();
    ASSERT_TRUE(editor);
    handler.reset();  // the run that asked has ended
    test::click(*button(*editor, "Cancel"));
    ASSERT_TRUE(noWindowAbove());
    EXPECT_EQ(heard, std::vector<std::string>{"Dentist"});
}

TEST_F(CalendarWindows, WithoutAWindowNothingShowsAndNothingAnswers) {
    auto blind = makeCalendarInterfaceHandler([] { return nullptr; });
    bool heard = false;
    blind->pickCalendars(store, false, [&](auto) { heard = true; });
    // With no window open, the check below succeeds at once, so this wait is what gives a wrongly
    // shown window or a late answer time to appear.
    test::runMainLoopUntil([] { return false; }, 50);
    EXPECT_TRUE(noWindowAbove());
    EXPECT_FALSE(heard);
    // Nothing completes the request, so nothing takes it off the handler's list.
    EXPECT_EQ(blind->references().size(), 1u);
}

}  // namespace
}  // namespace velmora
