#pragma once
// Where the user gives a script a phrase, or changes the phrase and arguments of a
// shortcut: the script (chosen through the script picker), the phrase, and the
// arguments the shortcut passes to the script, as key and value rows. Save writes the
// shortcut to the store on a queue of its own; a phrase that cannot be saved (empty, or
// another shortcut's) is said in an alert and the screen stays. After a save the
// manager reloads and `didFinish` runs; Cancel runs `didCancel`. Whoever showed the
// screen closes it in both.

#include "Velmora/sirishortcuts/model/AddSiriShortcutForm.h"
#include "Velmora/ui/KeyValueListView.h"
#include "Velmora/ui/Screen.h"
#include "VelmoraKit/intents/VoiceShortcutsManager.h"
#include "VelmoraKit/storage/FileRepresentationWatcher.h"
#include "platform/OperationQueue.h"

#include <functional>

namespace velmora {

class AddSiriShortcutScreen : public ui::Screen {
public:
    AddSiriShortcutScreen(std::shared_ptr<VoiceShortcutsManager> manager, std::shared_ptr<FileRepresentationWatcher> watcher,
                          AddSiriShortcutForm form = {});
    Gtk::Widget& view() override { return scroller_; }

    std::function<void(AddSiriShortcutScreen&)> didFinish, didCancel;

    const AddSiriShortcutForm& form() const { return form_; }

private:
    void build();
    void showScript();
    void updateSaveButton();
    void pickScript();
    void save();

    std::shared_ptr<VoiceShortcutsManager> manager_;
    std::shared_ptr<FileRepresentationWatcher> watcher_;
    AddSiriShortcutForm form_;
    std::shared_ptr<platform::OperationQueue> updateShortcutQueue_ = std::make_shared<platform::OperationQueue>(1, "add-shortcut");
    bool saving_ = false;
    Gtk::Button cancel_, save_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 6};
    Gtk::ListBox scriptList_, phraseList_;
    KeyValueListView argumentsList_;
    Gtk::Entry phrase_;
    Gtk::Button addArgument_;
};

}  // namespace velmora
