#pragma once
// Which scripts the app offers as quick actions (the desktop actions of its launcher
// entry, which `velmora --quick-action=N` runs) and in which order: the quick actions
// first, each with Remove and with Move Up and Move Down in place of a drag handle, then
// the scripts without one, each with Add while fewer than four are offered. Every
// change is written at once; there is no save. The rows are built again from the
// launcher entry and the scripts after every change and whenever the scripts change.

#include "Velmora/settings/model/ApplicationShortcutItemPickerRows.h"
#include "Velmora/ui/Screen.h"
#include "VelmoraKit/storage/FileRepresentationWatcher.h"

namespace velmora {

class ApplicationShortcutItemPickerScreen : public ui::Screen, public FileRepresentationWatcherObserver {
public:
    ApplicationShortcutItemPickerScreen(std::shared_ptr<FileRepresentationWatcher> watcher,
                                        std::shared_ptr<ApplicationShortcutItemManager> manager);
    ~ApplicationShortcutItemPickerScreen() override;
    Gtk::Widget& view() override { return scroller_; }
    void viewDidAppear() override;

    // On the main queue.
    void fileRepresentationWatcher(FileRepresentationWatcher& watcher, const FileRepresentationList& list) override;

    const std::vector<ActiveShortcut>& activeShortcuts() const { return activeShortcuts_; }
    const FileRepresentationList& availableFileRepresentations() const { return available_; }

    void addShortcut(std::size_t availableIndex);
    void removeShortcut(std::size_t activeIndex);
    void moveShortcut(std::size_t from, std::size_t to);

private:
    void reload();
    void showRows();
    // A row with the script's icon and the title; `controls` is where its buttons go.
    Gtk::ListBoxRow* makeRow(const FileRepresentationPtr& script, const std::string& title, Gtk::Box*& controls);

    std::shared_ptr<FileRepresentationWatcher> watcher_;
    std::shared_ptr<ApplicationShortcutItemManager> manager_;
    std::vector<ActiveShortcut> activeShortcuts_;
    FileRepresentationList available_;
    bool registered_ = false;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 6};
};

}  // namespace velmora
