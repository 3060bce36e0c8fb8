#pragma once
// Where the user edits one action button of a notification: its title, the URL it opens
// (a base URL and one row per query parameter, put back together on save) and whether
// it is destructive. A "?" typed into the base URL adds a parameter row and moves there;
// pasted text with one is taken apart into the base URL and parameters. Save hands the
// action to `didSave` unless the URL cannot be formed or has no scheme, which an alert
// says; Cancel runs `didCancel`. The opener takes the screen off its stack.

#include "Velmora/notifications/model/EditNotificationActionForm.h"
#include "Velmora/ui/KeyValueListView.h"
#include "Velmora/ui/Screen.h"

#include <functional>

namespace velmora {

class TextFieldCell;

class EditNotificationActionScreen : public ui::Screen {
public:
    explicit EditNotificationActionScreen(std::optional<NotificationFormAction> action);
    Gtk::Widget& view() override { return scroller_; }
    void viewDidAppear() override;

    std::function<void(const NotificationFormAction&)> didSave;
    std::function<void()> didCancel;
    const EditNotificationActionForm& form() const { return form_; }

private:
    void buildTitleSection();
    // The base URL, its parameters and their add button.
    void buildURLSection();
    void buildDestructiveSection();
    void updateSaveButton();
    void save();

    EditNotificationActionForm form_;
    Gtk::Button cancel_, save_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 6};
    Gtk::ListBox titleList_, urlList_;
    KeyValueListView parametersList_;
    Gtk::ListBox destructiveList_;
    TextFieldCell* titleCell_ = nullptr;
    TextFieldCell* baseURLCell_ = nullptr;
    Gtk::Switch destructive_;
};

}  // namespace velmora
