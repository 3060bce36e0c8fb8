#include "Velmora/runcontext/TablePreviewScreen.h"

#include "desktop/windows/BoundedFetch.h"
#include "desktop/windows/TableRowLayout.h"
#include "VelmoraKit/bridges/UITableBridges.h"
#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/localization/Localizable.h"

#include "Velmora/ui/LazyList.h"
#include "Velmora/ui/Style.h"
#include "VelmoraKit/widgets/ResolvedFont.h"
#include "platform/GRef.h"
#include "platform/ImageDecoding.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace velmora {

namespace {

// A spacing wider than any window only pushes cells out of sight, and one that is not
// a number means none; past this the row's own widths would leave the range of ints.
constexpr double kMaximumCellSpacing = 1000;

double usableSpacing(double spacing) {
    return std::isfinite(spacing) ? std::clamp(spacing, 0.0, kMaximumCellSpacing) : 0.0;
}

// A row's cells side by side, each given its weight's share of whatever width the
// window gives the row (a cell never gets less than it needs to draw), and the row's
// height. One such widget shows one table row after another as the list scrolls; each
// time it is given a row it gets a new binding number, so work that finishes late (a
// remote image) can tell whether the row it was started for is still the one shown.
class WeightedCellsRow : public Gtk::Widget {
public:
    WeightedCellsRow() : Glib::ObjectBase("VelmoraTableRowCells") { set_overflow(Gtk::Overflow::HIDDEN); }
    ~WeightedCellsRow() override { clear(); }

    // Empties the row for the table row it shows next.
    void show(double spacing, int height) {
        clear();
        static uint64_t lastBinding = 0;
        binding_ = ++lastBinding;
        spacing_ = usableSpacing(spacing);
        height_ = height;
        queue_resize();
    }
    // Lets go of the cells; the row then shows nothing.
    void clear() {
        for (auto* cell : cells_) cell->unparent();
        cells_.clear();
        weights_.clear();
        binding_ = 0;
    }
    void append(Gtk::Widget& cell, double weight) {
        cell.set_parent(*this);
        cells_.push_back(&cell);
        weights_.push_back(weight);
    }
    // Which showing of a row this is; 0 while it shows none.
    uint64_t binding() const { return binding_; }

    // The row's background colour, on the list's row around these cells.
    void paintBackground(const Glib::RefPtr<Gtk::CssProvider>& background) {
        if (background == background_) return;
        auto* row = get_parent();
        if (!row) return;
        if (background_) row->get_style_context()->remove_provider(background_);
        background_ = background;
        if (background_) row->get_style_context()->add_provider(background_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        minimumBaseline = naturalBaseline = -1;
        minimum = natural = 0;
        for (auto* cell : cells_) {
            int cellMinimum = 0, cellNatural = 0, ignored = 0;
            cell->measure(orientation, -1, cellMinimum, cellNatural, ignored, ignored);
            if (orientation == Gtk::Orientation::HORIZONTAL) {
                minimum += cellMinimum;
                natural += cellNatural;
            } else {
                minimum = std::max(minimum, cellMinimum);
            }
        }
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            const int gaps = int(std::ceil(spacing_ * double(cells_.empty() ? 0 : cells_.size() - 1)));
            minimum += gaps;
            natural += gaps;
        } else {
            minimum = natural = std::max(minimum, height_);
        }
    }

