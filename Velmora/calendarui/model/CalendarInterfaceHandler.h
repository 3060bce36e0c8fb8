#pragma once
// What the app's calendar interface decides when a script shows an event, opens the
// event editor or asks for calendars: which window with which settings, what each
// way of closing it hands back, and that every request's presenter lives exactly as
// long as its window is on screen. Knows no widgets: a screen binds it to windows
// (CalendarInterfaceScreen) and reports back what the user did.

#include "VelmoraKit/bridges/pim/EventStore.h"
#include "VelmoraKit/runtime/LocalizedError.h"
#include "platform/Result.h"

#include <functional>
#include <memory>
#include <vector>

namespace velmora {

class CalendarPickerError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    static CalendarPickerError cancelled() { return CalendarPickerError("Picking calendars was cancelled."); }
};

enum class EventEditAction { canceled = 0, saved = 1, deleted = 2 };
enum class CalendarPresentationStyle { fullScreen = 0, automatic = -2 };
enum class CalendarSelectionStyle { single = 0, multiple = 1 };

class CalendarInterfaceHandler;

// One request on screen. The screen calls the finishing member that matches what the
// user did; each hands the outcome over once and releases the presenter's hold.
class CalendarInterfacePresenter : public std::enable_shared_from_this<CalendarInterfacePresenter> {
public:
    enum class Kind { viewer, editor, calendarChooser };
    Kind kind;
    std::shared_ptr<CalendarEventItem> event;  // none: a new event (editor)
    std::shared_ptr<EventStore> store;
    CalendarPresentationStyle presentationStyle = CalendarPresentationStyle::automatic;
    CalendarSelectionStyle selectionStyle = CalendarSelectionStyle::single;

    // Viewer: closed in any way (done, a reply, delete); call once the window is gone.
    void viewerDidComplete();
    // Editor: `current` is the event the editor holds when it closes.
    void editorDidComplete(EventEditAction action, std::shared_ptr<CalendarEventItem> current);
    // Calendar chooser.
    void chooserDidFinish(std::vector<std::shared_ptr<CalendarItem>> selected);
    void chooserDidCancel();
    void chooserSelectionDidChange() {}

private:
    friend class CalendarInterfaceHandler;
    std::function<void(std::function<void()> handOver)> finish_;  // removes the hold, then hands over
    std::function<void(std::function<void()> done)> dismiss_;     // closes the window
    std::function<void()> didDismiss_;
    std::function<void(std::shared_ptr<CalendarEventItem>)> editCompletion_;
    std::function<void(platform::Result<std::vector<std::shared_ptr<CalendarItem>>>)> pickCompletion_;
    bool finished_ = false;
};

// Shows windows for presenters; false when there is nothing to present from (the
// request then stays on hold and its caller never hears back).
class CalendarInterfaceScreen {
public:
    virtual ~CalendarInterfaceScreen() = default;
    virtual bool present(const std::shared_ptr<CalendarInterfacePresenter>& presenter) = 0;
    // Closes the presenter's window; `done` runs once it is gone.
    virtual void dismiss(const std::shared_ptr<CalendarInterfacePresenter>& presenter, std::function<void()> done) = 0;
};

class CalendarInterfaceHandler : public std::enable_shared_from_this<CalendarInterfaceHandler> {
public:
    explicit CalendarInterfaceHandler(std::shared_ptr<CalendarInterfaceScreen> screen) : screen_(std::move(screen)) {}

    void presentPreview(std::shared_ptr<CalendarEventItem> event, bool fullscreen, std::function<void()> didDismiss);
    void edit(std::shared_ptr<CalendarEventItem> event, std::shared_ptr<EventStore> store,
              std::function<void(std::shared_ptr<CalendarEventItem>)> completion);
    void createEvent(std::shared_ptr<EventStore> store, std::function<void(std::shared_ptr<CalendarEventItem>)> completion);
    void pickCalendars(std::shared_ptr<EventStore> store, bool allowMultiple,
                       std::function<void(platform::Result<std::vector<std::shared_ptr<CalendarItem>>>)> completion);

    // The presenters whose windows are on screen, in the order they were shown.
    const std::vector<std::shared_ptr<CalendarInterfacePresenter>>& references() const { return references_; }

private:
    void start(const std::shared_ptr<CalendarInterfacePresenter>& presenter);
    std::shared_ptr<CalendarInterfaceScreen> screen_;
    std::vector<std::shared_ptr<CalendarInterfacePresenter>> references_;
};

}  // namespace velmora
