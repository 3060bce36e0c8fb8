#pragma once
// The desktop's calendar interface for scripts run from the app: an event viewer, an
// event editor (also for new events) and a calendar chooser, each a modal window over
// the window the run presents on. What each way of closing hands back is the handler's
// (CalendarInterfaceHandler); these windows only report what the user did.

#include "Velmora/calendarui/model/CalendarInterfaceHandler.h"
#include "Velmora/ui/Presentation.h"

#include <functional>
#include <map>
#include <memory>

namespace velmora {

class CalendarInterfaceWindows : public CalendarInterfaceScreen,
                                 public std::enable_shared_from_this<CalendarInterfaceWindows> {
public:
    // `parent` names the window to present over; null when there is none (nothing is shown).
    explicit CalendarInterfaceWindows(std::function<Gtk::Window*()> parent) : parent_(std::move(parent)) {}

    bool present(const std::shared_ptr<CalendarInterfacePresenter>& presenter) override;
    void dismiss(const std::shared_ptr<CalendarInterfacePresenter>& presenter, std::function<void()> done) override;

private:
    struct Shown {
        std::shared_ptr<ui::Presentation> presentation;
        std::function<void()> afterDismiss;
        bool dismissedByRequest = false;
    };
    std::function<Gtk::Window*()> parent_;
    std::map<const CalendarInterfacePresenter*, std::shared_ptr<Shown>> shown_;
};

// A handler whose requests show these windows over `parent`'s window.
std::shared_ptr<CalendarInterfaceHandler> makeCalendarInterfaceHandler(std::function<Gtk::Window*()> parent);

}  // namespace velmora
