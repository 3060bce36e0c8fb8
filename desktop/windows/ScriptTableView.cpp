#include "desktop/windows/ScriptTableView.h"

#include "VelmoraKit/bridges/UITableBridges.h"
#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/widgets/ResolvedFont.h"
#include "VelmoraKit/widgets/TextAsWritten.h"
#include "desktop/windows/BoundedFetch.h"
#include "desktop/windows/LazyListView.h"
#include "desktop/windows/RedrawnPaintable.h"
#include "desktop/windows/ScrollBars.h"
#include "desktop/windows/TableRowLayout.h"
#include "desktop/windows/WindowAppearance.h"
#include "platform/GRef.h"
#include "platform/ImageDecoding.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmora::windows {

namespace {

// A spacing wider than any window only pushes cells out of sight, and one that is not
// a number means none; past this the row's own widths would leave the range of ints.
constexpr double kMaximumCellSpacing = 1000;

double usableSpacing(double spacing) {
    return std::isfinite(spacing) ? std::clamp(spacing, 0.0, kMaximumCellSpacing) : 0.0;
}

void setAccessibleLabel(GtkWidget* widget, const std::string& label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

// ---------------------------------------------------------------- a row's cells

// A row's cells side by side, each given its weight's share of whatever width the
// window gives the row. The row asks for no width of its own: its cells shrink to their
// shares (a text wraps onto more lines, a button's title ends in "…"), so a narrow window never
// pushes the row, or the table, past its edge. A cell that cannot shrink that far is cut
// at the row's end rather than widening it. One such widget
// shows one table row after another as the list scrolls; each time it is given a row it
// gets a new binding number, so work that finishes late (a remote image) can tell
// whether the row it was started for is still the one shown.
struct RowCellsState {
    double spacing = 0;
    uint64_t binding = 0;
    std::vector<GtkWidget*> cells;
    std::vector<double> weights;
    GRef<GtkCssProvider> background;
};

struct VelmoraTableRowCells {
    GtkWidget parent;
    RowCellsState* state;
};

struct VelmoraTableRowCellsClass {
    GtkWidgetClass parent;
};

GType velmora_table_row_cells_get_type();
G_DEFINE_TYPE(VelmoraTableRowCells, velmora_table_row_cells, GTK_TYPE_WIDGET)

RowCellsState& stateOf(GtkWidget* widget) { return *reinterpret_cast<VelmoraTableRowCells*>(widget)->state; }

bool isRowCells(GtkWidget* widget) { return widget && G_TYPE_CHECK_INSTANCE_TYPE(widget, velmora_table_row_cells_get_type()); }

// Lets go of the cells; the row then shows nothing.
void clearCells(GtkWidget* row) {
    auto& state = stateOf(row);
    for (auto* cell : state.cells) gtk_widget_unparent(cell);
    state.cells.clear();
    state.weights.clear();
    state.binding = 0;
}

// Empties the row for the table row it shows next.
void showCells(GtkWidget* row, double spacing) {
    clearCells(row);
    static uint64_t lastBinding = 0;
    auto& state = stateOf(row);
    state.binding = ++lastBinding;
    state.spacing = usableSpacing(spacing);
    gtk_widget_queue_resize(row);
}

void appendCell(GtkWidget* row, GtkWidget* cell, double weight) {
    gtk_widget_set_parent(cell, row);
    stateOf(row).cells.push_back(cell);
    stateOf(row).weights.push_back(weight);
}

// The row's background colour, on the list's row around these cells.
void paintBackground(GtkWidget* row, GtkCssProvider* background) {
    auto& state = stateOf(row);
    if (background == state.background.get()) return;
    GtkWidget* listRow = gtk_widget_get_parent(row);
    if (!listRow) return;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkStyleContext* style = gtk_widget_get_style_context(listRow);
    if (state.background) gtk_style_context_remove_provider(style, GTK_STYLE_PROVIDER(state.background.get()));
    state.background = GRef<GtkCssProvider>(background);
    if (background) gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(background), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void velmora_table_row_cells_init(VelmoraTableRowCells* self) {
    self->state = new RowCellsState;
    gtk_widget_set_overflow(GTK_WIDGET(self), GTK_OVERFLOW_HIDDEN);
}

void rowCellsDispose(GObject* object) {
    clearCells(GTK_WIDGET(object));
    G_OBJECT_CLASS(velmora_table_row_cells_parent_class)->dispose(object);
}

void rowCellsFinalize(GObject* object) {
    delete reinterpret_cast<VelmoraTableRowCells*>(object)->state;
    G_OBJECT_CLASS(velmora_table_row_cells_parent_class)->finalize(object);
}

// A cell's text wraps, so a row is as high as its texts need at the widths its cells get.
GtkSizeRequestMode rowCellsRequestMode(GtkWidget*) { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

// The width each cell gets of a row `width` wide: its share, or its least width where
// that is more.
std::vector<int> cellWidths(const RowCellsState& state, int width) {
    const auto shares = tableCellWidths(width, state.spacing, state.weights);
    std::vector<int> widths;
    for (size_t i = 0; i < state.cells.size(); ++i) {
        int cellMinimum = 0;
        gtk_widget_measure(state.cells[i], GTK_ORIENTATION_HORIZONTAL, -1, &cellMinimum, nullptr, nullptr, nullptr);
        widths.push_back(std::max(cellMinimum, int(std::floor(shares[i]))));
    }
    return widths;
}

void rowCellsMeasure(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum, int* natural,
                     int* minimumBaseline, int* naturalBaseline) {
    const auto& state = stateOf(widget);
    *minimumBaseline = *naturalBaseline = -1;
    *minimum = *natural = 0;
    if (orientation == GTK_ORIENTATION_HORIZONTAL) {
        for (auto* cell : state.cells) {
            int cellNatural = 0;
            gtk_widget_measure(cell, orientation, -1, nullptr, &cellNatural, nullptr, nullptr);
            *natural += cellNatural;
        }
        *natural += int(std::ceil(state.spacing * double(state.cells.empty() ? 0 : state.cells.size() - 1)));
        return;
    }
    const auto widths = forSize >= 0 ? cellWidths(state, forSize) : std::vector<int>(state.cells.size(), -1);
    for (size_t i = 0; i < state.cells.size(); ++i) {
        int cellMinimum = 0;
        gtk_widget_measure(state.cells[i], orientation, widths[i], &cellMinimum, nullptr, nullptr, nullptr);
        *minimum = std::max(*minimum, cellMinimum);
    }
    *natural = *minimum;
}

void rowCellsAllocate(GtkWidget* widget, int width, int height, int) {
    const auto& state = stateOf(widget);
    const auto widths = cellWidths(state, width);
    double x = 0;
    for (size_t i = 0; i < state.cells.size(); ++i) {
        const int cellWidth = widths[i];
        const GtkAllocation allocation{int(std::lround(x)), 0, cellWidth, height};
        gtk_widget_size_allocate(state.cells[i], &allocation, -1);
        x += double(cellWidth) + state.spacing;
    }
}

void velmora_table_row_cells_class_init(VelmoraTableRowCellsClass* type) {
    G_OBJECT_CLASS(type)->dispose = rowCellsDispose;
    G_OBJECT_CLASS(type)->finalize = rowCellsFinalize;
    GTK_WIDGET_CLASS(type)->get_request_mode = rowCellsRequestMode;
    GTK_WIDGET_CLASS(type)->measure = rowCellsMeasure;
    GTK_WIDGET_CLASS(type)->size_allocate = rowCellsAllocate;
    // A plain container to a screen reader, as a box is: the list's row around it is
    // named by its cells, and a widget of GTK's default role is read by its type's name.
    gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(type), GTK_ACCESSIBLE_ROLE_GENERIC);
}

// ---------------------------------------------------------------- cells

float xalignOf(UITableCellBridge::Alignment alignment) {
    switch (alignment) {
    case UITableCellBridge::Alignment::center: return 0.5f;
    case UITableCellBridge::Alignment::right: return 1.0f;
    case UITableCellBridge::Alignment::left: break;
    }
    return 0.0f;
}

GtkAlign alignOf(UITableCellBridge::Alignment alignment) {
    switch (alignment) {
    case UITableCellBridge::Alignment::center: return GTK_ALIGN_CENTER;
    case UITableCellBridge::Alignment::right: return GTK_ALIGN_END;
    case UITableCellBridge::Alignment::left: break;
    }
    return GTK_ALIGN_START;
}

// How much larger than usual the desktop shows text (its text scaling factor), as the
// platform's text-size setting scales its default fonts.
double desktopTextScale() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return 1;
    int dpi = 0;
    g_object_get(settings, "gtk-xft-dpi", &dpi, nullptr);
    return dpi > 0 ? std::clamp(dpi / (96.0 * 1024), 0.5, 4.0) : 1;
}

// The font of a cell's text the script gave none: the system face, 18 points for a title
// and 14 for a subtitle, bold in a header row, scaled with the desktop's text size.
BackingFont defaultCellFont(double size, bool isHeader) {
    return BackingFont::systemWithWeight(size * desktopTextScale(), isHeader ? FontWeight::bold : FontWeight::regular);
}

// The colour and the font of a cell's text, drawn as written; without a colour of the
// script's, the theme's text colour.
void styleLabel(GtkLabel* label, const std::optional<Color>& color, const BackingFont& font) {
    ResolvedFont face = resolveDrawingFont(font);
    face.size = std::isfinite(face.size) ? std::clamp(face.size, 1.0, 500.0) : 17.0;
    GRef<PangoAttrList> attributes = asWrittenAttributes(face);
    if (color) {
        const auto c = drawsDark() ? color->darkComponents : color->lightComponents;
        pango_attr_list_insert(attributes.get(), pango_attr_foreground_new(guint16(c.red * 65535), guint16(c.green * 65535),
                                                                           guint16(c.blue * 65535)));
    }
    gtk_label_set_attributes(label, attributes.get());
}

// One text of a text cell. A header row's texts are headings, as they look: a screen
// reader announces them as such and lets its user move from one to the next. (GTK 4.8
// hands the column-header role to screen readers as a mere filler, which they skip.)
// The role can only be given when the label is made.
GtkWidget* cellText(const std::string& text, bool isHeader, UITableCellBridge::Alignment alignment) {
    GtkWidget* label = GTK_WIDGET(g_object_new(GTK_TYPE_LABEL, "accessible-role",
                                               isHeader ? GTK_ACCESSIBLE_ROLE_HEADING : GTK_ACCESSIBLE_ROLE_LABEL, nullptr));
    gtk_label_set_text(GTK_LABEL(label), shownCellText(text).c_str());
    gtk_label_set_xalign(GTK_LABEL(label), xalignOf(alignment));
    gtk_label_set_justify(GTK_LABEL(label), alignment == UITableCellBridge::Alignment::center ? GTK_JUSTIFY_CENTER
                                            : alignment == UITableCellBridge::Alignment::right ? GTK_JUSTIFY_RIGHT
                                                                                               : GTK_JUSTIFY_LEFT);
    // As many lines as the text needs: a long title wraps in its cell rather than end in "…".
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    return label;
}

GtkWidget* cellPicture(UITableCellBridge::Alignment alignment) {
    GtkWidget* picture = gtk_picture_new();
    gtk_picture_set_content_fit(GTK_PICTURE(picture), GTK_CONTENT_FIT_CONTAIN);
    gtk_widget_set_halign(picture, alignOf(alignment));
    gtk_picture_set_alternative_text(GTK_PICTURE(picture), "Image");
    setAccessibleLabel(picture, "Image");  // the alternative text is only its description
    return picture;
}

constexpr size_t kRemoteImageCacheLimit = 256;

// Images of remote cells, by URL, for the process: a table shown again, or a row
// reloaded, does not fetch them again.
std::map<std::string, GRef<GdkTexture>>& remoteImageCache() {
    static std::map<std::string, GRef<GdkTexture>> cache;
    return cache;
}

// Whether `picture` is still in the showing `binding` of its row: a row widget that
// went on to show another table row, or a cell that was let go, takes no late image.
bool stillShown(GtkWidget* picture, uint64_t binding) {
    GtkWidget* parent = gtk_widget_get_parent(picture);
    return isRowCells(parent) && stateOf(parent).binding == binding;
}

// Shows the image at `url` in `picture` once it has arrived (http, https or file URLs;
// anything else, what does not decode, or what is too large leaves the cell empty),
// unless the row no longer shows the cell it was asked for by then. The picture is held
// until the answer came, whether or not its row is still shown.
void loadRemoteImage(GtkWidget* picture, const std::string& url, uint64_t binding) {
    if (auto cached = remoteImageCache().find(url); cached != remoteImageCache().end()) {
        gtk_picture_set_paintable(GTK_PICTURE(picture), GDK_PAINTABLE(cached->second.get()));
        return;
    }
    fetchBounded(url, kRemoteImageByteLimit, [picture = GRef<GtkWidget>(picture), url, binding](GRef<GBytes> bytes) {
        if (!bytes) return;
        gsize size = 0;
        auto* data = static_cast<const uint8_t*>(g_bytes_get_data(bytes.get(), &size));
        auto decoded = platform::decodeImage(data, size);
        if (!decoded.pixbuf) return;  // not an image, or too large: the cell stays empty
        auto texture = adoptGRef(gdk_texture_new_for_pixbuf(decoded.pixbuf.get()));
        if (stillShown(picture.get(), binding)) gtk_picture_set_paintable(GTK_PICTURE(picture.get()), GDK_PAINTABLE(texture.get()));
        // Bounded: a long-running app that shows many tables does not keep every image.
        auto& cache = remoteImageCache();
        if (cache.size() >= kRemoteImageCacheLimit) cache.clear();
        cache[url] = texture;
    });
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
GtkCssProvider* backgroundProvider(const Color& color) {
    static std::map<std::string, GRef<GtkCssProvider>> providers;
    const std::string css = backgroundCSS(color);
    auto& provider = providers[css];
    if (!provider) {
        provider = adoptGRef(gtk_css_provider_new());
        gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1);
    }
    return provider.get();
}

// The style class of table lists. The theme does not pad rows above and below: a row is
// as high as the script asked, its separator line inside it, and a window sized for the
// rows' heights shows them all. Cells keep the usual inset from the window's edges.
const char* tableRowsClass() {
    static const bool styled = [] {
        auto css = adoptGRef(gtk_css_provider_new());
        // The theme's wide side padding and least width would only make the button of a
        // narrow cell end its emoji in "…".
        gtk_css_provider_load_from_data(css.get(),
                                        "listview.velmora-table > row { padding: 0 16px; }\n"
                                        "listview.velmora-table > row button { padding-left: 4px; padding-right: 4px; min-width: 0; }",
                                        -1);
        gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css.get()),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return true;
    }();
    (void)styled;
    return "velmora-table";
}

}  // namespace

