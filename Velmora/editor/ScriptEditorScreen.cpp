#include "Velmora/editor/ScriptEditorScreen.h"
#include "Velmora/editor/ReviewRequest.h"
#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/Presentation.h"

#include "Velmora/editor/model/ScriptScreenKeyCommands.h"
#include "Velmora/editor/model/TernCompletionParser.h"
#include "Velmora/ui/NavigationStack.h"
#include "Velmora/ui/Style.h"
#include "Velmora/web/WebPresentations.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/settings/SettingsStore.h"
#include "platform/GRef.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <set>

namespace velmora {

namespace {

constexpr unsigned kSaveDelayMilliseconds = 600;

// The script screens that exist, so a process told to end can write what they hold.
std::set<ScriptEditorScreen*>& openScreens() {
    static std::set<ScriptEditorScreen*> screens;
    return screens;
}
constexpr unsigned kCompletionDelayMilliseconds = 40;

std::string fileNameWithoutExtension(const std::filesystem::path& url) {
    return url.stem().string();
}

}  // namespace

// The app's run context asks this for the window to present over.
class ScriptEditorScreen::HooksDelegate : public AppExecutorHooksDelegate {
public:
    explicit HooksDelegate(ScriptEditorScreen& screen) : screen_(screen) {}
    Gtk::Window* presentationWindow() override { return screen_.window(); }
    void appExecutorHooksDidCompleteScript() override {}

private:
    ScriptEditorScreen& screen_;
};

// Hears how the preparation of the script ended and where its file moved; held by the
// screen and weakly by the preparer and the document, so a late answer finds no screen.
class ScriptEditorScreen::DocumentDelegate : public ScriptPreparerDelegate, public ScriptDocumentDelegate {
public:
    explicit DocumentDelegate(ScriptEditorScreen& screen) : screen_(screen) {}
    void scriptPreparerDidPrepare(ScriptPreparer&, const FileAttributes& attributes) override { screen_.scriptDidPrepare(attributes); }
    void scriptPreparerDidFail(ScriptPreparer&) override { screen_.scriptDidFailPreparing(); }
    void scriptDocumentDidMoveTo(ScriptDocument&, const std::filesystem::path& newURL) override { screen_.scriptWasRenamed(newURL); }

private:
    ScriptEditorScreen& screen_;
};

ScriptEditorScreen::ScriptEditorScreen(const FileRepresentationPtr& script, InitialBehavior initial)
    : ui::Screen(script ? Glib::ustring(script->shownName()) : Glib::ustring()), initialBehavior_(initial) {
    if (script) document_ = ScriptDocument::create(script->fileURL(), script, nullptr);
    // Read-only until the script's text is in it: nothing typed before could be saved
    // without writing over a file not read yet.
    editor_.setEditable(false);
    editor_.onTextChanged = [this] { textDidChange(); };
    editor_.onSelectionChanged = [this] { selectionDidChange(); };
    editor_.onTab = [this] {
        if (!autoComplete()) indent();
        return true;
    };

    overlay_.set_child(editor_.widget());
    overlay_.set_vexpand(true);
    // The drawer opens where the user last dropped it.
    drawer_ = std::make_unique<ScriptDrawer>(overlay_, SettingsStore().preferredScriptDrawerArea());
    auto& toolbar = drawer_->toolbar();
    toolbar.onRun = [this] {
        drawer_->toolbar().setShowActivityIndicator(true);
        runScript();
    };
    toolbar.onLog = [this] {
        if (drawer_->area() == DrawerArea::bottom)
            drawer_->setState(DrawerModel::stateAfterLogButton(drawer_->model().state()));
    };
    toolbar.onAccessory = [this](ScriptKeyboardAccessory key) { applyAccessory(key); };
    toolbar.autoCompletion().onSelect = [this](const TernCompletion& completion, long start, long) {
        applyCompletion(completion, start);
    };
    // The same completions at the cursor, in the editor's popup.
    completionPopup_ = std::make_unique<TernCompletionProvider>(
        editor_.sourceView(), toolbar.autoCompletion(), [this] { requestCompletions(); },
        [this](const TernCompletion& completion, long start) { return applyCompletion(completion, start); });
    toolbar.autoCompletion().onUpdate = [this] { completionPopup_->analysisDidChange(); };
    editor_.isCompletionShowing = [this] { return completionPopup_->isShowing(); };
    drawer_->onHeightChanged = [this](double height) { updateEditorBottomInset(height); };
    drawer_->onAreaChanged = [this](DrawerAreaChange change) {
        updateEditorBottomInset(drawer_->shownHeight());
        // The log button opens and closes the bottom drawer; a column always shows the log.
        drawer_->toolbar().setIsLogButtonEnabled(change.area == DrawerArea::bottom);
        if (change.shouldPersist) SettingsStore().setPreferredScriptDrawerArea(change.area);
    };
    drawer_->toolbar().setIsLogButtonEnabled(drawer_->area() == DrawerArea::bottom);
    // The drawer reported its first height before anyone listened.
    updateEditorBottomInset(drawer_->shownHeight());
    // The count changes with the lines shown, not once per line a script logs.
    drawer_->log().onDidShowLines = [this] { updateLogButton(); };
    drawer_->onShare = [this] {
        // Once the settings have gone: the share sheet with the log's text, where the
        // user copies it, saves it to a file or hands it to another program.
        Glib::signal_idle().connect_once(sigc::track_obj(
            [this] {
                if (auto* shown = window())
                    web::presentShareSheet(ui::topWindow(*shown), NativeArray{NativeValue(drawer_->log().text())}, {});
            },
            root_));
    };
    setSettingsHandler(nullptr);
    // The same browser comes back each time, where the user left it.
    setDocumentationHandler([this] {
        if (auto* shownIn = window()) documentation_.present(ui::topWindow(*shownIn));
    });

    // Shown instead of the editor's text when the script could not be opened.
    auto* errorTitle = Gtk::make_managed<Gtk::Label>(localized(Localizable::scriptFailedOpeningAlertTitle()));
    errorTitle->add_css_class("heading");
    errorText_.set_text(localized(Localizable::scriptFailedOpeningAlertMessage()));
    // The reason may be a sentence or two (a script too large, with its size and the
    // bound): it wraps within the editor's width rather than being cut.
    errorText_.set_wrap(true);
    errorText_.set_max_width_chars(60);
    errorText_.set_justify(Gtk::Justification::CENTER);
    errorMessage_.append(*errorTitle);
    errorMessage_.append(errorText_);
    errorMessage_.set_valign(Gtk::Align::CENTER);
    errorMessage_.set_halign(Gtk::Align::CENTER);
    errorMessage_.set_visible(false);
    overlay_.add_overlay(errorMessage_);

    root_.append(overlay_);
    // The area holding the script's text, its drawer and its error is read as the
    // script's name (GTK would read an unnamed one as its class).
    ui::setAccessibleLabel(overlay_, title());
    saveError_.set_visible(false);
    saveError_.set_wrap(true);
    root_.append(saveError_);

    done_.set_label(localized(Localizable::appDoneButtonTitle()));
    done_.signal_clicked().connect([this] { done(); });
    addStartButton(done_);
    // The script's name, which the user presses to rename the script.
    nameButton_.add_css_class("flat");
    nameButton_.add_css_class("script-name");
    nameButton_.set_tooltip_text(localized(Localizable::renameScriptAlertTitle()));
    gtk_accessible_update_property(GTK_ACCESSIBLE(nameButton_.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   localized(Localizable::renameScriptAlertTitle()).c_str(), -1);
    nameButton_.signal_clicked().connect([this] {
        if (renameHandler_) renameHandler_();
    });
    setShowsBackButton(false);

    // Keys go to the editor, and with them the completions in the toolbar.
    focus_ = Gtk::EventControllerFocus::create();
    focus_->signal_enter().connect([this] {
        focused_ = true;
        drawer_->toolbar().setShowAutoCompletion(true);
        selectionDidChange();
    });
    focus_->signal_leave().connect([this] {
        // Another window coming to the front (the documentation, an alert) takes the
        // keys from this window, not the focus from the editor: the editor stays the
        // window's focus widget, and its completions go on when the keys come back,
        // whether or not the desktop tells the window it is active again.
        GtkWidget* view = GTK_WIDGET(editor_.sourceView());
        if (GtkRoot* root = gtk_widget_get_root(view); root && gtk_root_get_focus(root) == view) return;
        focused_ = false;
        pendingCompletion_.disconnect();
        drawer_->toolbar().setShowAutoCompletion(false);
        drawer_->toolbar().autoCompletion().clearSuggestions();
    });
    Glib::wrap(GTK_WIDGET(editor_.sourceView()))->add_controller(focus_);
    installShortcuts();

    scriptRun_.setDelegate(this);
    hooks_ = std::make_shared<AppExecutorHooks>();
    hooksDelegate_ = std::make_shared<HooksDelegate>(*this);
    hooks_->delegate = hooksDelegate_;

    applySettings();
    settingsToken_ = platform::NotificationCenter::defaultCenter().observe(
        platform::UserDefaults::didChangeNotification, nullptr, [weak = std::weak_ptr<ScriptEditorScreen*>(alive_)](const auto&) {
            platform::MainQueue::async([weak] {
                if (auto alive = weak.lock()) (*alive)->applySettings();
            });
        });
    // The look may change without a settings change of this process (the desktop's
    // appearance), and a theme change reaches the windows on the main loop first: the
    // editor follows the windows' look itself.
    appearance_ = ui::observeAppearance([this] { applySettings(); });
    openScreens().insert(this);

    updateEnabledActions();
    if (document_) {
        documentDelegate_ = std::make_shared<DocumentDelegate>(*this);
        document_->setDelegate(documentDelegate_);
        // A record listed for a file not written yet is created from the document.
        std::error_code error;
        const bool exists = std::filesystem::exists(document_->fileURL(), error);
        preparer_ = ScriptPreparer::create(document_, !exists);
        preparer_->delegate = documentDelegate_;
        preparer_->prepare();
    }
}

void ScriptEditorScreen::scriptDidPrepare(const FileAttributes& attributes) {
    documentIdentifier_ = attributes.documentIdentifier;
    prepared_ = true;
    loading_ = true;
    editor_.setText(document_->text());
    loading_ = false;
    editor_.setEditable(true);
    updateEnabledActions();
    if (appeared_) {
        gtk_widget_grab_focus(GTK_WIDGET(editor_.sourceView()));
        applyInitialBehaviorIfReady();
    }
}

void ScriptEditorScreen::scriptDidFailPreparing() {
    // The editor stays empty and read-only rather than saving over a file it could not read.
    std::cerr << "Could not open " << document_->fileURL() << std::endl;
    failedPreparing_ = true;
    // What the document knows of why (a script too large, with its size and the bound; a
    // text that is not UTF-8) is said as the run from the tile says it.
    const auto failure = document_->openFailure();
    if (failure.kind && !failure.text.empty()) errorText_.set_text(failure.text);
    errorMessage_.set_visible(true);
    updateEnabledActions();
}

void ScriptEditorScreen::updateEnabledActions() {
    auto& toolbar = drawer_->toolbar();
    toolbar.runButton().set_sensitive(prepared_);
    // The settings act on the script's file, which a failed preparation never had.
    toolbar.widget().get_first_child()->set_sensitive(prepared_);
}

ScriptEditorScreen::~ScriptEditorScreen() {
    appearance_.reset();
    openScreens().erase(this);
    // The window may outlive this screen with the source view still its focus widget
    // (the app quitting drops its screens before its window): the focus leaving then
    // must not reach this screen.
    Glib::wrap(GTK_WIDGET(editor_.sourceView()))->remove_controller(focus_);
    pendingSave_.disconnect();
    pendingCompletion_.disconnect();
    drawer_->toolbar().autoCompletion().onUpdate = nullptr;
    saveNow();
    scriptRun_.setDelegate(nullptr);
}

void ScriptEditorScreen::installShortcuts() {
    auto controller = Gtk::ShortcutController::create();
    controller->set_scope(Gtk::ShortcutScope::MANAGED);
    auto add = [&](ScriptScreenKeyAction key, std::function<void()> action) {
        ui::addShortcut(*controller, scriptScreenKeyCommand(key).trigger.c_str(), std::move(action));
    };
    add(ScriptScreenKeyAction::run, [this] {
        if (!isScriptPrepared()) return;
        drawer_->toolbar().setShowActivityIndicator(true);
        runScript();
    });
    add(ScriptScreenKeyAction::openSettings, [this] {
        if (settingsHandler_ && isScriptPrepared()) settingsHandler_();
    });
    add(ScriptScreenKeyAction::openDocumentation, [this] {
        if (documentationHandler_) documentationHandler_();
    });
    add(ScriptScreenKeyAction::toggleComment, [this] { toggleComment(); });
    add(ScriptScreenKeyAction::done, [this] { done(); });
    root_.add_controller(controller);
    // Ctrl+/ is also the text view's own "select all": in the editor, the view would take
    // it first. There the comment toggle goes ahead of the view.
    auto comment = Gtk::ShortcutController::create();
    comment->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    comment->add_shortcut(Gtk::Shortcut::create(
        Gtk::ShortcutTrigger::parse_string(scriptScreenKeyCommand(ScriptScreenKeyAction::toggleComment).trigger),
        Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
            if (!editorHasFocus()) return false;
            toggleComment();
            return true;
        })));
    // Escape dismisses the completions on show (the list at the cursor, the toolbar's
    // row), not the screen: seen here, before the editor (whose list would close and let
    // the key go on to the screen's Escape). Only with none on show does it close.
    comment->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
                                                Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
                                                    return dismissCompletions();
                                                })));
    root_.add_controller(comment);
}

