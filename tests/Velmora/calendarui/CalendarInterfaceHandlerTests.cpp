// The calendar interface's decisions, without windows: what each way of closing the
// viewer, editor and chooser hands back, and how long each request is held.

#include <gtest/gtest.h>

#include "Velmora/calendarui/model/CalendarInterfaceHandler.h"

using namespace velmora;

namespace {

// Records what it was asked to show; closes windows when the test says so.
class FakeScreen : public CalendarInterfaceScreen {
public:
    bool canPresent = true;
    std::vector<std::shared_ptr<CalendarInterfacePresenter>> shown;
    std::vector<std::function<void()>> pendingDismissals;
    bool present(const std::shared_ptr<CalendarInterfacePresenter>& p) override {
        if (canPresent) shown.push_back(p);
        return canPresent;
    }
    void dismiss(const std::shared_ptr<CalendarInterfacePresenter>&, std::function<void()> done) override {
        if (done) pendingDismissals.push_back(std::move(done));
    }
    void finishDismissals() {
        auto d = std::move(pendingDismissals);
        for (auto& f : d) f();
    }
};

std::shared_ptr<CalendarEventItem> anEvent(const char* title) {
    EventRecord r;
    r.title = title;
    return std::make_shared<CalendarEventItem>(r);
}


}  // namespace

TEST(CalendarInterfaceHandler, EditorOutcomesByAction) {
    struct Case {
        const char* name;
        bool existing;
        EventEditAction action;
        const char* expected;  // title of what the caller gets, or "none"
    };
    const Case cases[] = {
        {"cancel while editing gives the event back", true, EventEditAction::canceled, "given"},
        {"cancel while creating gives nothing", false, EventEditAction::canceled, "none"},
        {"save gives the editor's current event", true, EventEditAction::saved, "current"},
        {"save of a new event gives it", false, EventEditAction::saved, "current"},
        {"delete gives nothing", true, EventEditAction::deleted, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = std::make_shared<FakeScreen>();
        auto handler = std::make_shared<CalendarInterfaceHandler>(screen);
        std::vector<std::string> outcomes;
        auto completion = [&](std::shared_ptr<CalendarEventItem> e) { outcomes.push_back(e ? *e->record.title : "none"); };
        if (c.existing) handler->edit(anEvent("given"), nullptr, completion);
        else handler->createEvent(nullptr, completion);
        ASSERT_EQ(screen->shown.size(), 1u);
        EXPECT_EQ(screen->shown[0]->kind, CalendarInterfacePresenter::Kind::editor);
        EXPECT_EQ(handler->references().size(), 1u);
        screen->shown[0]->editorDidComplete(c.action, anEvent("current"));
        EXPECT_EQ(outcomes, std::vector<std::string>{c.expected});
        EXPECT_TRUE(handler->references().empty());
        screen->shown[0]->editorDidComplete(EventEditAction::saved, anEvent("again"));  // handed over once only
        EXPECT_EQ(outcomes.size(), 1u);
    }
}

TEST(CalendarInterfaceHandler, ChooserAndViewerOutcomesAndHolds) {
    auto screen = std::make_shared<FakeScreen>();
    auto handler = std::make_shared<CalendarInterfaceHandler>(screen);
    std::vector<std::string> heard;
    auto pick = [&](platform::Result<std::vector<std::shared_ptr<CalendarItem>>> r) {
        heard.push_back(r.isSuccess() ? "picked " + std::to_string(r.value().size()) : describeError(r.error()));
    };
    handler->pickCalendars(nullptr, false, pick);
    handler->pickCalendars(nullptr, true, pick);
    handler->presentPreview(anEvent("shown"), false, [&] { heard.push_back("viewer closed"); });
    ASSERT_EQ(screen->shown.size(), 3u);
    EXPECT_EQ(screen->shown[0]->selectionStyle, CalendarSelectionStyle::single);
    EXPECT_EQ(screen->shown[1]->selectionStyle, CalendarSelectionStyle::multiple);
    EXPECT_EQ(screen->shown[2]->presentationStyle, CalendarPresentationStyle::automatic);
    EXPECT_EQ(handler->references().size(), 3u);

    screen->shown[1]->chooserDidCancel();
    EXPECT_EQ(heard, std::vector<std::string>{"Picking calendars was cancelled."});
    EXPECT_EQ(handler->references(), (std::vector<std::shared_ptr<CalendarInterfacePresenter>>{screen->shown[0], screen->shown[2]}));

    // The viewer's caller hears of it only once the window is gone.
    screen->shown[2]->viewerDidComplete();
    EXPECT_EQ(heard.size(), 1u);
    screen->finishDismissals();
    EXPECT_EQ(heard.back(), "viewer closed");

    // A handler released before the user finishes: the caller still hears the outcome.
    auto chooser = screen->shown[0];
    handler.reset();
    chooser->chooserDidFinish({});
    EXPECT_EQ(heard.back(), "picked 0");

    // Nothing to present from: nothing shown, the request held, the caller never hears.
    auto blind = std::make_shared<FakeScreen>();
    blind->canPresent = false;
    auto another = std::make_shared<CalendarInterfaceHandler>(blind);
    another->presentPreview(anEvent("x"), true, [&] { heard.push_back("never"); });
    EXPECT_EQ(another->references().size(), 1u);
    EXPECT_EQ(another->references()[0]->presentationStyle, CalendarPresentationStyle::fullScreen);
}
