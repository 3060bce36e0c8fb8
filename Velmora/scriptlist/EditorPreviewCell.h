#pragma once
// The preview row of the editor settings and the editor font pickers: a sample script in
// the chosen editor font and theme, framed by a border image, which the user can read but
// not type in, select in or scroll. The settings screens set the sample, the spacings
// around it and the editor settings.

#include "Velmora/editor/CodeTextView.h"
#include "Velmora/scriptlist/model/ListCellViews.h"

#include <gtkmm.h>

namespace velmora {

class EditorPreviewCell : public Gtk::ListBoxRow {
public:
    // The row's height on every screen that shows it.
    static constexpr double height = EditorPreviewCellMetrics::height;

    EditorPreviewCell();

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

private:
    double topSpacing_ = 0;
    double bottomSpacing_ = 0;
    std::string sampleScript_;
    CodeTextView textView_;
    Gtk::Box lineNumbersBackgroundView_;
    Gtk::Box lineNumbersHairlineView_;
    Gtk::Box borderImageView_;
    bool hasBorderImage_ = false;
    Gtk::Overlay frame_;
};

}  // namespace velmora
