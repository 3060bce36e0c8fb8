/*
 * Turns a calendar request into a presenter carrying its settings and callback, has the screen
 * show it, and passes the user's choice back to that callback. Every request method ends in start,
 * which wires the presenter's two closures, holds it and presents it. Later the screen calls a
 * finishing member, which closes the window through dismiss_ and delivers the outcome through
 * finish_. Those closures must be in place before a finishing member runs, so start sets them
 * before presenting.
 */
#include "Velmora/calendarui/model/CalendarInterfaceHandler.h"

#include <algorithm>

namespace velmora {

void CalendarInterfaceHandler::start(const std::shared_ptr<CalendarInterfacePresenter>& presenter) {
    // The hold is removed just before the caller hears the outcome. A handler that
    // went away in between (its run ended) still lets the caller hear it.
    std::weak_ptr<CalendarInterfaceHandler> weakHandler = weak_from_this();
    // Weak because the presenter itself stores the closures below: a strong pointer in them would
    // form a cycle that keeps it alive after references_ lets it go.
    std::weak_ptr<CalendarInterfacePresenter> weakPresenter = presenter;
    presenter->finish_ = [weakHandler, weakPresenter](std::function<void()> handOver) {
        if (auto handler = weakHandler.lock()) {
            auto self = weakPresenter.lock();
            // Erased before handOver runs, so a callback that reads references() no longer finds
            // this request there.
            std::erase_if(handler->references_, [&](const auto& p) { return p == self; });
        }
        handOver();
    };
    std::weak_ptr<CalendarInterfaceScreen> weakScreen = screen_;
    presenter->dismiss_ = [weakScreen, weakPresenter](std::function<void()> done) {
        auto screen = weakScreen.lock();
        auto self = weakPresenter.lock();
        // When the screen or the presenter is gone, done runs at once; otherwise the viewer's
        // caller, who waits for it, would never hear back.
        if (screen && self) screen->dismiss(self, std::move(done));
        else if (done) done();
    };
    // Held before presenting, so a request that finishes during present is found and erased, not
    // added afterwards and kept.
    references_.push_back(presenter);
    screen_->present(presenter);
}

void CalendarInterfaceHandler::presentPreview(std::shared_ptr<CalendarEventItem> event, bool fullscreen,
                                              std::function<void()> didDismiss) {
    auto presenter = std::make_shared<CalendarInterfacePresenter>();
    presenter->kind = CalendarInterfacePresenter::Kind::viewer;
    presenter->event = std::move(event);
    presenter->presentationStyle = fullscreen ? CalendarPresentationStyle::fullScreen : CalendarPresentationStyle::automatic;
    presenter->didDismiss_ = std::move(didDismiss);
    start(presenter);
}

void CalendarInterfaceHandler::edit(std::shared_ptr<CalendarEventItem> event, std::shared_ptr<EventStore> store,
                                    std::function<void(std::shared_ptr<CalendarEventItem>)> completion) {
    auto presenter = std::make_shared<CalendarInterfacePresenter>();
    presenter->kind = CalendarInterfacePresenter::Kind::editor;
    presenter->event = std::move(event);
    presenter->store = std::move(store);
    presenter->editCompletion_ = std::move(completion);
    start(presenter);
}

void CalendarInterfaceHandler::createEvent(std::shared_ptr<EventStore> store,
                                           std::function<void(std::shared_ptr<CalendarEventItem>)> completion) {
    // The null event marks a new one, so a cancelled creation hands back null where a cancelled
    // edit hands back the event it was given.
    edit(nullptr, std::move(store), std::move(completion));
}

void CalendarInterfaceHandler::pickCalendars(
    std::shared_ptr<EventStore> store, bool allowMultiple,
    std::function<void(platform::Result<std::vector<std::shared_ptr<CalendarItem>>>)> completion) {
    auto presenter = std::make_shared<CalendarInterfacePresenter>();
    presenter->kind = CalendarInterfacePresenter::Kind::calendarChooser;
    presenter->store = std::move(store);
    presenter->selectionStyle = allowMultiple ? CalendarSelectionStyle::multiple : CalendarSelectionStyle::single;
    presenter->pickCompletion_ = std::move(completion);
    start(presenter);
}

namespace {

// Keeps the presenter alive until its outcome was handed over, then lets it go.
template <typename F>
void finishOnce(CalendarInterfacePresenter& presenter, bool& finished, F&& handOver) {
    if (finished) return;
    // Set before the handover, so a second report arriving while it runs, such as one caused by
    // the dismissal, is ignored.
    finished = true;
    handOver();
}

}  // namespace

void CalendarInterfacePresenter::viewerDidComplete() {
    auto self = shared_from_this();
    // The caller hears of it once the window is gone.
    finishOnce(*this, finished_, [&] {
        // Captures self by value because done may run after this call has returned; until then the
        // presenter also stays in references_.
        dismiss_([self] {
            if (self->finish_) self->finish_([self] {
                if (self->didDismiss_) self->didDismiss_();
            });
        });
    });
}

void CalendarInterfacePresenter::editorDidComplete(EventEditAction action, std::shared_ptr<CalendarEventItem> current) {
    auto self = shared_from_this();
    std::shared_ptr<CalendarEventItem> outcome;
    switch (action) {
    case EventEditAction::canceled: outcome = event; break;  // what it was given; none for a new event
    case EventEditAction::saved: outcome = std::move(current); break;
    default: break;  // deleted: nothing
    }
    finishOnce(*this, finished_, [&] {
        dismiss_(nullptr);  // the outcome goes without waiting for the window to close
        if (finish_) finish_([self, outcome] {
            if (self->editCompletion_) self->editCompletion_(outcome);
        });
    });
}

void CalendarInterfacePresenter::chooserDidFinish(std::vector<std::shared_ptr<CalendarItem>> selected) {
    auto self = shared_from_this();
    finishOnce(*this, finished_, [&] {
        dismiss_(nullptr);
        // Finishing with nothing chosen is still a success, with an empty list; only cancelling
        // gives a failure.
        if (finish_) finish_([self, selected = std::move(selected)] {
            if (self->pickCompletion_) self->pickCompletion_(platform::Result<std::vector<std::shared_ptr<CalendarItem>>>::success(selected));
        });
    });
}

void CalendarInterfacePresenter::chooserDidCancel() {
    auto self = shared_from_this();
    finishOnce(*this, finished_, [&] {
        dismiss_(nullptr);
        if (finish_) finish_([self] {
            if (self->pickCompletion_)
                self->pickCompletion_(platform::Result<std::vector<std::shared_ptr<CalendarItem>>>::failure(CalendarPickerError::cancelled()));
        });
    });
}

}  // namespace velmora
