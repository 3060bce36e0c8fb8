#pragma once
// The icon picker a script's settings open: the script's tile as it will look, and
// either the colour swatches or the glyph catalog by category, with search. A choice
// takes effect at once through the settings coordinator.

#include "Velmora/scriptlist/HorizontalFloatingHeaderView.h"
#include "Velmora/scriptlist/ScriptTile.h"
#include "Velmora/scriptlist/model/ScriptIconPickerGlyphs.h"
#include "Velmora/scriptlist/model/ScriptSettingsCoordinator.h"
#include "Velmora/ui/Screen.h"
#include "Velmora/ui/StaticCells.h"

#include <gtkmm.h>

#include <optional>
#include <string>

namespace velmora {

class ScriptIconPickerScreen : public ui::Screen, public ScriptSettingsCoordinatorObserver {
public:
    explicit ScriptIconPickerScreen(std::shared_ptr<ScriptSettingsCoordinator> coordinator);
    ~ScriptIconPickerScreen() override;
    Gtk::Widget& view() override { return root_; }
    void viewDidAppear() override;
    void scriptSettingsCoordinatorDidUpdate(ScriptSettingsCoordinator&, const FileRepresentationPtr&) override;

private:
    void showPicker(bool glyphs);
    void refreshPreview();
    void reloadGlyphs();

    std::shared_ptr<ScriptSettingsCoordinator> coordinator_;
    ScriptIconPickerGlyphs glyphs_;
    std::optional<std::string> previousQuery_;
    bool registered_ = false;
    Gtk::Box root_{Gtk::Orientation::VERTICAL, 10};
    Gtk::Box previewContainer_{Gtk::Orientation::VERTICAL};
    ScriptTile preview_;
    SegmentedControl segments_;
    Gtk::FlowBox colors_;
    Gtk::Box glyphPicker_{Gtk::Orientation::VERTICAL, 6};
    Gtk::SearchEntry glyphSearch_;
    Gtk::ScrolledWindow glyphScroller_;
    HorizontalFloatingHeaderView* glyphGrid_ = nullptr;  // owned by glyphScroller_
};

}  // namespace velmora