// ---------------------------------------------------------------- the view

// What the list's rows read: the table's rows as of the last reload, and the textures of
// their image cells. Shared with the list's row callbacks, which may outlive the view by
// a moment when something else holds the list.
struct ScriptTableView::Rows {
    std::shared_ptr<UITableBridge> table;
    Host host;
    std::vector<UITableBridge::Row> rows;
    std::map<const UITableCellBridge*, GRef<GdkPaintable>> images;
    PositionList positions;

    bool scripted() const { return bool(host.dismissThen); }

    GdkPaintable* imageOf(const UITableCellBridge& cell) {
        auto* image = std::get_if<UITableCellBridge::Image>(&cell.cellItem());
        if (!image || !image->image || !image->image->pixbuf()) return nullptr;
        auto& paintable = images[&cell];
        // A symbol fills its cell sharp, drawn anew at the cell's size; a photo shows its pixels.
        if (!paintable) paintable = redrawnPaintable(*image->image);
        if (!paintable) paintable = GRef<GdkPaintable>(GDK_PAINTABLE(gdk_texture_new_for_pixbuf(image->image->pixbuf())), adopt);
        return paintable.get();
    }
};

namespace {

// What a tap on a button cell reaches: its cell, and the view's rows for the dismissal.
struct Tap {
    std::weak_ptr<UITableCellBridge> cell;
    std::function<void(const std::weak_ptr<UITableCellBridge>&)> tapped;
};

GtkWidget* makeCell(const std::shared_ptr<UITableCellBridge>& cell, bool isHeader, GdkPaintable* image, uint64_t binding,
                    bool scripted, std::function<void(const std::weak_ptr<UITableCellBridge>&)> tapped) {
    const auto alignment = cell->alignment();
    if (auto* text = std::get_if<UITableCellBridge::Text>(&cell->cellItem())) {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 3);
        gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
        if (text->title) {
            GtkWidget* title = cellText(*text->title, isHeader, alignment);
            styleLabel(GTK_LABEL(title), cell->rawTitleColor(), cell->rawTitleFont().value_or(defaultCellFont(18, isHeader)));
            gtk_box_append(GTK_BOX(box), title);
        }
        if (text->subtitle) {
            GtkWidget* subtitle = cellText(*text->subtitle, isHeader, alignment);
            styleLabel(GTK_LABEL(subtitle), cell->rawSubtitleColor(),
                       cell->rawSubtitleFont().value_or(defaultCellFont(14, isHeader)));
            gtk_box_append(GTK_BOX(box), subtitle);
        }
        return box;
    }
    if (std::holds_alternative<UITableCellBridge::Image>(cell->cellItem())) {
        GtkWidget* picture = cellPicture(alignment);
        if (image) {
            gtk_picture_set_paintable(GTK_PICTURE(picture), image);
            followScreenScale(image, picture);
        }
        return picture;
    }
    if (auto* remote = std::get_if<UITableCellBridge::ImageAtURL>(&cell->cellItem())) {
        // Empty until the image has arrived; a table without a script behind it loads
        // nothing from the network.
        GtkWidget* picture = cellPicture(alignment);
        if (remote->url && scripted) loadRemoteImage(picture, *remote->url, binding);
        return picture;
    }
    const auto& button = std::get<UITableCellBridge::Button>(cell->cellItem());
    // The button is as wide as its title, up to its cell's width, and the alignment
    // places it in the cell; its title sits in its middle, as a push button's does.
    GtkWidget* widget = gtk_button_new_with_label(shownCellText(button.title.value_or("")).c_str());
    if (GtkWidget* title = gtk_button_get_child(GTK_BUTTON(widget)); title && GTK_IS_LABEL(title))
        gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_END);
    gtk_widget_set_halign(widget, alignOf(alignment));
    gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
    if (!scripted) {
        // No script runs behind the table, so the button has nothing to call.
        gtk_widget_set_sensitive(widget, FALSE);
        return widget;
    }
    // The list holds rows above and below the window, and fills them as it scrolls
    // while they are off screen: their cells are realized only once they come on
    // screen, and GTK's own press of an unrealized button does nothing. A screen
    // reader lists those rows too and presses their buttons: that press is the click.
    g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkButton* pressed, gpointer) {
                         if (!gtk_widget_get_realized(GTK_WIDGET(pressed)) && gtk_widget_is_sensitive(GTK_WIDGET(pressed)))
                             g_signal_emit_by_name(pressed, "clicked");
                     }),
                     nullptr);
    g_signal_connect_data(widget, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                              auto* tap = static_cast<Tap*>(data);
                              tap->tapped(tap->cell);
                          }),
                          new Tap{cell, std::move(tapped)}, [](gpointer data, GClosure*) { delete static_cast<Tap*>(data); },
                          GConnectFlags(0));
    return widget;
}

}  // namespace