    void size_allocate_vfunc(int width, int height, int) override {
        const auto widths = tableCellWidths(width, spacing_, weights_);
        double x = 0;
        for (size_t i = 0; i < cells_.size(); ++i) {
            int cellMinimum = 0, ignored = 0;
            cells_[i]->measure(Gtk::Orientation::HORIZONTAL, -1, cellMinimum, ignored, ignored, ignored);
            const int cellWidth = std::max(cellMinimum, int(std::floor(widths[i])));
            cells_[i]->size_allocate(Gtk::Allocation(int(std::lround(x)), 0, cellWidth, height), -1);
            x += double(cellWidth) + spacing_;
        }
    }

private:
    double spacing_ = 0;
    int height_ = 0;
    uint64_t binding_ = 0;
    std::vector<Gtk::Widget*> cells_;
    std::vector<double> weights_;
    Glib::RefPtr<Gtk::CssProvider> background_;
};

Gtk::Align alignOf(UITableCellBridge::Alignment alignment) {
    switch (alignment) {
    case UITableCellBridge::Alignment::center: return Gtk::Align::CENTER;
    case UITableCellBridge::Alignment::right: return Gtk::Align::END;
    case UITableCellBridge::Alignment::left: break;
    }
    return Gtk::Align::START;
}

float xalignOf(UITableCellBridge::Alignment alignment) {
    switch (alignment) {
    case UITableCellBridge::Alignment::center: return 0.5f;
    case UITableCellBridge::Alignment::right: return 1.0f;
    case UITableCellBridge::Alignment::left: break;
    }
    return 0.0f;
}

// The colour and the font a script gave a cell's text.
void styleLabel(Gtk::Label& label, const std::optional<Color>& color, const std::optional<BackingFont>& font) {
    if (!color && !font) return;
    auto attributes = Pango::AttrList();
    if (color) {
        const auto c = ui::isDark() ? color->darkComponents : color->lightComponents;
        auto fg = Pango::Attribute::create_attr_foreground(guint16(c.red * 65535), guint16(c.green * 65535), guint16(c.blue * 65535));
        attributes.insert(fg);
    }
    if (font) {
        const ResolvedFont face = resolveFont(*font);
        Pango::FontDescription description;
        description.set_family(face.family);
        const double size = std::isfinite(face.size) ? std::clamp(face.size, 1.0, 500.0) : 17.0;
        description.set_absolute_size(size * PANGO_SCALE);
        description.set_weight(static_cast<Pango::Weight>(int(face.weight)));
        if (face.italic) description.set_style(Pango::Style::ITALIC);
        auto attribute = Pango::Attribute::create_attr_font_desc(description);
        attributes.insert(attribute);
    }
    label.set_attributes(attributes);
}

constexpr size_t kRemoteImageCacheLimit = 256;

// Images of remote cells, by URL, for the process: a table shown again, or a row
// reloaded, does not fetch them again.
std::map<std::string, Glib::RefPtr<Gdk::Texture>>& remoteImageCache() {
    static std::map<std::string, Glib::RefPtr<Gdk::Texture>> cache;
    return cache;
}

// Whether `picture` is still in the showing `binding` of its row: a row widget that
// went on to show another table row, or a cell that was let go, takes no late image.
bool stillShown(GtkWidget* picture, uint64_t binding) {
    GtkWidget* parent = gtk_widget_get_parent(picture);
    auto* row = parent ? dynamic_cast<WeightedCellsRow*>(Glib::wrap(parent)) : nullptr;
    return row && row->binding() == binding;
}

// Shows the image at `url` in `picture` once it has arrived (http, https or file URLs;
// anything else, what does not decode, or what is too large leaves the cell empty),
// unless the row no longer shows the cell it was asked for by then. The picture is held
// until the answer came, whether or not its row is still shown.
void loadRemoteImage(Gtk::Picture& picture, const std::string& url, uint64_t binding) {
    if (auto cached = remoteImageCache().find(url); cached != remoteImageCache().end()) {
        picture.set_paintable(cached->second);
        return;
    }
    fetchBounded(url, kRemoteImageByteLimit, [picture = GRef<GtkWidget>(GTK_WIDGET(picture.gobj())), url, binding](GRef<GBytes> bytes) {
        if (!bytes) return;
        gsize size = 0;
        auto* data = static_cast<const uint8_t*>(g_bytes_get_data(bytes.get(), &size));
        auto decoded = platform::decodeImage(data, size);
        if (!decoded.pixbuf) return;  // not an image, or too large: the cell stays empty
        GdkTexture* texture = gdk_texture_new_for_pixbuf(decoded.pixbuf.get());
        if (stillShown(picture.get(), binding)) gtk_picture_set_paintable(GTK_PICTURE(picture.get()), GDK_PAINTABLE(texture));
        // Bounded: a long-running app that shows many tables does not keep every image.
        auto& cache = remoteImageCache();
        if (cache.size() >= kRemoteImageCacheLimit) cache.clear();
        cache[url] = Glib::wrap(texture);
    });
}

// One text of a text cell. A header row's texts are headings, as they look: a screen
// reader announces them as such and lets its user move from one to the next. (GTK 4.8
// hands the column-header role to screen readers as a mere filler, which they skip.)
// The role can only be given when the label is made.
Gtk::Label* makeCellText(const std::string& text, bool isHeader) {
    auto* label = Glib::wrap(GTK_LABEL(g_object_new(
        GTK_TYPE_LABEL, "accessible-role", isHeader ? GTK_ACCESSIBLE_ROLE_HEADING : GTK_ACCESSIBLE_ROLE_LABEL, nullptr)));
    label->set_text(shownCellText(text));
    return Gtk::manage(label);
}

// A cell's widget. `image` is the texture of an image cell; `binding` the showing of the
// row the cell is made for.
Gtk::Widget* makeCell(const UITableCellBridge& cell, bool isHeader, const Glib::RefPtr<Gdk::Texture>& image, uint64_t binding,
                      const std::function<void()>& tapped) {
    const auto alignment = cell.alignment();
    if (auto* text = std::get_if<UITableCellBridge::Text>(&cell.cellItem())) {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        box->set_valign(Gtk::Align::CENTER);
        if (text->title) {
            auto* title = makeCellText(*text->title, isHeader);
            title->set_xalign(xalignOf(alignment));
            title->set_ellipsize(Pango::EllipsizeMode::END);
            if (isHeader) title->add_css_class("heading");
            styleLabel(*title, cell.rawTitleColor(), cell.rawTitleFont());
            box->append(*title);
        }
        if (text->subtitle) {
            auto* subtitle = makeCellText(*text->subtitle, isHeader);
            subtitle->set_xalign(xalignOf(alignment));
            subtitle->set_ellipsize(Pango::EllipsizeMode::END);
            subtitle->add_css_class(isHeader ? "heading" : "dim-label");
            styleLabel(*subtitle, cell.rawSubtitleColor(), cell.rawSubtitleFont());
            box->append(*subtitle);
        }
        return box;
    }
    if (std::holds_alternative<UITableCellBridge::Image>(cell.cellItem())) {
        auto* picture = Gtk::make_managed<Gtk::Picture>();
        picture->set_content_fit(Gtk::ContentFit::CONTAIN);
        picture->set_halign(alignOf(alignment));
        if (image) picture->set_paintable(image);
        picture->set_alternative_text("Image");
        ui::setAccessibleLabel(*picture, "Image");  // the alternative text is only its description
        return picture;
    }
    if (auto* remote = std::get_if<UITableCellBridge::ImageAtURL>(&cell.cellItem())) {
        // Empty until the image has arrived.
        auto* picture = Gtk::make_managed<Gtk::Picture>();
        picture->set_content_fit(Gtk::ContentFit::CONTAIN);
        picture->set_halign(alignOf(alignment));
        picture->set_alternative_text("Image");
        ui::setAccessibleLabel(*picture, "Image");  // the alternative text is only its description
        if (remote->url) loadRemoteImage(*picture, *remote->url, binding);
        return picture;
    }
    const auto& button = std::get<UITableCellBridge::Button>(cell.cellItem());
    // The button spans its cell; the alignment places its title.
    auto* widget = Gtk::make_managed<Gtk::Button>(shownCellText(button.title.value_or("")));
    if (auto* title = dynamic_cast<Gtk::Label*>(widget->get_child())) {
        title->set_xalign(xalignOf(alignment));
        title->set_ellipsize(Pango::EllipsizeMode::END);
    }
    widget->set_valign(Gtk::Align::CENTER);
    widget->signal_clicked().connect(tapped);
    return widget;
}

// The CSS that paints a row in a script's background colour.
std::string backgroundCSS(const Color& color) {
    const auto c = color.lightComponents;
    // Written by hand: a formatted double would follow the user's decimal separator.
    const int percent = int(std::lround(std::clamp(c.alpha, 0.0, 1.0) * 100));
    const std::string alpha = percent >= 100 ? "1" : "0." + std::string(percent < 10 ? "0" : "") + std::to_string(percent);
    auto channel = [](double v) { return std::to_string(int(std::lround(std::clamp(v, 0.0, 1.0) * 255))); };
    return "row { background-color: rgba(" + channel(c.red) + "," + channel(c.green) + "," + channel(c.blue) + "," + alpha + "); }";
}

// One provider per colour, for every table of the process: rows of the same colour
// share it, and scrolling makes no new ones.
Glib::RefPtr<Gtk::CssProvider> backgroundProvider(const Color& color) {
    static std::map<std::string, Glib::RefPtr<Gtk::CssProvider>> providers;
    const std::string css = backgroundCSS(color);
    auto& provider = providers[css];
    if (!provider) {
        provider = Gtk::CssProvider::create();
        provider->load_from_data(css);
    }
    return provider;
}

}  // namespace

