/*
 * Holds at most one idle inhibit on a GtkApplication, with `cookie_` as the record of it: taken
 * when the timer is disabled, given back when it is enabled again or this object is destroyed.
 */
#include "Velmora/apprun/ApplicationIdleTimer.h"

#include "VelmoraKit/localization/Localizable.h"

#include <gtk/gtk.h>

namespace velmora {

ApplicationIdleTimer::ApplicationIdleTimer(GtkApplication* application) : application_(application) {
    // GLib sets `application_` to null when the application goes, which is why it is tested before
    // each use.
    if (application_) g_object_add_weak_pointer(G_OBJECT(application_), reinterpret_cast<gpointer*>(&application_));
}

std::unique_ptr<ApplicationIdleTimer> ApplicationIdleTimer::forRunningApplication() {
    GApplication* running = g_application_get_default();
    return std::make_unique<ApplicationIdleTimer>(running && GTK_IS_APPLICATION(running) ? GTK_APPLICATION(running) : nullptr);
}

ApplicationIdleTimer::~ApplicationIdleTimer() {
    release();
    if (application_) g_object_remove_weak_pointer(G_OBJECT(application_), reinterpret_cast<gpointer*>(&application_));
}

void ApplicationIdleTimer::setIdleTimerDisabled(bool disabled) {
    disabled_ = disabled;
    if (!disabled) return release();
    // Repeated calls do not stack inhibits, so one uninhibit is enough; a request answered with 0
    // can be made again.
    if (cookie_ || !application_) return;
    // The session names the window that asks; the app's own window in front, if any.
    cookie_ = gtk_application_inhibit(application_, gtk_application_get_active_window(application_),
                                      GTK_APPLICATION_INHIBIT_IDLE,
                                      localized(Localizable::javaScriptExecutionKeepsScreenAwakeReason()).c_str());
}

void ApplicationIdleTimer::release() {
    if (cookie_ && application_) gtk_application_uninhibit(application_, cookie_);
    cookie_ = 0;
}

}  // namespace velmora
