#pragma once
// A row with a caption on the left and a one-line text field filling the rest, its text
// to the right. Every edit is reported to `didChangeText`, and each typed or pasted
// text is first offered to `shouldChangeText`, which may refuse it (the action editor
// turns a question mark into a query parameter). The caption is also the field's name
// for a screen reader. Setting the text from code reports nothing.

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

namespace velmora {

class TextFieldCell : public Gtk::ListBoxRow {
public:
    TextFieldCell();

    Gtk::Label& titleLabel() { return title_; }
    Gtk::Entry& textField() { return field_; }
    void setTitle(const std::string& title);
    // Fills the field without reporting an edit.
    void setText(const std::string& text);
    // An absent placeholder leaves what the field shows.
    void setPlaceholder(const std::optional<std::string>& placeholder);

    std::function<void(TextFieldCell&, const std::string& text)> didChangeText;
    // The text about to be inserted at `position` (in characters); false refuses it.
    std::function<bool(TextFieldCell&, int position, const std::string& replacement)> shouldChangeText;

private:
    static void insertText(GtkEditable* editable, const char* text, int length, int* position, TextFieldCell* self);

    std::optional<std::string> placeholder_;
    bool settingText_ = false;
    Gtk::Box content_{Gtk::Orientation::HORIZONTAL, 15};
    Gtk::Label title_;
    Gtk::Entry field_;
};

}  // namespace velmora