bool ScriptEditorScreen::dismissCompletions() {
    auto& bar = drawer_->toolbar().autoCompletion();
    const bool showing = completionPopup_->isShowing() || bar.canAutoComplete();
    if (!showing) return false;
    // An answer on its way would bring them back: it is dropped with them.
    pendingCompletion_.disconnect();
    completionPopup_->hide();
    bar.clearSuggestions();
    return true;
}

void ScriptEditorScreen::setSettingsHandler(std::function<void()> handler) {
    settingsHandler_ = std::move(handler);
    drawer_->toolbar().onSettings = settingsHandler_;
    // A button that could do nothing is not offered.
    drawer_->toolbar().widget().get_first_child()->set_visible(bool(settingsHandler_));
}

void ScriptEditorScreen::setRenameHandler(std::function<void()> handler) {
    renameHandler_ = std::move(handler);
    nameButton_.set_label(title());
    setTitleWidget(renameHandler_ ? &nameButton_ : nullptr);
}

void ScriptEditorScreen::scriptWasRenamed(const std::filesystem::path& to) {
    const std::string name = fileNameWithoutExtension(to);
    setTitle(name);
    nameButton_.set_label(name);
    ui::setAccessibleLabel(overlay_, name);
}

void ScriptEditorScreen::setDocumentationHandler(std::function<void()> handler) {
    documentationHandler_ = std::move(handler);
    drawer_->toolbar().onDocumentation = documentationHandler_;
    drawer_->toolbar().widget().get_first_child()->get_next_sibling()->set_visible(bool(documentationHandler_));
}

