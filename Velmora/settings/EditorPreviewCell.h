#pragma once
// The preview row of the editor settings and the editor font pickers: a sample script in
// the chosen editor font and theme, framed by a border image, which the user can read but
// not type in, select in or scroll. The settings screens set the sample and the spacings
// around it; once told to follow the editor settings, the row shows the sample in the
// user's font, size, theme, line numbers and indentation, and follows every change of
// them (from any screen or process) and of the app's light or dark look by itself.

#include "Velmora/ui/Style.h"
#include "Velmora/editor/CodeTextView.h"
#include "Velmora/settings/model/EditorPreviewLayout.h"
#include "platform/NotificationCenter.h"

#include <gtkmm.h>

namespace velmora {

class EditorPreviewCell : public Gtk::ListBoxRow {
public:
    // The row's height on every screen that shows it.
    static constexpr double height = EditorPreviewCellMetrics::height;

    EditorPreviewCell();
    ~EditorPreviewCell() override;

    CodeTextView& textView() { return textView_; }
    Gtk::Box& lineNumbersBackgroundView() { return lineNumbersBackgroundView_; }
    Gtk::Box& lineNumbersHairlineView() { return lineNumbersHairlineView_; }
    Gtk::Box& borderImageView() { return borderImageView_; }
    // Whether the border image was found (the frame stays empty otherwise).
    bool hasBorderImage() const { return hasBorderImage_; }

    void setSampleScript(const std::string& sampleScript);
    const std::string& sampleScript() const { return sampleScript_; }
    // The space above and below the sample inside the row.
    void setSpacing(double topSpacing, double bottomSpacing);
    double topSpacing() const { return topSpacing_; }
    double bottomSpacing() const { return bottomSpacing_; }

    // Shows the sample with the stored editor settings now and after every change.
    void followEditorSettings();
    // What the row shows now: the sample with the user's indentation.
    std::string shownText() const { return textView_.text(); }
    bool showsLineNumbers() const { return lineNumbersHairlineView_.get_visible(); }

private:
    void applyEditorSettings();

    double topSpacing_ = 0;
    double bottomSpacing_ = 0;
    std::string sampleScript_;
    CodeTextView textView_;
    Gtk::Box lineNumbersBackgroundView_;
    Gtk::Box lineNumbersHairlineView_;
    Gtk::Box borderImageView_;
    bool hasBorderImage_ = false;
    Gtk::Overlay frame_;
    // The sample and its gutter, clipped to the inside of the frame's rounded outline.
    Gtk::Overlay clip_;
    Glib::RefPtr<Gtk::CssProvider> hairlineCss_;
    platform::NotificationToken settingsNotificationToken_;
    ui::AppearanceObservation appearance_;
    // Told to queued settings changes whether the row is still there.
    std::shared_ptr<EditorPreviewCell*> alive_ = std::make_shared<EditorPreviewCell*>(this);
};

}  // namespace velmora