std::string ScriptTableView::accessibleRowName(const UITableRowBridge& row) {
    std::vector<std::string> parts;
    for (const auto& cell : row.cells()) {
        std::visit(
            [&](const auto& item) {
                using T = std::decay_t<decltype(item)>;
                if constexpr (std::is_same_v<T, UITableCellBridge::Text>) {
                    if (item.title && !item.title->empty()) parts.push_back(shownCellText(*item.title));
                    if (item.subtitle && !item.subtitle->empty()) parts.push_back(shownCellText(*item.subtitle));
                } else if constexpr (std::is_same_v<T, UITableCellBridge::Button>) {
                    if (item.title && !item.title->empty()) parts.push_back(shownCellText(*item.title));
                } else {
                    parts.push_back("Image");
                }
            },
            cell->cellItem());
    }
    std::string name;
    for (const auto& part : parts) name += (name.empty() ? "" : ", ") + part;
    return name;
}

ScriptTableView& ScriptTableView::create(std::shared_ptr<UITableBridge> table, Host host) {
    auto* view = new ScriptTableView(std::move(table), std::move(host));
    g_object_set_data_full(G_OBJECT(view->scroller_), "velmora-table-view", view,
                           [](gpointer data) { delete static_cast<ScriptTableView*>(data); });
    return *view;
}

