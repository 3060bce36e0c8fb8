#pragma once
// The screen on which the user chooses the script a shortcut or a notification runs:
// every script in the order of the script list, the one chosen so far with a checkmark.
// Choosing a row moves the checkmark and tells `didSelect`, which closes the picker; the
// picker neither closes itself nor keeps a copy of the list: a script added, removed or
// renamed while it shows changes its rows at once.

#include "Velmora/ui/Screen.h"
#include "Velmora/ui/ScriptIconView.h"
#include "VelmoraKit/storage/FileRepresentationWatcher.h"

#include <functional>
#include <optional>

namespace velmora {

class ScriptPickerCell : public Gtk::ListBoxRow {
public:
    ScriptPickerCell();
    ScriptIconView& iconView() { return icon_; }
    Gtk::Label& titleLabel() { return title_; }
    bool showsCheckmark() const { return checkmark_.get_visible(); }
    void setShowsCheckmark(bool shows) { checkmark_.set_visible(shows); }

private:
    Gtk::Box content_{Gtk::Orientation::HORIZONTAL, 12};
    ScriptIconView icon_;
    Gtk::Label title_;
    Gtk::Image checkmark_;
};

class ScriptPickerScreen : public ui::Screen, public FileRepresentationWatcherObserver {
public:
    ScriptPickerScreen(std::shared_ptr<FileRepresentationWatcher> watcher, std::optional<std::int64_t> selectedDocumentIdentifier);
    ~ScriptPickerScreen() override;
    Gtk::Widget& view() override { return scroller_; }
    void viewDidAppear() override;

    std::function<void(ScriptPickerScreen&, const FileRepresentationPtr&)> didSelect;

    // On any thread; the rows follow on the main loop.
    void fileRepresentationWatcher(FileRepresentationWatcher& watcher, const FileRepresentationList& list) override;

private:
    void reload();

    std::shared_ptr<FileRepresentationWatcher> watcher_;
    std::optional<std::int64_t> selectedDocumentIdentifier_;
    bool registered_ = false;
    FileRepresentationList scripts_;
    Gtk::ScrolledWindow scroller_;
    Gtk::ListBox list_;
};

// The pick-a-script-then-return flow of a form: pushes a picker over `form` (a screen in
// a navigation stack) with the script `selected` checked. The script chosen goes to
// `didPick` while the form lives, and the picker then leaves, back to the form. Nothing
// happens when the form is in no stack.
void pickScript(ui::Screen& form, std::shared_ptr<FileRepresentationWatcher> watcher,
                std::optional<std::int64_t> selected, std::function<void(const FileRepresentationPtr&)> didPick);

}  // namespace velmora
