#include "Velmora/runcontext/TablePreviewScreen.h"

#include "Velmora/runcontext/model/BoundedFetch.h"
#include "Velmora/runcontext/model/TableRowLayout.h"
#include "VelmoraKit/bridges/UITableBridges.h"
#include "VelmoraKit/localization/Localizable.h"

#include "Velmora/ui/Style.h"
#include "VelmoraKit/widgets/ResolvedFont.h"
#include "platform/GRef.h"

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
// height.
class WeightedCellsRow : public Gtk::Widget {
public:
    WeightedCellsRow(double spacing, int height) : Glib::ObjectBase("VelmoraTableRowCells"), spacing_(usableSpacing(spacing)), height_(height) {
        set_overflow(Gtk::Overflow::HIDDEN);
    }
    ~WeightedCellsRow() override {
        for (auto* cell : cells_) cell->unparent();
    }
    void append(Gtk::Widget& cell, double weight) {
        cell.set_parent(*this);
        cells_.push_back(&cell);
        weights_.push_back(weight);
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
    double spacing_;
    int height_;
    std::vector<Gtk::Widget*> cells_;
    std::vector<double> weights_;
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
        description.set_family(face.family ? face.family : font->name().c_str());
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

// Shows the image at `url` in `picture` once it has arrived (http, https or file URLs;
// anything else, what does not decode, or what is too large leaves the cell empty).
// The picture is held until the answer came, whether or not its row is still shown.
void loadRemoteImage(Gtk::Picture& picture, const std::string& url) {
    if (auto cached = remoteImageCache().find(url); cached != remoteImageCache().end()) {
        picture.set_paintable(cached->second);
        return;
    }
    fetchBounded(url, kRemoteImageByteLimit, [picture = GRef<GtkWidget>(GTK_WIDGET(picture.gobj())), url](GRef<GBytes> bytes) {
        if (!bytes) return;
        GdkTexture* texture = gdk_texture_new_from_bytes(bytes.get(), nullptr);
        if (!texture) return;  // not an image: the cell stays empty
        gtk_picture_set_paintable(GTK_PICTURE(picture.get()), GDK_PAINTABLE(texture));
        // Bounded: a long-running app that shows many tables does not keep every image.
        auto& cache = remoteImageCache();
        if (cache.size() >= kRemoteImageCacheLimit) cache.clear();
        cache[url] = Glib::wrap(texture);
    });
}

Gtk::Widget* makeCell(const std::shared_ptr<UITableCellBridge>& cell, bool isHeader, const std::function<void()>& tapped) {
    const auto alignment = cell->alignment();
    if (auto* text = std::get_if<UITableCellBridge::Text>(&cell->cellItem())) {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        box->set_valign(Gtk::Align::CENTER);
        if (text->title) {
            auto* title = Gtk::make_managed<Gtk::Label>(*text->title);
            title->set_xalign(xalignOf(alignment));
            title->set_ellipsize(Pango::EllipsizeMode::END);
            if (isHeader) title->add_css_class("heading");
            styleLabel(*title, cell->rawTitleColor(), cell->rawTitleFont());
            box->append(*title);
        }
        if (text->subtitle) {
            auto* subtitle = Gtk::make_managed<Gtk::Label>(*text->subtitle);
            subtitle->set_xalign(xalignOf(alignment));
            subtitle->set_ellipsize(Pango::EllipsizeMode::END);
            subtitle->add_css_class(isHeader ? "heading" : "dim-label");
            styleLabel(*subtitle, cell->rawSubtitleColor(), cell->rawSubtitleFont());
            box->append(*subtitle);
        }
        return box;
    }
    if (auto* image = std::get_if<UITableCellBridge::Image>(&cell->cellItem())) {
        auto* picture = Gtk::make_managed<Gtk::Picture>();
        picture->set_content_fit(Gtk::ContentFit::CONTAIN);
        picture->set_halign(alignOf(alignment));
        if (image->image && image->image->pixbuf())
            picture->set_paintable(Glib::wrap(GDK_PAINTABLE(gdk_texture_new_for_pixbuf(image->image->pixbuf()))));
        picture->set_alternative_text("Image");
        return picture;
    }
    if (auto* remote = std::get_if<UITableCellBridge::ImageAtURL>(&cell->cellItem())) {
        // Empty until the image has arrived.
        auto* picture = Gtk::make_managed<Gtk::Picture>();
        picture->set_content_fit(Gtk::ContentFit::CONTAIN);
        picture->set_halign(alignOf(alignment));
        picture->set_alternative_text("Image");
        if (remote->url) loadRemoteImage(*picture, *remote->url);
        return picture;
    }
    const auto& button = std::get<UITableCellBridge::Button>(cell->cellItem());
    // The button spans its cell; the alignment places its title.
    auto* widget = Gtk::make_managed<Gtk::Button>(button.title.value_or(""));
    if (auto* title = dynamic_cast<Gtk::Label*>(widget->get_child())) {
        title->set_xalign(xalignOf(alignment));
        title->set_ellipsize(Pango::EllipsizeMode::END);
    }
    widget->set_valign(Gtk::Align::CENTER);
    widget->signal_clicked().connect(tapped);
    return widget;
}

}  // namespace

TablePreviewScreen::TablePreviewScreen(std::shared_ptr<UITableBridge> table, Host host)
    : table_(std::move(table)), host_(std::move(host)) {
    list_.set_selection_mode(Gtk::SelectionMode::NONE);
    list_.set_activate_on_single_click(true);
    list_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) { select(row->get_index()); });
    scroller_.set_child(list_);
    scroller_.set_vexpand(true);
    // Rows take the window's width; only the list's length scrolls.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // Separators are decided when the screen is made; turning them on later does not
    // reach a table already shown.
    if (table_->showsSeparators()) list_.add_css_class("separators");
    close_.set_label(localized(Localizable::appCloseButtonTitle()));
    close_.add_css_class("suggested-action");
    close_.signal_clicked().connect([this] { host_.dismiss(); });
    addStartButton(close_);
    reloadRows();
}