ScriptTableView::ScriptTableView(std::shared_ptr<UITableBridge> table, Host host) : rows_(std::make_shared<Rows>()) {
    rows_->table = std::move(table);
    rows_->host = std::move(host);
    list_ = GTK_LIST_VIEW(gtk_list_view_new(nullptr, nullptr));
    gtk_widget_add_css_class(GTK_WIDGET(list_), tableRowsClass());
    // Separators are decided when the view is made; turning them on later does not
    // reach a table already shown.
    gtk_list_view_set_show_separators(list_, rows_->table->showsSeparators());
    gtk_list_view_set_single_click_activate(list_, TRUE);
    std::weak_ptr<Rows> weakRows = rows_;
    auto tapped = [weakRows](const std::weak_ptr<UITableCellBridge>& weakCell) {
        auto rows = weakRows.lock();
        auto cell = weakCell.lock();
        if (!rows || !cell) return;
        if (cell->dismissOnTap()) rows->host.dismissThen([cell] { cell->invokeOnTap(); });
        else cell->invokeOnTap();
    };
    LazyRows lazy;
    // Rows stay selectable for the list: GTK 4.8 gives a row the keyboard focus only then
    // (nothing is ever selected, the list has no selection).
    lazy.setup = [](GtkListItem* item) { gtk_list_item_set_child(item, GTK_WIDGET(g_object_new(velmora_table_row_cells_get_type(), nullptr))); };
    lazy.bind = [weakRows, tapped](GtkListItem* item, size_t index) {
        auto rows = weakRows.lock();
        GtkWidget* cells = gtk_list_item_get_child(item);
        if (!rows || !isRowCells(cells) || index >= rows->rows.size()) return;
        const auto& row = rows->rows[index];
        showCells(cells, row->cellSpacing());
        for (const auto& cell : row->cells())
            appendCell(cells, makeCell(cell, row->isHeader(), rows->imageOf(*cell), stateOf(cells).binding, rows->scripted(), tapped),
                       cell->rawWidthWeight());
        gtk_list_item_set_activatable(item, rows->scripted() && row->isSelectable());
        paintBackground(cells, row->rawBackgroundColor() ? backgroundProvider(*row->rawBackgroundColor()) : nullptr);
        if (GtkWidget* listRow = gtk_widget_get_parent(cells)) {
            // The whole row is as high as the script asked, its separator line inside it,
            // so a window sized by the rows' heights shows every row in full.
            gtk_widget_set_size_request(listRow, -1, int(shownRowHeight(row->height())));
            // Named by what it shows: a screen reader otherwise reads each row as "row".
            setAccessibleLabel(listRow, accessibleRowName(*row));
        }
    };
    lazy.unbind = [](GtkListItem* item) {
        GtkWidget* cells = gtk_list_item_get_child(item);
        if (!isRowCells(cells)) return;
        clearCells(cells);
        paintBackground(cells, nullptr);
    };
    setUpLazyList(list_, rows_->positions, std::move(lazy));
    setAccessibleLabel(GTK_WIDGET(list_), "Table");
    g_signal_connect_data(list_, "activate", G_CALLBACK(+[](GtkListView*, guint position, gpointer data) {
                              if (auto rows = static_cast<std::weak_ptr<Rows>*>(data)->lock()) {
                                  if (position >= rows->rows.size() || !rows->scripted()) return;
                                  auto row = rows->rows[position];
                                  if (!row->isSelectable()) return;
                                  const int index = int(position);
                                  if (row->dismissOnSelect()) rows->host.dismissThen([row, index] { row->invokeOnSelect(index); });
                                  else row->invokeOnSelect(index);
                              }
                          }),
                          new std::weak_ptr<Rows>(rows_), [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<Rows>*>(data); },
                          GConnectFlags(0));
    scroller_ = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller_), GTK_WIDGET(list_));
    nameScrollBars(GTK_SCROLLED_WINDOW(scroller_));
    gtk_widget_set_vexpand(scroller_, TRUE);
    // Rows take the window's width; only the list's length scrolls.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller_), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    reloadRows();
}

ScriptTableView::~ScriptTableView() = default;

void ScriptTableView::reloadRows() {
    rows_->rows = rows_->table->rows();
    rows_->images.clear();
    // Every shown row is filled again, from the new rows.
    rows_->positions.reset(rows_->rows.size());
}

}  // namespace velmora::windows