void ScriptEditorScreen::applySettings() {
    // The log in the drawer follows the look by itself.
    editor_.applySettings(EditorSettings::from(SettingsStore()), shownEditorTheme());
}

void ScriptEditorScreen::textDidChange() {
    if (loading_ || !document_) return;
    dirty_ = true;
    if (auto record = document_->fileRepresentation()) record->fileVariables()->setHasUnsavedChanges(true);
    pendingSave_.disconnect();
    pendingSave_ = Glib::signal_timeout().connect(
        [this] {
            saveNow();
            return false;
        },
        kSaveDelayMilliseconds);
}

bool ScriptEditorScreen::editorHasFocus() const {
    return focused_;
}

void ScriptEditorScreen::selectionDidChange() {
    auto& bar = drawer_->toolbar().autoCompletion();
    pendingCompletion_.disconnect();
    if (!isScriptPrepared() || !editorHasFocus()) {
        bar.clearSuggestions();
        return;
    }
    // Where no name can start, nothing is asked: a keystroke there costs no copy of
    // the text. Elsewhere the request waits for a pause in typing, so a fast typist's
    // keystrokes are not each followed by a copy of a long script.
    GtkTextIter start, end;
    gtk_text_buffer_get_selection_bounds(GTK_TEXT_BUFFER(editor_.buffer()), &start, &end);
    std::u32string before, after;
    if (!gtk_text_iter_is_start(&start)) {
        GtkTextIter previous = start;
        gtk_text_iter_backward_char(&previous);
        before.push_back(char32_t(gtk_text_iter_get_char(&previous)));
    }
    if (!gtk_text_iter_is_end(&end)) after.push_back(char32_t(gtk_text_iter_get_char(&end)));
    const size_t length = size_t(gtk_text_iter_get_offset(&end) - gtk_text_iter_get_offset(&start));
    if (!TernCodeAnalyzer::shouldAskTern(before, after, length)) {
        bar.clearSuggestions();
        return;
    }
    pendingCompletion_ = Glib::signal_timeout().connect(
        [this] {
            requestCompletions();
            return false;
        },
        kCompletionDelayMilliseconds);
}

