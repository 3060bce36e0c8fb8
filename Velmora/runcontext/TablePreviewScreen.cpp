#include "Velmora/runcontext/TablePreviewScreen.h"

#include "Velmora/runcontext/model/TableRowLayout.h"
#include "VelmoraKit/bridges/UITableBridges.h"
#include "VelmoraKit/localization/Localizable.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// The width rows are laid out for until the list has a width of its own.
constexpr double kDefaultRowWidth = 600;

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

void applyColor(Gtk::Label& label, const std::optional<Color>& color) {
    if (!color) return;
    const auto c = color->lightComponents;
    auto attributes = Pango::AttrList();
    auto fg = Pango::Attribute::create_attr_foreground(guint16(c.red * 65535), guint16(c.green * 65535), guint16(c.blue * 65535));
    attributes.insert(fg);
    label.set_attributes(attributes);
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
            applyColor(*title, cell->rawTitleColor());
            box->append(*title);
        }
        if (text->subtitle) {
            auto* subtitle = Gtk::make_managed<Gtk::Label>(*text->subtitle);
            subtitle->set_xalign(xalignOf(alignment));
            subtitle->set_ellipsize(Pango::EllipsizeMode::END);
            subtitle->add_css_class(isHeader ? "heading" : "dim-label");
            applyColor(*subtitle, cell->rawSubtitleColor());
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
    if (std::holds_alternative<UITableCellBridge::ImageAtURL>(cell->cellItem())) {
        // Remote images are not fetched by this screen yet: an empty image of the cell's size.
        auto* picture = Gtk::make_managed<Gtk::Picture>();
        picture->set_alternative_text("Image");
        return picture;
    }
    const auto& button = std::get<UITableCellBridge::Button>(cell->cellItem());
    auto* widget = Gtk::make_managed<Gtk::Button>(button.title.value_or(""));
    widget->set_halign(alignOf(alignment));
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
    const double rowWidth = list_.get_width() > 0 ? list_.get_width() : kDefaultRowWidth;
    for (const auto& row : table_->rows()) {
        auto* listRow = Gtk::make_managed<Gtk::ListBoxRow>();
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, int(std::max(0.0, row->cellSpacing())));
        const int height = row->height() > 0 && row->height() < 10000 ? int(row->height()) : 44;
        box->set_size_request(-1, height);
        std::vector<double> weights;
        for (const auto& cell : row->cells()) weights.push_back(cell->rawWidthWeight());
        const auto widths = tableCellWidths(rowWidth, row->cellSpacing(), weights);
        for (size_t i = 0; i < row->cells().size(); ++i) {
            auto cell = row->cells()[i];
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
            widget->set_size_request(int(widths[i]), -1);
            box->append(*widget);
        }
        listRow->set_child(*box);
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
