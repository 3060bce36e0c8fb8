#pragma once
// The settings of one script, shown over its script screen: name, icon, share-sheet
// inputs, always run in the app, the run link (copied from its row's menu, with a note
// that says so), add to the home screen (a launcher among the desktop's applications, or
// the home-screen page in the browser), the outside launcher app's import (when it is
// installed), duplicate, share, delete.
// Header options take effect at once through the settings coordinator; there is no
// save button. The icon and share-sheet inputs rows open their pickers
// (ScriptIconPickerScreen.h, ActionExtensionInputsPickerScreen.h).

#include "Velmora/editor/ScriptEditorScreen.h"
#include "Velmora/scriptlist/ScriptActions.h"
#include "Velmora/scriptlist/model/ScriptSettingsCoordinator.h"
#include "Velmora/scriptlist/model/ScriptSettingsPresenter.h"
#include "Velmora/ui/Lists.h"
#include "Velmora/ui/Presentation.h"
#include "Velmora/ui/StaticMenuControllerPresentingCell.h"
#include "Velmora/ui/Toast.h"
#include "desktop/services/HomeScreenSiteGenerator.h"

#include <map>

namespace velmora {

// Opens the settings of `script` over the script screen that shows it; the header
// changes are written through that screen's open document. A copy made with Duplicate
// Script opens through `openScript`, the way the list opens every script.
std::shared_ptr<ui::Presentation> presentScriptSettings(ScriptEditorScreen& editor, const FileRepresentationPtr& script,
                                                        ScriptActionContext context,
                                                        std::function<void(FileRepresentationPtr)> openScript);

class ScriptSettingsScreen : public ui::Screen,
                             public ScriptSettingsCoordinatorObserver,
                             public VoiceShortcutsManagerObserver,
                             public UserNotificationManagerObserver {
public:
    ScriptSettingsScreen(std::shared_ptr<ScriptSettingsCoordinator> coordinator, ScriptActionContext context);
    ~ScriptSettingsScreen() override;
    Gtk::Widget& view() override { return overlay_; }
    void viewDidAppear() override;

    void scriptSettingsCoordinatorDidUpdate(ScriptSettingsCoordinator&, const FileRepresentationPtr&) override;
    // The script's phrase may have changed.
    void voiceShortcutsManagerDidUpdate(VoiceShortcutsManager&) override;
    // The script's count of scheduled notifications may have changed.
    void userNotificationManagerDidUpdate(UserNotificationManager&, const std::vector<GroupedUserNotification>&) override;
    // Called when the screen above asked to close it (duplicate, delete).
    std::function<void()> close;
    std::function<void(FileRepresentationPtr copy)> openDuplicate;
    // After the script was deleted: the screens that showed it go.
    std::function<void()> didDeleteScript;
    // After the script was renamed, with its new file.
    std::function<void(const std::filesystem::path& to)> didRename;

private:
    void build();
    // What the rows show of the services beside the script.
    ScriptSettingsServices services() const;
    void updateRows(bool includingSwitch);
    void activate(ScriptSettingsRow row, Gtk::Widget& source);
    Gtk::Widget* makeRunURLCell(const ScriptSettingsRowState& row);
    void addToApplications();
    void openHomeScreenPage();

    std::shared_ptr<ScriptSettingsCoordinator> coordinator_;
    ScriptActionContext context_;
    bool registered_ = false;
    bool observingShortcuts_ = false;
    bool observingNotifications_ = false;
    Gtk::Label* siriTitle_ = nullptr;
    Gtk::Button closeButton_;
    Gtk::Overlay overlay_;
    ui::Toast toast_{overlay_};
    Gtk::ScrolledWindow scroller_;
    Gtk::Box root_{Gtk::Orientation::VERTICAL};
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 6};
    Gtk::Switch alwaysRunSwitch_;
    bool updatingSwitch_ = false;
    std::map<ScriptSettingsRow, Gtk::Label*> details_;
    ui::StaticMenuControllerPresentingCell* runURLCell_ = nullptr;
    Gtk::DrawingArea iconPreview_;
    Gtk::Label iconGlyph_;
    // The page's server runs until the app's window is active again, the next page is
    // made, or the screen goes.
    std::shared_ptr<HomeScreenSiteGenerator> homeScreenSiteGenerator_;
    std::shared_ptr<std::pair<double, double>> screenSize_ = std::make_shared<std::pair<double, double>>(1280, 800);
    sigc::connection windowActivity_;
};

}  // namespace velmora
