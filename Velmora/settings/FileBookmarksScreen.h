#pragma once
// The user's named bookmarks of files and folders, which scripts reach by name: grouped
// by who made them (the app, or the create-bookmark intent), each saying whether it
// still resolves and to what. A file's row opens a preview; every row's context menu
// (or the Delete key on it) removes it; the add button asks for a folder or a file,
// picked in GTK's file chooser, and a name.
//
// The store is only touched on the screen's own queue, one operation at a time, so a
// removal queued after a reload lands after it: a removal names the bookmark taken
// when the gesture started, never a row position that may have moved meanwhile.

#include "Velmora/settings/model/FileBookmarkSections.h"
#include "Velmora/ui/FileChooser.h"
#include "Velmora/ui/Screen.h"
#include "VelmoraKit/storage/FileBookmarksStore.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"

#include <memory>

namespace velmora {

class ListEmptyView;

class FileBookmarksScreen : public ui::Screen {
public:
    FileBookmarksScreen();
    ~FileBookmarksScreen() override;
    Gtk::Widget& view() override { return pages_; }
    void viewDidAppear() override;

    const std::vector<FileBookmarkSection>& sections() const { return sections_; }
    Gtk::Button& addButton() { return *add_; }

    // Reads the store again (on the queue) and shows what it holds.
    void reloadBookmarks();
    // The folder-or-file choice, anchored at `anchor`.
    void pickBookmarkType(Gtk::Widget& anchor);
    // What a pick in the file chooser leads to: the bookmark is made, then named.
    void didPickDocument(const std::filesystem::path& url);
    // Takes the bookmark named `name` away.
    void removeBookmark(const std::string& name);

private:
    void openChooser(bool folder);
    void presentNameAlert(BookmarkData data, std::optional<std::string> suggestedName);
    void presentNameExistsAlert(BookmarkData data, std::optional<std::string> suggestedName, const std::string& name);
    void presentErrorAlert(bool fileNotFound);
    void setSections(std::vector<FileBookmarkSection> sections);
    void showSections();
    void showContextMenu(Gtk::Widget& row, const std::string& name, double x, double y);
    void preview(const FileBookmarkCellModel& cell);

    std::shared_ptr<FileBookmarksStore> store_ = std::make_shared<FileBookmarksStore>();
    std::shared_ptr<platform::OperationQueue> operationQueue_ = std::make_shared<platform::OperationQueue>(1, "file-bookmarks");
    std::vector<FileBookmarkSection> sections_;
    bool loaded_ = false;
    platform::NotificationToken becameActive_;
    Gtk::Button* add_ = nullptr;
    Gtk::Stack pages_;
    std::unique_ptr<ListEmptyView> empty_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box list_{Gtk::Orientation::VERTICAL, 6};
    Gtk::PopoverMenu* menu_ = nullptr;
    std::shared_ptr<ui::FileChooser> chooser_;
};

}  // namespace velmora
