#pragma once
// The script screen: the code editor over one script's document, with the drawer that
// holds the run's log and the toolbar that runs the script. What the user types
// reaches the file without being asked for: a short pause after typing saves in place
// (the script keeps its identity), a run saves first, and leaving the screen, closing
// the window or quitting saves whatever is still unsaved.
//
// The script's file is created or opened by a ScriptPreparer after the screen is built:
// until it is ready the editor is read-only and nothing runs; a script that could not
// be opened shows why instead of its text, and stays so. A rename of the file while the
// screen shows it (here or by another program) retitles the screen.
//
// A run goes through the app's run context: its presentations go over this screen's
// window, and its log lines, like the executor's, land in the drawer's log. The log
// button shows how many lines the run wrote, tinted by the worst level.

#include "Velmora/ui/Style.h"
#include "Velmora/documentation/DocumentationPresenter.h"
#include "Velmora/editor/CodeTextView.h"
#include "Velmora/editor/ScriptDrawer.h"
#include "Velmora/editor/TernCompletionProvider.h"
#include "Velmora/apprun/AppExecutorHooks.h"
#include "Velmora/apprun/ApplicationIdleTimer.h"
#include "Velmora/apprun/model/AppScriptRun.h"
#include "Velmora/ui/Screen.h"
#include "VelmoraKit/notifications/ScriptPreparer.h"
#include "VelmoraKit/storage/ScriptDocument.h"

#include "platform/NotificationCenter.h"

#include <gtkmm/eventcontrollerfocus.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

// What the screen does once, when it first shows its prepared script, and what the
// runs from the screen hand the script besides its source (a run link's query items,
// a widget's parameter): a link that opens the screen to run the script passes them on.
struct ScriptInitialBehavior {
    bool runScript = false;
    bool openSettings = false;
    std::map<std::string, std::string> queryParameters;
    std::optional<std::string> widgetParameter;
    bool runsFromHomeScreen = false;
    // The delivered notification whose click asked for the run.
    std::optional<platform::DeliveredNotification> openedNotification;
};

class ScriptEditorScreen : public ui::Screen, public AppScriptRunDelegate {
public:
    using InitialBehavior = ScriptInitialBehavior;

    explicit ScriptEditorScreen(const FileRepresentationPtr& script, InitialBehavior initial = {});
    ~ScriptEditorScreen() override;

    Gtk::Widget& view() override { return root_; }
    CodeTextView& editor() { return editor_; }
    ScriptDrawer& drawer() { return *drawer_; }
    const std::shared_ptr<ScriptDocument>& document() const { return document_; }
    // The stable number of the script's file, known once the script is prepared.
    std::optional<std::int64_t> documentIdentifier() const { return documentIdentifier_; }

    // Writes unsaved edits now; false when the file could not be written (the edits
    // stay in the editor and the next change, run or close tries again).
    bool saveNow();
    // Writes the unsaved edits of every script screen now, without waiting for the pause
    // in typing (the process is about to end). Main thread only.
    static void saveEveryOpenScript();
    bool hasUnsavedChanges() const { return dirty_; }
    bool isScriptPrepared() const { return prepared_; }
    // The script's file could not be created or opened.
    bool didFailPreparing() const { return failedPreparing_; }
    bool isClosing() const { return isClosing_; }

    // Runs the editor's text (saved first when edited); nothing while the script is not
    // prepared (its text is not in the editor).
    void runScript();
    // Saves and leaves the screen; when saving fails the screen stays, says why, and
    // can be closed again.
    bool close();
    // Another request takes the screen's place: what the run shows closes as its Cancel
    // closes it, and the run hears that answer. A later run shows its own again.
    void dismissRunPresentations();
    // The Done button and Escape: closes, then asks for a review when the time is right.
    void done();
    // Inserts the first completion on offer; false when there is none.
    bool autoComplete();
    // Closes the completions on show, in the list and the toolbar; false when none were.
    bool dismissCompletions();
    void indent() { editor_.indent(); }
    void toggleComment() { editor_.toggleComment(); }
    bool canAutoComplete() { return drawer_->toolbar().autoCompletion().canAutoComplete(); }