void ScriptEditorScreen::requestCompletions() {
    GtkTextIter a, b;
    gtk_text_buffer_get_selection_bounds(GTK_TEXT_BUFFER(editor_.buffer()), &a, &b);
    drawer_->toolbar().autoCompletion().updateSuggestions(editor_.text(), size_t(gtk_text_iter_get_offset(&a)),
                                                          size_t(gtk_text_iter_get_offset(&b)));
}

void ScriptEditorScreen::saveEveryOpenScript() {
    for (auto* screen : openScreens()) {
        screen->pendingSave_.disconnect();
        screen->saveNow();
    }
}

bool ScriptEditorScreen::saveNow() {
    // A closed document's file is gone (the script was deleted): writing the text would
    // bring back the script the user just deleted.
    if (!document_ || !dirty_ || !document_->isOpen()) return true;
    document_->setText(editor_.text());
    try {
        document_->saveSynchronously();
    } catch (const std::exception& error) {
        std::cerr << "Could not save " << document_->fileURL() << ": " << error.what() << std::endl;
        saveError_.set_text("Could not save the script: " + std::string(error.what()));
        saveError_.set_visible(true);
        return false;
    }
    dirty_ = false;
    saveError_.set_visible(false);
    if (auto record = document_->fileRepresentation()) record->fileVariables()->setHasUnsavedChanges(false);
    return true;
}

