#pragma once
// The app's settings: rows that open the other settings screens and pickers, the switch
// that syncs the script order through the cloud folder, and help and contact (the
// documentation, the support e-mail, the online documentation, the forum, What's New,
// About, the privacy policy, the licences). It stores one preference itself, the sync;
// every other is changed on the screens it opens.
//
// The screens behind the rows belong to their features: the app hands the screen a
// route per destination (`SettingsRoutes`), and a row whose route is empty is not shown.

#include "Velmora/settings/model/AppSettingsSections.h"
#include "Velmora/ui/NavigationStack.h"
#include "VelmoraKit/settings/SettingsStore.h"
#include "VelmoraKit/storage/FileRepresentationWatcher.h"

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace velmora {

// Where each row leads: pushes the row's screen on the settings' stack.
struct SettingsRoutes {
    using Route = std::function<void(ui::NavigationStack& stack)>;
    Route documentation;
    Route siriShortcuts;
    Route notifications;
    Route quickActions;
    Route theme;
    Route appIconStyle;
    Route editorSettings;
    Route fileBookmarks;
    Route tipJar;
    Route whatsNew;
    Route about;
    Route licenses;

    // The route of a row, or null for a row without one (and for the screen's own rows).
    const Route* route(AppSettingsRow row) const;
    // The rows whose route is set.
    std::set<AppSettingsRow> available() const;
};

class SettingsScreen : public ui::Screen {
public:
    // `watcher` gives the order that the sync switch stores (none: the switch does nothing);
    // `close` takes the presented settings away (its Close button).
    SettingsScreen(SettingsRoutes routes, std::shared_ptr<FileRepresentationWatcher> watcher, std::function<void()> close);
    Gtk::Widget& view() override { return scroller_; }

    // The button of a row shown, or null (rows are buttons a screen reader can press).
    Gtk::Button* rowButton(AppSettingsRow row) const;
    Gtk::Label* detailLabel(AppSettingsRow row) const;
    Gtk::Switch& syncScriptOrderSwitch() { return syncSwitch_; }
    Gtk::Button& closeButton() { return closeButton_; }
    const std::vector<AppSettingsSection>& sections() const { return sections_; }

    // Whether a mail program takes mailto: links on this desktop.
    static bool canSendMail();

private:
    AppSettingsState state() const;
    void build();
    void updateDetails();
    void activate(AppSettingsRow row);
    void storeSyncScriptOrder(bool sync);
    void syncScriptOrderSettingChanged();

    // Work that comes back later (a settings change, the switch's turning back) checks it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    SettingsRoutes routes_;
    std::shared_ptr<FileRepresentationWatcher> watcher_;
    std::function<void()> close_;
    SettingsStore settingsStore_;
    platform::NotificationToken settingsNotificationToken_;
    std::vector<AppSettingsSection> sections_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 6};
    Gtk::Button closeButton_;
    Gtk::Switch syncSwitch_;
    bool updatingSwitch_ = false;
    std::map<AppSettingsRow, Gtk::Button*> buttons_;
    std::map<AppSettingsRow, Gtk::Label*> details_;
};

}  // namespace velmora