    // The owner's answers to the toolbar's settings and documentation buttons; the
    // buttons show only when there is one. The documentation button (and Ctrl+D)
    // presents the documentation browser unless the owner answers otherwise.
    void setSettingsHandler(std::function<void()> handler);
    void setDocumentationHandler(std::function<void()> handler);
    // The owner's answer to the script's name in the bar: with one, the name is a
    // button that asks for a new name; without, it is the plain title.
    void setRenameHandler(std::function<void()> handler);
    // Shows the script's new name (a rename from its name button or its settings).
    void scriptWasRenamed(const std::filesystem::path& to);
    // Told after every run.
    std::function<void()> onDidRunScript;

    void viewDidAppear() override;
    void viewDidDisappear() override;

    // AppScriptRunDelegate
    void appScriptRunDidLog(LogMessage::Level level, const std::string& line) override;
    void appScriptRunDidFinish(const std::optional<std::string>& errorMessage) override;

private:
    class HooksDelegate;
    class DocumentDelegate;

    void scriptDidPrepare(const FileAttributes& attributes);
    void scriptDidFailPreparing();
    // Run and the settings follow whether there is a prepared script to act on.
    void updateEnabledActions();
    void applyInitialBehaviorIfReady();

    void textDidChange();
    void selectionDidChange();
    // Asks the completion row for the completions at the selection.
    void requestCompletions();
    void applySettings();
    // Inserts a completion over the word at the cursor that starts where the analysis
    // said; false when the text has moved on so that the completion no longer fits.
    bool applyCompletion(const TernCompletion& completion, long start);
    void applyAccessory(ScriptKeyboardAccessory key);
    void updateLogButton();
    void updateEditorBottomInset(double drawerHeight);
    void installShortcuts();
    bool editorHasFocus() const;

    std::shared_ptr<ScriptDocument> document_;
    CodeTextView editor_;
    Gtk::Box root_{Gtk::Orientation::VERTICAL};
    Gtk::Overlay overlay_;
    std::unique_ptr<ScriptDrawer> drawer_;
    std::unique_ptr<TernCompletionProvider> completionPopup_;
    Gtk::Box errorMessage_{Gtk::Orientation::VERTICAL, 6};
    Gtk::Label errorText_;
    // The save error stays until a save succeeds.
    Gtk::Label saveError_;
    Gtk::Button done_;
    Gtk::Button nameButton_;
    sigc::connection pendingSave_, pendingCompletion_;
    Glib::RefPtr<Gtk::EventControllerFocus> focus_;
    std::optional<platform::NotificationToken> settingsToken_;
    // The app's light or dark look changing (a theme picked, the desktop switching).
    ui::AppearanceObservation appearance_;
    std::unique_ptr<ApplicationIdleTimer> idleTimer_ = ApplicationIdleTimer::forRunningApplication();
    AppScriptRun scriptRun_{idleTimer_.get()};
    std::shared_ptr<AppExecutorHooks> hooks_;
    std::shared_ptr<HooksDelegate> hooksDelegate_;
    std::shared_ptr<ScriptPreparer> preparer_;
    std::shared_ptr<DocumentDelegate> documentDelegate_;
    std::optional<std::int64_t> documentIdentifier_;
    std::function<void()> settingsHandler_, documentationHandler_, renameHandler_;
    DocumentationPresenter documentation_;
    InitialBehavior initialBehavior_;
    // Settings changes arrive through the main queue; this lets them find a screen
    // that is gone.
    std::shared_ptr<ScriptEditorScreen*> alive_ = std::make_shared<ScriptEditorScreen*>(this);
    bool dirty_ = false;
    bool loading_ = false;
    bool isClosing_ = false;
    bool appliedInitialBehavior_ = false;
    bool prepared_ = false;
    bool failedPreparing_ = false;
    bool appeared_ = false;
    bool focused_ = false;
};

}  // namespace velmora
