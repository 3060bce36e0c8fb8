#pragma once
// One editable key and value pair: the key field takes 40 % of the row's width, a
// hairline separates it from the value field, and every keystroke, paste or deletion is
// reported with both texts (an empty field as absent). Setting a field's text from code
// reports nothing. A button at the end removes the row. The screen that owns the cell
// sets the texts (with setTexts) and placeholders and receives the reports.

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

namespace velmora {

class KeyValueArgumentCell : public Gtk::ListBoxRow {
public:
    KeyValueArgumentCell();

    Gtk::Entry& keyTextField() { return key_; }
    Gtk::Entry& valueTextField() { return value_; }
    // Fills both fields without reporting an edit.
    void setTexts(const std::string& key, const std::string& value);
    // The placeholders are also the fields' names for a screen reader. An absent one
    // leaves what the field shows.
    void setKeyPlaceholder(const std::optional<std::string>& placeholder);
    void setValuePlaceholder(const std::optional<std::string>& placeholder);
    void setRemoveTitle(const std::string& title);

    std::function<void(KeyValueArgumentCell&, const std::optional<std::string>& key, const std::optional<std::string>& value)>
        didChange;
    std::function<void(KeyValueArgumentCell&)> didRemove;

private:
    void textFieldValueChanged();

    std::optional<std::string> keyPlaceholder_, valuePlaceholder_;
    bool settingText_ = false;
    Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Grid container_;
    Gtk::Entry key_, value_;
    Gtk::Box valueBox_{Gtk::Orientation::HORIZONTAL};
    Gtk::Separator separator_{Gtk::Orientation::VERTICAL};
    Gtk::Button remove_;
};

}  // namespace velmora
