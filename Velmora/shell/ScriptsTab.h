#pragma once
// The scripts tab as it stands until the script list screen arrives: the scripts of
// the scripts folder, in the watcher's order, as a list; activating one (or an outside
// request to open it) pushes the script screen, its editor. Requests for scripts the
// list does not show yet wait (ExternalActionQueue) and are tried again at each update.

#include "Velmora/shell/model/RootRouter.h"
#include "Velmora/ui/NavigationStack.h"
#include "VelmoraKit/storage/FileRepresentationWatcher.h"

namespace velmora {

class ScriptsListScreen : public ui::Screen, public FileRepresentationWatcherObserver {
public:
    ScriptsListScreen();
    Gtk::Widget& view() override { return root_; }

    void fileRepresentationWatcher(FileRepresentationWatcher& watcher, const FileRepresentationList& list) override;
    // Stores the request and carries it out once the list shows its script.
    void processExternalAction(const ExternalAction& action);
    const FileRepresentationList& scripts() const { return scripts_; }
    Gtk::ListBox& list() { return list_; }

private:
    void open(const FileRepresentationPtr& script);
    void tryPending();

    FileRepresentationList scripts_;
    ExternalActionQueue pending_;
    Gtk::Box root_{Gtk::Orientation::VERTICAL};
    Gtk::ScrolledWindow scroller_;
    Gtk::ListBox list_;
    Gtk::Label empty_;
};

}  // namespace velmora