TablePreviewScreen::~TablePreviewScreen() = default;

void TablePreviewScreen::reloadRows() {
    while (auto* child = list_.get_first_child()) list_.remove(*child);
    for (const auto& row : table_->rows()) {
        auto* listRow = Gtk::make_managed<Gtk::ListBoxRow>();
        const int height = row->height() > 0 && row->height() < 10000 ? int(row->height()) : 44;
        auto* cells = Gtk::make_managed<WeightedCellsRow>(row->cellSpacing(), height);
        for (const auto& cell : row->cells()) {
            std::weak_ptr<UITableCellBridge> weakCell = cell;
            auto* widget = makeCell(cell, row->isHeader(), [this, weakCell] {
                auto cell = weakCell.lock();
                if (!cell) return;
                if (cell->dismissOnTap()) {
                    host_.afterDismissal([cell] { cell->invokeOnTap(); });
                    host_.dismiss();
                } else {
                    cell->invokeOnTap();
                }
            });
            cells->append(*widget, cell->rawWidthWeight());
        }
        listRow->set_child(*cells);
        listRow->set_activatable(row->isSelectable());
        listRow->set_selectable(false);
        if (auto color = row->rawBackgroundColor()) {
            const auto c = color->lightComponents;
            auto provider = Gtk::CssProvider::create();
            // Written by hand: a formatted double would follow the user's decimal separator.
            const int percent = int(std::lround(std::clamp(c.alpha, 0.0, 1.0) * 100));
            const std::string alpha = percent >= 100 ? "1" : "0." + std::string(percent < 10 ? "0" : "") + std::to_string(percent);
            auto channel = [](double v) { return std::to_string(int(std::lround(std::clamp(v, 0.0, 1.0) * 255))); };
            provider->load_from_data("row { background-color: rgba(" + channel(c.red) + "," + channel(c.green) + "," +
                                     channel(c.blue) + "," + alpha + "); }");
            listRow->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        }
        list_.append(*listRow);
    }
}

void TablePreviewScreen::select(int index) {
    if (index < 0 || size_t(index) >= table_->rows().size()) return;
    auto row = table_->rows()[size_t(index)];
    if (!row->isSelectable()) return;
    if (row->dismissOnSelect()) {
        host_.afterDismissal([row, index] { row->invokeOnSelect(index); });
        host_.dismiss();
    } else {
        row->invokeOnSelect(index);
    }
}

}  // namespace velmora
