#pragma once
// The desktop app: one instance per session. A second `velmora …` hands its command
// line to the running instance, which routes it:
//
//   velmora                                 shows the main window
//   velmora URL | FILE                      the URL as typed (case and escapes kept) or
//                                           the file, to the router
//   velmora --quick-action=N                the Nth quick action of the launcher entry
//   velmora --continue-activity=FILE.json   a user activity (search results, widgets)
//   velmora --exit-after-first-frame        quits once the main window has drawn (bench)
//   velmora --share FILE|URI|TEXT…          runs a script the user picks on the items
//   velmora --new-window                    another window: the documentation while the
//                                           main window shows, else the main window
//   velmora --background                    the resident instance: no window, it delivers
//                                           scheduled notifications (started at login);
//                                           while the app does not run it is a process
//                                           without GTK (ResidentAgent.h), and with the
//                                           app running it keeps the app resident
//
// A user activity of the type "<bundle id>.documentation" opens a documentation window
// of its own, at the link under "url" in its user info when there is one; so does
// "Open in New Window" in the documentation. Documentation windows route nothing.
//
// The first instance of a session also hosts the notification delivery agent and stays
// resident, windowless, once its windows are closed, so notifications come on time and
// their clicks reach the running app. Only one process of the session delivers: the
// agent's bus name decides, and a resident or standalone agent that holds it keeps it;
// the app waits in line for the name and delivers once such a process has ended.
// The app counts as active while one of its windows is; "became active" fires when
// none was and one becomes so, not when focus moves between its own windows.

#include "Velmora/shell/RootScreen.h"
#include "Velmora/shell/ShareCoordinator.h"
#include "Velmora/shell/model/CommandLineRequest.h"
#include "VelmoraKit/settings/SettingsStore.h"
#include "desktop/delivery/DeliveryHost.h"
#include "desktop/services/SearchProvider.h"
#include "desktop/services/UpdateController.h"
#include "platform/NotificationCenter.h"

#include <gtkmm.h>

namespace velmora {

class VelmoraApplication : public Gtk::Application {
public:
    // `listsScriptsEarly`: the first instance starts reading the scripts folder while
    // GTK starts, so the main window has its scripts by its first frame (main() passes
    // false for the windowless resident).
    static Glib::RefPtr<VelmoraApplication> create(bool listsScriptsEarly = true);
    ~VelmoraApplication() override;

    Gtk::ApplicationWindow* mainWindow() { return window_.get(); }
    RootScreen* root() { return root_.get(); }

protected:
    explicit VelmoraApplication(bool listsScriptsEarly);
    void on_startup() override;
    void on_activate() override;
    void on_shutdown() override;
    int on_command_line(const Glib::RefPtr<Gio::ApplicationCommandLine>& commandLine) override;
    void on_open(const type_vec_files& files, const Glib::ustring& hint) override;
    bool dbus_register_vfunc(const Glib::RefPtr<Gio::DBus::Connection>& connection, const Glib::ustring& objectPath) override;
    void dbus_unregister_vfunc(const Glib::RefPtr<Gio::DBus::Connection>& connection, const Glib::ustring& objectPath) override;

private:
    // Makes the main window on first use; false when the launch failed.
    bool ensureMainWindow();
    // Starts reading (and then watching) the scripts folder, once.
    void startListingScripts();
    // The main window has drawn (its first frame, or the first after it was shown
    // again): what start-up held back goes ahead — the search index, What's New and the
    // update check.
    void firstFrameDrawn();
    // `activity` is the request's activity file, read.
    void handle(const CommandLineRequest& request, std::optional<UserActivity> activity = std::nullopt);
    // A documentation window of its own, at the page a documentation link names.
    void openDocumentationWindow(const std::optional<std::string>& url);
    bool hasMainWindow() const;
    void watchActivation(Gtk::Window& window);
    void evaluateActivation();
    // Asks for the agent's bus name; delivery starts once this process holds it.
    void startNotificationAgent();
    // GTK's shortcuts window over the top window: the key commands of the script list
    // and the script screen.
    void showShortcutsWindow();
    // The top window a snapshot shows: the shortcuts window while it shows.
    Gtk::Window* snapshotWindow();
    void holdResident();
    void openInApp(const std::string& url, const std::optional<platform::DeliveredNotification>& clicked = {});

    GtkWindow* shortcutsWindow_ = nullptr;  // weak: GTK frees it when it closes
    std::unique_ptr<Gtk::ApplicationWindow> window_;
    std::shared_ptr<RootScreen> root_;
    std::unique_ptr<Gtk::HeaderBar> headerBar_;
    bool launchFailed_ = false;
    bool wasActive_ = false;
    bool activationCheckQueued_ = false;
    bool exitAfterFirstFrame_ = false;
    bool listsScriptsEarly_ = true;
    bool firstFrameDrawn_ = false;
    bool updateCheckHeld_ = false;
    // The scripts listing, from start-up on; the main window's root takes it over.
    std::shared_ptr<platform::OperationQueue> fileOperationQueue_;
    std::shared_ptr<FileRepresentationWatcher> scriptsWatcher_;
    std::shared_ptr<UpdateController> updateController_;
    std::unique_ptr<SearchProvider> searchProvider_;
    bool holding_ = false;
    std::unique_ptr<DeliveryHost> delivery_;
    std::shared_ptr<ShareCoordinator> share_;
    struct DocumentationWindow;
    std::vector<std::unique_ptr<DocumentationWindow>> documentationWindows_;
};

}  // namespace velmora
