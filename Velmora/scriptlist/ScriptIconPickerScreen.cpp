/*
 * Builds a screen where a script's icon colour or glyph is chosen, with a tile above showing the
 * current result. A click on a swatch or glyph writes only its name into the file variables
 * through the coordinator, and the tile is redrawn when the coordinator reports an update, not by
 * the click itself. Search text filters the glyph catalog object, and the grid is then rebuilt
 * from whatever sections that object holds. Observation starts when the screen first appears and
 * ends in the destructor.
 */
#include "Velmora/scriptlist/ScriptIconPickerScreen.h"

#include "Velmora/scriptlist/model/ScriptGridSizer.h"
#include "Velmora/ui/ScriptTileBackground.h"
#include "VelmoraKit/icons/IconFont.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/search/QueuedSearchResultsUpdating.h"

#include <utility>

namespace velmora {

ScriptIconPickerScreen::ScriptIconPickerScreen(std::shared_ptr<ScriptSettingsCoordinator> coordinator)
    : ui::Screen(localized(Localizable::scriptIconPickerTitle())), coordinator_(std::move(coordinator)) {
    // Comes before any glyph is put into a label, since the buttons and the preview show glyphs as
    // font characters.
    registerIconFonts();
    // The preview is a full script tile with its own buttons; without this, clicks would reach
    // them.
    preview_.set_can_target(false);
    preview_.set_size_request(300, static_cast<int>(ScriptGridSizer::baseItemHeight));
    preview_.set_halign(Gtk::Align::CENTER);
    preview_.set_valign(Gtk::Align::CENTER);
    previewContainer_.append(preview_);
    previewContainer_.set_vexpand(true);
    previewContainer_.set_size_request(-1, 120);
    ui::setAccessibleLabel(preview_, localized(Localizable::scriptSettingsIconPreviewTitle()));

    // Colours or glyphs, the two segments sharing the width.
    segments_.setSegments({localized(Localizable::scriptIconColorsSegmentTitle()),
                           localized(Localizable::scriptIconGlyphsSegmentTitle())});
    segments_.set_homogeneous(true);
    segments_.set_hexpand(true);
    segments_.set_margin_start(10);
    segments_.set_margin_end(10);
    // Segment 0 is the colours and 1 the glyphs, matching the order of the titles passed above.
    segments_.signalValueChanged().connect([this] { showPicker(segments_.selectedSegmentIndex() == 1u); });

    // Clicks are handled by the button in each cell, so the box keeps no selection of its own.
    colors_.set_selection_mode(Gtk::SelectionMode::NONE);
    // With 45 px swatches and 5 px gaps, nine across take at least 9 * 45 + 8 * 5 = 445 px and six
    // take 295 px, before any button padding.
    colors_.set_max_children_per_line(9);
    colors_.set_min_children_per_line(6);
    colors_.set_row_spacing(10);
    colors_.set_column_spacing(5);
    colors_.set_margin_start(10);
    colors_.set_margin_end(10);
    colors_.set_valign(Gtk::Align::START);
    for (const auto& name : allIconColorNames()) {
        auto* swatch = Gtk::make_managed<Gtk::DrawingArea>();
        // Drawn colour only: the button around it is read out by the colour's name.
        gtk_accessible_update_state(GTK_ACCESSIBLE(swatch->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
        swatch->set_content_width(45);
        swatch->set_content_height(45);
        const Color color = iconColorNamed(name);
        // The colour is captured by value because the drawing runs long after this loop has ended.
        swatch->set_draw_func([color](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h) {
            drawTileBackground(cr, w, h, color);
        });
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->add_css_class("flat");
        button->add_css_class("swatch");
        button->set_child(*swatch);
        ui::setAccessibleLabel(*button, name);
        button->set_tooltip_text(name);
        button->signal_clicked().connect([this, name] {
            coordinator_->updateFileVariables([name](FileVariables& v) { v.setIconColorName(name); });
        });
        colors_.append(*button);
        // The grid's cell around the button is read out by the colour too, not its type.
        if (auto* cell = button->get_parent()) ui::setAccessibleLabel(*cell, name);
    }
    ui::setAccessibleLabel(colors_, localized(Localizable::scriptIconColorsSegmentTitle()));

    glyphSearch_.property_placeholder_text() = localized(Localizable::appSearchTitle());
    ui::setAccessibleLabel(glyphSearch_, localized(Localizable::scriptSettingsSearchGlyphsTitle()));
    glyphSearch_.signal_search_changed().connect([this] {
        const std::string text = glyphSearch_.get_text();
        if (text.empty()) {
            glyphs_.clearSearch();
            // Without an earlier query the next search covers the whole catalog again.
            previousQuery_.reset();
        } else {
            // Typing on narrows the last matches; anything else searches every glyph.
            glyphs_.search(text, previousQuery_ && hasCanonicalPrefix(text, *previousQuery_));
            // Stored after the search, as the line above compares against the query before this
            // one: "st" then "sta" narrows, while "sta" then "st" starts over.
            previousQuery_ = text;
        }
        reloadGlyphs();
    });
    // Categories run sideways, each header staying at the left edge while its glyphs
    // scroll under it; the grid is as tall as the space it gets, never scrolling down.
    glyphGrid_ = Gtk::make_managed<HorizontalFloatingHeaderView>();
    ui::setAccessibleLabel(*glyphGrid_, localized(Localizable::scriptIconGlyphsSegmentTitle()));
    glyphScroller_.set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::NEVER);
    glyphScroller_.set_child(*glyphGrid_);
    glyphGrid_->followScrolling(glyphScroller_.get_hadjustment());
    glyphScroller_.set_vexpand(true);
    glyphScroller_.set_size_request(-1, 234);
    glyphPicker_.append(glyphSearch_);
    glyphPicker_.append(glyphScroller_);
    glyphPicker_.set_margin_start(10);
    glyphPicker_.set_margin_end(10);
    glyphPicker_.set_vexpand(true);

    root_.append(previewContainer_);
    root_.append(segments_);
    root_.append(colors_);
    root_.append(glyphPicker_);
    root_.set_margin_bottom(10);
    // Needs glyphGrid_, which is null until it is created above.
    reloadGlyphs();
    segments_.setSelectedSegmentIndex(0);
    // Sets the visibility directly, so the first state does not depend on the index change above
    // emitting a signal.
    showPicker(false);
    refreshPreview();
}

ScriptIconPickerScreen::~ScriptIconPickerScreen() { coordinator_->removeObserver(this); }

// Registration waits until here because shared_from_this() needs a shared_ptr that already owns
// the screen, which a constructor does not have. The flag keeps a later appearance from
// registering a second time.
void ScriptIconPickerScreen::viewDidAppear() {
    if (!std::exchange(registered_, true))
        coordinator_->addObserver(std::shared_ptr<ScriptSettingsCoordinatorObserver>(shared_from_this(), this));
}

// Both pickers stay built and only their visibility changes, so the search text and its matches
// survive a switch to the colours and back.
void ScriptIconPickerScreen::showPicker(bool glyphs) {
    colors_.set_visible(!glyphs);
    glyphPicker_.set_visible(glyphs);
}

// Rebuilds every header and button from the current sections of glyphs_, for the first display and
// after each search change.
void ScriptIconPickerScreen::reloadGlyphs() {
    std::vector<Gtk::Widget*> headers;
    std::vector<std::vector<Gtk::Widget*>> items;
    for (std::size_t s = 0; s < glyphs_.sectionCount(); ++s) {
        const auto title = glyphs_.headerTitle(s);
        Gtk::Label* header = nullptr;
        if (!title.empty()) {
            header = Gtk::make_managed<Gtk::Label>(title);
            header->add_css_class("glyph-category");
            header->set_xalign(0);
        }
        // A section without a title still adds a null header, so headers and items keep the same
        // index for the same section.
        headers.push_back(header);
        // The reference stays valid through the inner loop, as items grows only once per section.
        auto& buttons = items.emplace_back();
        for (std::size_t i = 0; i < glyphs_.itemCount(s); ++i) {
            auto glyph = glyphs_.glyph(s, i);
            if (!glyph) continue;
            auto* button = Gtk::make_managed<Gtk::Button>(std::string(glyph->unicode()));
            button->add_css_class("flat");
            button->add_css_class("glyph-choice");
            // An owned copy of the name, because the click handler outlives this glyph.
            const std::string name(glyph->rawValue());
            ui::setAccessibleLabel(*button, name);
            button->set_tooltip_text(name);
            button->signal_clicked().connect([this, name] {
                coordinator_->updateFileVariables([name](FileVariables& v) { v.setIconGlyphName(name); });
            });
            buttons.push_back(button);
        }
    }
    // Header widths are the titles as the grid draws them.
    glyphGrid_->reload(std::move(headers), std::move(items), glyphs_.layoutDelegate([this](const std::string& title) {
        int width = 0, height = 0;
        glyphGrid_->create_pango_layout(title)->get_pixel_size(width, height);
        return static_cast<double>(width);
    }));
}

// Reads the script afresh from the coordinator on each call. A script without file variables gets
// an empty glyph and a default Color.
void ScriptIconPickerScreen::refreshPreview() {
    auto script = coordinator_->fileRepresentation();
    auto variables = script->fileVariables();
    ScriptTileState state;
    state.title = script->shownName();
    state.glyphUnicode = variables ? std::string(variables->iconGlyph().unicode()) : std::string();
    state.glyphName = variables ? std::string(variables->iconGlyph().rawValue()) : std::string();
    state.editButtonHidden = true;
    preview_.show(state, variables ? variables->iconColor() : Color());
}

void ScriptIconPickerScreen::scriptSettingsCoordinatorDidUpdate(ScriptSettingsCoordinator&, const FileRepresentationPtr&) {
    refreshPreview();
}

}  // namespace velmora