void ScriptEditorScreen::runScript() {
    // Without its script the editor holds nothing of it to run.
    if (!isScriptPrepared()) {
        drawer_->toolbar().setShowActivityIndicator(false);
        return;
    }
    auto& log = drawer_->log();
    log.clear();
    updateLogButton();
    const std::string text = editor_.text();
    ScriptFileInfo info;
    if (document_) {
        info = ScriptFileInfo::forFile(document_->fileURL());
        // A run saves first; a failed save still runs what the editor shows.
        pendingSave_.disconnect();
        saveNow();
    }
    // What a link that opened the screen to run the script passed on reaches every run
    // from the screen.
    RunArguments arguments;
    arguments.queryParameters = initialBehavior_.queryParameters;
    arguments.widgetParameter = initialBehavior_.widgetParameter;
    arguments.openedNotification = initialBehavior_.openedNotification;
    scriptRun_.start(text, std::move(info), std::move(arguments), initialBehavior_.runsFromHomeScreen, hooks_);
}

void ScriptEditorScreen::done() {
    // Closing takes the screen out of its window: the prompt needs to know it first.
    auto* window = this->window();
    if (close()) presentReviewPromptIfNeeded(window);
}

bool ScriptEditorScreen::close() {
    if (isClosing_) return false;
    isClosing_ = true;
    pendingSave_.disconnect();
    if (!saveNow()) {
        // The screen stays with the edits, and a later close tries again.
        isClosing_ = false;
        return false;
    }
    // Completion work still under way would finish into an editor that is going.
    pendingCompletion_.disconnect();
    drawer_->toolbar().autoCompletion().clearSuggestions();
    completionPopup_->cancel();
    if (auto* stack = navigationStack()) stack->pop();
    return true;
}