TablePreviewScreen::TablePreviewScreen(std::shared_ptr<UITableBridge> table, Host host)
    : table_(std::move(table)), host_(std::move(host)), positions_(std::make_unique<ui::PositionList>()) {
    ui::LazyListRows rows;
    // Rows stay selectable for the list: GTK 4.8 gives a row the keyboard focus only then
    // (nothing is ever selected, the list has no selection).
    rows.setup = [](Gtk::ListItem& item) { item.set_child(*Gtk::make_managed<WeightedCellsRow>()); };
    rows.bind = [this](Gtk::ListItem& item, size_t index) { bindRow(item, index); };
    rows.unbind = [](Gtk::ListItem& item) {
        if (auto* cells = dynamic_cast<WeightedCellsRow*>(item.get_child())) {
            cells->clear();
            cells->paintBackground(nullptr);
        }
    };
    list_ = ui::makeLazyList(*positions_, std::move(rows));
    list_->set_single_click_activate(true);
    ui::setAccessibleLabel(*list_, "Table");
    list_->signal_activate().connect([this](guint position) { select(int(position)); });
    scroller_.set_child(*list_);
    scroller_.set_vexpand(true);
    // Rows take the window's width; only the list's length scrolls.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // Separators are decided when the screen is made; turning them on later does not
    // reach a table already shown.
    list_->set_show_separators(table_->showsSeparators());
    close_.set_label(localized(Localizable::appCloseButtonTitle()));
    close_.add_css_class("suggested-action");
    close_.signal_clicked().connect([this] { host_.dismiss(); });
    addStartButton(close_);
    reloadRows();
}

