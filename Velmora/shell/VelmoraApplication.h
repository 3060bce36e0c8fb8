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
//
// The app counts as active while one of its windows is; "became active" fires when
// none was and one becomes so, not when focus moves between its own windows.

#include "Velmora/shell/RootViewController.h"
#include "Velmora/shell/model/CommandLineRequest.h"
#include "Velmora/shell/model/SearchProvider.h"
#include "Velmora/shell/model/UpdateController.h"
#include "VelmoraKit/settings/SettingsStore.h"
#include "platform/NotificationCenter.h"

#include <gtkmm.h>

namespace velmora {

class VelmoraApplication : public Gtk::Application {
public:
    static Glib::RefPtr<VelmoraApplication> create();
    ~VelmoraApplication() override;

    Gtk::ApplicationWindow* mainWindow() { return window_.get(); }
    RootViewController* root() { return root_.get(); }

protected:
    VelmoraApplication();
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
    void handle(const CommandLineRequest& request);
    void watchActivation(Gtk::Window& window);
    void evaluateActivation();
    void applyTheme();

    std::unique_ptr<Gtk::ApplicationWindow> window_;
    std::shared_ptr<RootViewController> root_;
    std::unique_ptr<Gtk::HeaderBar> headerBar_;
    bool launchFailed_ = false;
    bool wasActive_ = false;
    bool activationCheckQueued_ = false;
    bool exitAfterFirstFrame_ = false;
    std::unique_ptr<SettingsStore> settings_;
    platform::NotificationToken themeObservation_;
    std::shared_ptr<UpdateController> updateController_;
    std::unique_ptr<SearchProvider> searchProvider_;
};

}  // namespace velmora