void ScriptEditorScreen::dismissRunPresentations() {
    hooks_->dismissPresented();
    // The run that was given up keeps the context it ran with, which shows nothing more.
    hooks_ = std::make_shared<AppExecutorHooks>();
    hooks_->delegate = hooksDelegate_;
    drawer_->toolbar().setShowActivityIndicator(false);
}

void ScriptEditorScreen::updateLogButton() {
    drawer_->toolbar().setLogButton(drawer_->log().log().buttonState());
}

void ScriptEditorScreen::appScriptRunDidLog(LogMessage::Level level, const std::string& line) {
    drawer_->log().addMessage(line, level);
}

void ScriptEditorScreen::appScriptRunDidFinish(const std::optional<std::string>& errorMessage) {
    if (errorMessage) drawer_->log().addMessage(*errorMessage, LogMessage::Level::error);
    // A failed run shows its error at once, as the script list's alert does: a collapsed
    // drawer opens on the log.
    if ((errorMessage || drawer_->log().log().containsErrorMessage) && drawer_->model().state() == DrawerState::collapsed)
        drawer_->setState(DrawerState::expanded);
    drawer_->toolbar().setShowActivityIndicator(false);
    // A stop at the app's time limit is the app's doing, not an error the script reports
    // itself: it is told as a tile's run tells it, in an alert over the screen.
    if (errorMessage && scriptRun_.executor().wasStoppedByALimit()) {
        if (auto* shown = window()) {
            auto alert = ui::AlertWindow::create(
                localized(Localizable::scriptListExceptionOccurredWhileRunningScriptAlertTitle()), *errorMessage);
            alert->addAction(localized(Localizable::appOKButtonTitle()), ui::AlertWindow::Style::cancel, std::function<void()>());
            alert->present(ui::topWindow(*shown));
        }
    }
    if (onDidRunScript) onDidRunScript();
}

bool ScriptEditorScreen::autoComplete() {
    auto& bar = drawer_->toolbar().autoCompletion();
    if (!bar.canAutoComplete()) return false;
    const auto& result = bar.analysis()->completionsResult;
    // Keys typed after the analysis answered may have gone on with the word: the first
    // completion that still continues it is the one a fresh analysis would put first.
    for (const auto& completion : result.completions)
        if (applyCompletion(completion, result.start)) return true;
    return false;
}