TablePreviewScreen::~TablePreviewScreen() = default;

void TablePreviewScreen::reloadRows() {
    rows_ = table_->rows();
    images_.clear();
    // Every shown row is filled again, from the new rows.
    positions_->reset(rows_.size());
}

void TablePreviewScreen::bindRow(Gtk::ListItem& item, size_t index) {
    auto* cells = dynamic_cast<WeightedCellsRow*>(item.get_child());
    if (!cells || index >= rows_.size()) return;
    const auto& row = rows_[index];
    const int height = int(shownRowHeight(row->height()));
    cells->show(row->cellSpacing(), height);
    for (const auto& cell : row->cells()) {
        std::weak_ptr<UITableCellBridge> weakCell = cell;
        auto* widget = makeCell(*cell, row->isHeader(), imageOf(*cell), cells->binding(), [this, weakCell] { tapped(weakCell); });
        cells->append(*widget, cell->rawWidthWeight());
    }
    item.set_activatable(row->isSelectable());
    cells->paintBackground(row->rawBackgroundColor() ? backgroundProvider(*row->rawBackgroundColor()) : nullptr);
}

Glib::RefPtr<Gdk::Texture> TablePreviewScreen::imageOf(const UITableCellBridge& cell) {
    auto* image = std::get_if<UITableCellBridge::Image>(&cell.cellItem());
    if (!image || !image->image || !image->image->pixbuf()) return {};
    auto& texture = images_[&cell];
    if (!texture) texture = Glib::wrap(gdk_texture_new_for_pixbuf(image->image->pixbuf()));
    return texture;
}

void TablePreviewScreen::tapped(const std::weak_ptr<UITableCellBridge>& weakCell) {
    auto cell = weakCell.lock();
    if (!cell) return;
    if (cell->dismissOnTap()) {
        host_.afterDismissal([cell] { cell->invokeOnTap(); });
        host_.dismiss();
    } else {
        cell->invokeOnTap();
    }
}

void TablePreviewScreen::select(int index) {
    if (index < 0 || size_t(index) >= rows_.size()) return;
    auto row = rows_[size_t(index)];
    if (!row->isSelectable()) return;
    if (row->dismissOnSelect()) {
        host_.afterDismissal([row, index] { row->invokeOnSelect(index); });
        host_.dismiss();
    } else {
        row->invokeOnSelect(index);
    }
}

}  // namespace velmora
