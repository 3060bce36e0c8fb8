#pragma once
// The script screen: the code editor over one script's document. What the user types
// reaches the file without being asked for: a short pause after typing saves in place
// (the script keeps its identity), and leaving the screen or closing the window saves
// whatever is still unsaved.

#include "Velmora/editor/CodeTextView.h"
#include "Velmora/ui/Screen.h"
#include "VelmoraKit/storage/ScriptDocument.h"

#include "platform/NotificationCenter.h"

#include <memory>
#include <optional>

namespace velmora {

class ScriptEditorScreen : public ui::Screen {
public:
    explicit ScriptEditorScreen(const FileRepresentationPtr& script);
    ~ScriptEditorScreen() override;

    Gtk::Widget& view() override { return root_; }
    CodeTextView& editor() { return editor_; }
    const std::shared_ptr<ScriptDocument>& document() const { return document_; }

    // Writes unsaved edits now; false when the file could not be written (the edits
    // stay in the editor and the next change or close tries again).
    bool saveNow();
    bool hasUnsavedChanges() const { return dirty_; }

    void viewDidAppear() override;
    void viewDidDisappear() override;

private:
    void textDidChange();
    void applySettings();

    std::shared_ptr<ScriptDocument> document_;
    CodeTextView editor_;
    Gtk::Box root_{Gtk::Orientation::VERTICAL};
    Gtk::Label status_;
    sigc::connection pendingSave_;
    std::optional<platform::NotificationToken> settingsToken_;
    // Settings changes arrive through the main queue; this lets them find a screen
    // that is gone.
    std::shared_ptr<ScriptEditorScreen*> alive_ = std::make_shared<ScriptEditorScreen*>(this);
    bool dirty_ = false;
    bool loading_ = false;
};

}  // namespace velmora
