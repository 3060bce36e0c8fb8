#include "Velmora/editor/ScriptEditorScreen.h"

#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "VelmoraKit/settings/SettingsStore.h"

#include <iostream>

namespace velmora {

namespace {

constexpr unsigned kSaveDelayMilliseconds = 600;

EditorTheme currentTheme() {
    GtkSettings* settings = gtk_settings_get_default();
    gboolean dark = FALSE;
    if (settings)
        g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark ? EditorTheme::dark : EditorTheme::light;
}

}  // namespace

ScriptEditorScreen::ScriptEditorScreen(const FileRepresentationPtr& script)
    : ui::Screen(script ? Glib::ustring(script->fileName()) : Glib::ustring()) {
    std::string text;
    if (script) {
        document_ = ScriptDocument::create(script->fileURL(), script, nullptr);
        try {
            document_->openSynchronously();
            text = document_->text();
        } catch (const std::exception& error) {
            // The editor stays empty and read-only rather than saving over a file it
            // could not read.
            std::cerr << "Could not open " << script->fileURL() << ": " << error.what() << std::endl;
            document_.reset();
        }
    }
    loading_ = true;
    editor_.setText(text);
    loading_ = false;
    editor_.setEditable(document_ != nullptr);
    applySettings();
    editor_.onTextChanged = [this] { textDidChange(); };

    root_.append(editor_.widget());
    status_.set_visible(false);
    root_.append(status_);

    settingsToken_ = platform::NotificationCenter::defaultCenter().observe(
        platform::UserDefaults::didChangeNotification, nullptr, [weak = std::weak_ptr<ScriptEditorScreen*>(alive_)](const auto&) {
            platform::MainQueue::async([weak] {
                if (auto alive = weak.lock()) (*alive)->applySettings();
            });
        });
}

ScriptEditorScreen::~ScriptEditorScreen() {
    pendingSave_.disconnect();
    saveNow();
}

void ScriptEditorScreen::applySettings() {
    editor_.applySettings(EditorSettings::from(SettingsStore()), currentTheme());
}

void ScriptEditorScreen::textDidChange() {
    if (loading_ || !document_)
        return;
    dirty_ = true;
    if (auto record = document_->fileRepresentation())
        record->fileVariables()->setHasUnsavedChanges(true);
    pendingSave_.disconnect();
    pendingSave_ = Glib::signal_timeout().connect(
        [this] {
            saveNow();
            return false;
        },
        kSaveDelayMilliseconds);
}

bool ScriptEditorScreen::saveNow() {
    if (!document_ || !dirty_)
        return true;
    document_->setText(editor_.text());
    try {
        document_->saveSynchronously();
    } catch (const std::exception& error) {
        std::cerr << "Could not save " << document_->fileURL() << ": " << error.what() << std::endl;
        status_.set_text("Could not save the script: " + std::string(error.what()));
        status_.set_visible(true);
        return false;
    }
    dirty_ = false;
    status_.set_visible(false);
    if (auto record = document_->fileRepresentation())
        record->fileVariables()->setHasUnsavedChanges(false);
    return true;
}

void ScriptEditorScreen::viewDidAppear() {
    // The screen is for writing: the keys go to the editor at once.
    if (editor_.isEditable())
        gtk_widget_grab_focus(GTK_WIDGET(editor_.sourceView()));
}

void ScriptEditorScreen::viewDidDisappear() {
    pendingSave_.disconnect();
    saveNow();
}

}  // namespace velmora