bool ScriptEditorScreen::applyCompletion(const TernCompletion& completion, long start) {
    if (!editor_.isEditable()) return false;
    GtkTextBuffer* buffer = GTK_TEXT_BUFFER(editor_.buffer());
    if (gtk_text_buffer_get_has_selection(buffer)) return false;
    GtkTextIter cursorIter, from, to;
    gtk_text_buffer_get_iter_at_mark(buffer, &cursorIter, gtk_text_buffer_get_insert(buffer));
    const long cursor = gtk_text_iter_get_offset(&cursorIter);
    // From the analysis's start to the end of the cursor's line: where the word is.
    gtk_text_buffer_get_iter_at_offset(buffer, &from, gint(std::clamp(start, 0L, cursor)));
    to = cursorIter;
    if (!gtk_text_iter_ends_line(&to)) gtk_text_iter_forward_to_line_end(&to);
    GCharPtr chars(gtk_text_buffer_get_text(buffer, &from, &to, TRUE));
    const auto range = TernCodeAnalyzer::replacementRange(start, completion.name, toUtf32(chars.get()),
                                                          size_t(gtk_text_iter_get_offset(&from)), size_t(cursor));
    if (!range) return false;

    const std::u32string indentation = toUtf32(SettingsStore().indentationText());
    const TernInsertion insertion = TernCompletionParser::parse(completion, indentation);
    GtkTextIter a, b;
    gtk_text_buffer_get_iter_at_offset(buffer, &a, gint(range->first));
    gtk_text_buffer_get_iter_at_offset(buffer, &b, gint(range->second));
    const std::string utf8 = toUtf8(insertion.text);
    gtk_text_buffer_begin_user_action(buffer);
    gtk_text_buffer_delete(buffer, &a, &b);
    gtk_text_buffer_insert(buffer, &a, utf8.data(), gint(utf8.size()));
    gtk_text_buffer_end_user_action(buffer);
    if (!insertion.placeholders.empty()) {
        const auto& first = insertion.placeholders.front();
        gtk_text_buffer_get_iter_at_offset(buffer, &a, gint(range->first + first.location));
        gtk_text_buffer_get_iter_at_offset(buffer, &b, gint(range->first + first.location + first.length));
        gtk_text_buffer_select_range(buffer, &b, &a);
    }
    gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(editor_.sourceView()), gtk_text_buffer_get_insert(buffer));
    return true;
}

void ScriptEditorScreen::applyAccessory(ScriptKeyboardAccessory key) {
    if (!editor_.isEditable()) return;
    const AccessoryAction action = accessoryAction(key);
    switch (action.kind) {
    case AccessoryAction::Kind::indent: editor_.indent(); break;
    case AccessoryAction::Kind::unindent: editor_.unindent(); break;
    case AccessoryAction::Kind::toggleComment: editor_.toggleComment(); break;
    case AccessoryAction::Kind::insertPair: editor_.insertPair(action.opening, action.closing, action.insertsOpening); break;
    case AccessoryAction::Kind::insertText: {
        // As when the character is typed: it takes the selection's place, in one undo step.
        GtkTextBuffer* buffer = GTK_TEXT_BUFFER(editor_.buffer());
        const std::string utf8 = toUtf8(action.text);
        gtk_text_buffer_begin_user_action(buffer);
        gtk_text_buffer_delete_selection(buffer, TRUE, TRUE);
        gtk_text_buffer_insert_interactive_at_cursor(buffer, utf8.data(), gint(utf8.size()), TRUE);
        gtk_text_buffer_end_user_action(buffer);
        break;
    }
    case AccessoryAction::Kind::resignFocus: drawer_->toolbar().runButton().grab_focus(); return;
    }
    gtk_widget_grab_focus(GTK_WIDGET(editor_.sourceView()));
}

void ScriptEditorScreen::updateEditorBottomInset(double drawerHeight) {
    // A column stands beside the editor, not over its last lines.
    if (drawer_->area() != DrawerArea::bottom) {
        editor_.setBottomInset(0);
        return;
    }
    const double inset =
        DrawerModel::editorBottomInset(drawerHeight, drawer_->model().preferredExpandedHeight(), ScriptDrawer::kSpacing);
    editor_.setBottomInset(int(std::ceil(inset)));
}

void ScriptEditorScreen::viewDidAppear() {
    appeared_ = true;
    // The screen is for writing: the keys go to the editor at once.
    if (editor_.isEditable()) gtk_widget_grab_focus(GTK_WIDGET(editor_.sourceView()));
    applyInitialBehaviorIfReady();
}

void ScriptEditorScreen::applyInitialBehaviorIfReady() {
    if (!appliedInitialBehavior_ && isScriptPrepared()) {
        appliedInitialBehavior_ = true;
        if (initialBehavior_.runScript) {
            drawer_->toolbar().setShowActivityIndicator(true);
            runScript();
        }
        if (initialBehavior_.openSettings && settingsHandler_) settingsHandler_();
    }
}

void ScriptEditorScreen::viewDidDisappear() {
    appeared_ = false;
    pendingSave_.disconnect();
    saveNow();
}

}  // namespace velmora
