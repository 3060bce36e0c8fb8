#pragma once
// Keeps the desktop from going idle (dimming, blanking and locking the screen) while a
// script the app runs is going, through the running application's inhibit of idle.
//
// Each screen that runs scripts holds its own: two runs going at once (one in the list,
// one in a script screen) each take and release their own inhibit, so one ending never
// lifts the other's. An inhibit still held when the controller goes (its screen closed
// during a run) is released then.

#include "VelmoraKit/runtime/Executor.h"

#include <memory>

typedef struct _GtkApplication GtkApplication;

namespace velmora {

class ApplicationIdleTimer : public IdleTimerController {
public:
    // Inhibits through `application`; with none (a screen built without the app, in
    // tests) it only keeps the state it was given.
    explicit ApplicationIdleTimer(GtkApplication* application);
    // One for the process's running application, whichever it is.
    static std::unique_ptr<ApplicationIdleTimer> forRunningApplication();
    ~ApplicationIdleTimer() override;
    ApplicationIdleTimer(const ApplicationIdleTimer&) = delete;
    ApplicationIdleTimer& operator=(const ApplicationIdleTimer&) = delete;

    bool isIdleTimerDisabled() const override { return disabled_; }
    void setIdleTimerDisabled(bool disabled) override;

private:
    void release();

    GtkApplication* application_;  // weak: cleared when the application goes
    bool disabled_ = false;
    // The session's answer to the inhibit; 0 when none is held (or the desktop has no
    // session manager or portal that could take it).
    unsigned cookie_ = 0;
};

}  // namespace velmora
