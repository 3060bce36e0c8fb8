#include "Velmora/gallery/GalleryScreen.h"
#include "Velmora/ui/SidewaysScroller.h"

#include "Velmora/fileviewer/VelmoraFileViewerScreen.h"
#include "Velmora/gallery/GalleryScriptDetailsScreen.h"
#include "Velmora/gallery/GalleryStyle.h"
#include "Velmora/ui/Presentation.h"
#include "VelmoraKit/localization/Localizable.h"
#include "desktop/windows/LazyListView.h"

#include <cmath>
#include <unordered_map>

namespace velmora {

namespace {

Gtk::Widget* hairline(std::vector<std::unique_ptr<Gtk::Widget>>& owned) {
    auto line = std::make_unique<Gtk::Separator>();
    line->add_css_class("gallery-hairline");
    line->set_margin_start(12);
    line->set_margin_end(12);
    line->set_margin_bottom(9);
    owned.push_back(std::move(line));
    return owned.back().get();
}

}  // namespace

// The column of sections, which reports its width as it is allocated: the groups of the
// sections follow the width. A widget of its own around the column: a box's allocation
// is its layout manager's, so overriding the box's would never be called.
class GalleryScreen::SectionsBox : public Gtk::Widget {
public:
    explicit SectionsBox(std::function<void(double)> widthChanged)
        : Glib::ObjectBase("VelmoraGallerySections"), widthChanged_(std::move(widthChanged)) {
        galleryPlainContainer(*this);
        column_.set_parent(*this);
    }
    ~SectionsBox() override {
        idle_.disconnect();
        column_.unparent();
    }
    Gtk::Box& column() { return column_; }
    // New sections are laid out at the next allocation even if the width stayed.
    void forgetWidth() { width_ = -1; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        column_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    }
    void size_allocate_vfunc(int width, int height, int baseline) override {
        column_.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
        if (width == width_) return;
        width_ = width;
        // Sizes change after this allocation, not during it.
        idle_.disconnect();
        idle_ = Glib::signal_idle().connect([this] {
            widthChanged_(width_);
            return false;
        });
    }

private:
    Gtk::Box column_{Gtk::Orientation::VERTICAL, 0};
    std::function<void(double)> widthChanged_;
    int width_ = -1;
    sigc::connection idle_;
};

// A group of a sideways section: exactly as wide as the layout says, whatever its cells
// would like (a size request is only a minimum, and a long title would widen its
// column), its cells sharing its height evenly.
class GalleryScreen::GroupBox : public Gtk::Widget {
public:
    GroupBox() : Glib::ObjectBase("VelmoraGalleryGroup") {
        galleryPlainContainer(*this);
        add_css_class("gallery-group");
    }
    ~GroupBox() override {
        // A group the list view let go of is gone already (its cells went at unbind).
        if (!gobj()) return;
        while (auto* child = get_first_child()) child->unparent();
    }
    void append(Gtk::Widget& cell) { cell.set_parent(*this); }
    void remove(Gtk::Widget& cell) {
        if (cell.get_parent() == this) cell.unparent();
    }
    void setGeometry(int width, int height, int marginStart, int marginEnd) {
        set_margin_start(marginStart);
        set_margin_end(marginEnd);
        if (width == width_ && height == height_) return;
        width_ = width;
        height_ = height;
        queue_resize();
    }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        minimumBaseline = naturalBaseline = -1;
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            minimum = natural = width_;
            return;
        }
        // Never lower than its cells need side by side at the width: cells are not cut.
        int cells = 0, tallest = 0;
        for (auto* child = get_first_child(); child; child = child->get_next_sibling()) {
            int childMinimum = 0, childNatural = 0, ignored = 0;
            child->measure(Gtk::Orientation::VERTICAL, width_, childMinimum, childNatural, ignored, ignored);
            tallest = std::max(tallest, childMinimum);
            ++cells;
        }
        minimum = natural = std::max(height_, tallest * cells);
    }
    void size_allocate_vfunc(int width, int height, int) override {
        int cells = 0;
        for (auto* child = get_first_child(); child; child = child->get_next_sibling()) ++cells;
        if (cells == 0) return;
        const int rows = std::max(cells, rows_);
        const int each = height / rows;
        int y = 0;
        for (auto* child = get_first_child(); child; child = child->get_next_sibling(), y += each)
            child->size_allocate(Gtk::Allocation(0, y, width, each), -1);
    }

private:
    int width_ = 0, height_ = 0;
    int rows_ = 1;

public:
    // The rows a full group has: a last group of fewer cells keeps the rows' height.
    void setRows(int rows) { rows_ = rows; }
};

// A script list: a sideways list of groups of one to three rows whose cells exist only
// while their group is on screen (or about to be), so an index of thousands of scripts
// costs the widgets of a page or two.
class GalleryScreen::ListSection {
public:
    ListSection(GalleryScreen& screen, std::size_t section, int rows, std::shared_ptr<SideSection> side)
        : screen_(screen), section_(section), rows_(rows), side_(std::move(side)) {
        const auto count = screen_.model_->sectionViewModels()[section_].items.size();
        groups_ = (count + rows_ - 1) / rows_;
        positions_.reset(groups_);
        view_ = GTK_LIST_VIEW(gtk_list_view_new(nullptr, nullptr));
        gtk_orientable_set_orientation(GTK_ORIENTABLE(view_), GTK_ORIENTATION_HORIZONTAL);
        gtk_widget_add_css_class(GTK_WIDGET(view_), "gallery-list");
        windows::setUpLazyList(view_, positions_,
                          {[this](GtkListItem* item) {
                               gtk_list_item_set_activatable(item, FALSE);
                               auto* group = Gtk::make_managed<GroupBox>();
                               group->setRows(static_cast<int>(rows_));
                               gtk_list_item_set_child(item, GTK_WIDGET(group->gobj()));
                           },
                           [this](GtkListItem* item, std::size_t position) { bind(item, position); },
                           [this](GtkListItem* item) { unbind(item); }});
    }
    ~ListSection() {
        // The view lets go of its rows (unbinding each) while this still answers.
        gtk_list_view_set_model(view_, nullptr);
        gtk_list_view_set_factory(view_, nullptr);
    }
    Gtk::Widget& widget() { return *Glib::wrap(GTK_WIDGET(view_)); }
    // Every group on screen takes the layout's size again.
    void relayout() {
        for (auto& [item, bound] : bound_) geometry(item, bound.position);
    }

private:
    struct Bound {
        std::size_t position;
        std::vector<std::unique_ptr<Gtk::Widget>> cells;
    };
    static GroupBox& groupOf(GtkListItem* item) {
        return *dynamic_cast<GroupBox*>(Glib::wrap(gtk_list_item_get_child(item)));
    }
    void geometry(GtkListItem* item, std::size_t position) {
        const auto& layout = side_->layout;
        groupOf(item).setGeometry(static_cast<int>(std::lround(layout.groupWidth)), static_cast<int>(layout.groupHeight),
                                  position == 0 ? static_cast<int>(side_->leadingInset) : 0,
                                  static_cast<int>(std::lround(position + 1 == groups_ ? std::max(0.0, layout.trailingSectionInset)
                                                                                      : layout.interGroupSpacing)));
    }
    void bind(GtkListItem* item, std::size_t position) {
        unbind(item);
        auto& bound = bound_[item];
        bound.position = position;
        geometry(item, position);
        auto& group = groupOf(item);
        const auto& items = screen_.model_->sectionViewModels()[section_].items;
        for (std::size_t i = position * rows_; i < std::min(items.size(), (position + 1) * rows_); ++i) {
            if (items[i].kind != GalleryItemViewModel::Kind::script) continue;
            auto cell = std::make_unique<GalleryListScriptCell>(items[i].script);
            cell->openButton().signal_clicked().connect([this, i] { screen_.model_->select(section_, i); });
            group.append(*cell);
            bound.cells.push_back(std::move(cell));
        }
    }
    void unbind(GtkListItem* item) {
        auto found = bound_.find(item);
        if (found == bound_.end()) return;
        auto& group = groupOf(item);
        for (auto& cell : found->second.cells) group.remove(*cell);
        bound_.erase(found);
    }

    GalleryScreen& screen_;
    std::size_t section_;
    std::size_t rows_;
    std::size_t groups_ = 0;
    std::shared_ptr<SideSection> side_;
    windows::PositionList positions_;
    GtkListView* view_ = nullptr;
    std::unordered_map<GtkListItem*, Bound> bound_;
};

namespace {

// A sideways section turns a group at a time: once a scroll comes to rest, it settles on
// the nearest group's start, and that group is the one the row shows from then on. While
// a new width is being laid out the row's offset moves by itself (the list keeps an item
// of its own in place as the groups resize): that is no scroll of the user's, and the
// row keeps its group (see GalleryScreen::layOut).
void pageByGroup(Gtk::ScrolledWindow& scroller, std::weak_ptr<GalleryScreen::SideSection> side) {
    auto adjustment = scroller.get_hadjustment();
    auto settle = std::make_shared<sigc::connection>();
    auto* raw = adjustment.get();
    adjustment->signal_value_changed().connect([raw, side, settle] {
        settle->disconnect();
        *settle = Glib::signal_timeout().connect(
            [raw, side] {
                auto laidOut = side.lock();
                if (!laidOut || laidOut->stride() <= 0 || laidOut->relayingOut) return false;
                const double last = std::max(0.0, raw->get_upper() - raw->get_page_size());
                laidOut->shownGroup = galleryGroupNearest(raw->get_value(), laidOut->stride());
                const double target = galleryGroupOffset(laidOut->shownGroup, laidOut->stride(), last);
                if (std::abs(target - raw->get_value()) >= 0.5) raw->set_value(target);
                return false;
            },
            150);
    });
    // The timer goes with the scroller.
    scroller.signal_destroy().connect([settle] { settle->disconnect(); });
}

}  // namespace

GalleryScreen::GalleryScreen(Services services)
    : ui::Screen(localized(Localizable::galleryTitle())), services_(std::move(services)) {
    installGalleryStyle();
    auto client = services_.client ? services_.client : std::make_shared<GalleryClient>();
    model_ = GalleryScreenModel::create(client);
    model_->setDelegate(this);

    spinner_.set_halign(Gtk::Align::CENTER);
    spinner_.set_valign(Gtk::Align::CENTER);
    spinner_.set_size_request(32, 32);
    ui::setAccessibleLabel(spinner_, localized(Localizable::galleryLoadingAccessibleTitle()));
    root_.add(spinner_, "loading", localized(Localizable::galleryLoadingPageTitle()));

    errorTitle_.set_text(localized(Localizable::galleryErrorTitle()));
    errorTitle_.add_css_class("gallery-error-title");
    errorTitle_.set_wrap(true);
    errorTitle_.set_justify(Gtk::Justification::CENTER);
    errorMessage_.set_wrap(true);
    errorMessage_.set_justify(Gtk::Justification::CENTER);
    errorMessage_.set_selectable(false);
    // Shown with a message only: an empty label is read out by its type's name.
    errorMessage_.set_visible(false);
    gtk_accessible_update_property(GTK_ACCESSIBLE(errorMessage_.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   localized(Localizable::galleryErrorMessageDescription()).c_str(), -1);
    retry_.set_label(localized(Localizable::galleryRetryButtonTitle()));
    retry_.set_halign(Gtk::Align::CENTER);
    retry_.signal_clicked().connect([this] { model_->retry(); });
    errorView_.append(errorTitle_);
    errorView_.append(errorMessage_);
    errorView_.append(retry_);
    errorView_.set_valign(Gtk::Align::CENTER);
    errorView_.set_margin(20);
    root_.add(errorView_, "failed", localized(Localizable::galleryErrorPageTitle()));

    sections_ = std::make_unique<SectionsBox>([this](double width) { layOut(width); });
    sections_->column().set_margin_top(10);
    sections_->column().set_margin_bottom(10);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_child(*sections_);
    // Sections are made as the scroll nears them; after the change, not inside it.
    auto nearView = [this] {
        if (nearViewIdle_.connected()) return;
        nearViewIdle_ = Glib::signal_idle().connect([this] {
            buildSectionsNearView();
            return false;
        });
    };
    scroller_.get_vadjustment()->signal_value_changed().connect([this, nearView] {
        lastScroll_ = g_get_monotonic_time();
        nearView();
        // The view moved: what lies ahead of it is made once it rests.
        buildAheadOfTheScroll();
    });
    scroller_.get_vadjustment()->signal_changed().connect(nearView);
    scroller_.signal_map().connect([this] { buildAheadAfterTheNextFrame(); });
    scroller_.set_vexpand(true);
    root_.add(scroller_, "content", localized(Localizable::gallerySectionsPageTitle()));
    // The sections' own background, in the window's colour: the tab's first drawing of
    // its sections then repaints the whole of the scroller, not only the parts where
    // something is drawn. In the toolkit's software drawing each frame paints into a
    // buffer the size of what it repaints, freed after the frame; the first scroll
    // repaints the whole scroller, and had the drawing before it been smaller, its larger
    // buffer would fit in no freed memory and take fresh memory from the system, page by
    // page, inside that frame.
    scroller_.add_css_class("gallery-sections");
    root_.set_visible_child("loading");
    root_.set_transition_type(Gtk::StackTransitionType::NONE);

    reloadButton_.set_icon_name("view-refresh-symbolic");
    ui::labelIconButton(reloadButton_, localized(Localizable::galleryReloadButtonTitle()));
    reloadButton_.signal_clicked().connect([this] { model_->reload(); });
    addEndButton(reloadButton_);

    shortcuts_ = Gtk::ShortcutController::create();
    shortcuts_->set_scope(Gtk::ShortcutScope::MANAGED);
    ui::addShortcut(*shortcuts_, "F5", [this] { model_->reload(); });
    root_.add_controller(shortcuts_);
}

GalleryScreen::~GalleryScreen() {
    // Pictures that settle from now on find nothing to tell.
    pendingPictures_.reset();
    pictureDeadline_.disconnect();
    nearViewIdle_.disconnect();
    aheadIdle_.disconnect();
    model_->setDelegate(nullptr);
}

void GalleryScreen::viewDidAppear() {
    appeared_ = true;
    if (started_ || (services_.waitsForStart && !startAllowed_)) return;
    started_ = true;
    model_->load();
}

void GalleryScreen::startLoading() {
    startAllowed_ = true;
    if (appeared_) viewDidAppear();
}

void GalleryScreen::galleryScreenModelDidChange() {
    switch (model_->state()) {
    case GalleryScreenModel::State::loading:
        spinner_.start();
        root_.set_visible_child("loading");
        break;
    case GalleryScreenModel::State::failed:
        spinner_.stop();
        errorMessage_.set_text(model_->errorMessage());
        errorMessage_.set_visible(!model_->errorMessage().empty());
        root_.set_visible_child("failed");
        break;
    case GalleryScreenModel::State::loaded: {
        // Sections already on screen (a reload) are replaced at once, their pictures
        // filling in as they come.
        const bool shown = root_.get_visible_child_name() == "content";
        rebuildSections();
        if (!shown) showSectionsWhenPicturesSettle();
        break;
    }
    }
}

void GalleryScreen::buildSection(std::size_t s, Gtk::Box& slot) {
    const auto display = model_->sectionDisplay(s);
    auto* block = own(std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL, 0));
    block->add_css_class("gallery-section");
    if (display.title) {
        auto* title = own(std::make_unique<Gtk::Label>(*display.title));
        title->add_css_class("gallery-section-title");
        title->set_xalign(0);
        title->set_wrap(true);
        gtk_accessible_update_property(GTK_ACCESSIBLE(title->gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                       localized(Localizable::gallerySectionTitleDescription()).c_str(), -1);
        block->append(*title);
    }
    if (model_->layoutKind(s).kind == GallerySectionLayoutKind::Kind::links) {
        appendLinks(s, *block);
        slot.append(*block);
        return;
    }
    auto side = std::make_shared<SideSection>();
    side->section = s;
    sideSections_.push_back(side);
    auto* scroller = own(std::make_unique<Gtk::ScrolledWindow>());
    side->scroller = scroller;
    scroller->set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::NEVER);
    scroller->set_propagate_natural_height(true);
    scroller->set_margin_bottom(10);
    ui::passVerticalScrollToPage(*scroller);
    pageByGroup(*scroller, side);
    Gtk::Widget* row = nullptr;
    if (model_->layoutKind(s).kind == GallerySectionLayoutKind::Kind::scriptList) {
        listSections_.push_back(std::make_unique<ListSection>(*this, s, display.rowsPerGroup, side));
        row = &listSections_.back()->widget();
    } else {
        row = makeFeaturedRow(s);
    }
    ui::setAccessibleLabel(*row, display.accessibleName);
    gtk_accessible_update_property(GTK_ACCESSIBLE(row->gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   display.accessibleDescription.c_str(), -1);
    scroller->set_child(*row);
    block->append(*scroller);
    if (display.hairlineBelow) block->append(*hairline(widgets_));
    slot.append(*block);
}

void GalleryScreen::appendLinks(std::size_t s, Gtk::Box& block) {
    const auto& section = model_->sectionViewModels()[s];
    for (std::size_t i = 0; i < section.items.size(); ++i) {
        const auto& link = *section.items[i].link;
        auto* cell = own(std::make_unique<GalleryLinkCell>(link.icon, link.title));
        cell->set_margin_start(12);
        cell->set_margin_end(12);
        cell->signal_clicked().connect([this, s, i] { model_->select(s, i); });
        block.append(*cell);
        block.append(*hairline(widgets_));
    }
}

// A featured section's cards side by side, each in a group of its own.
Gtk::Widget* GalleryScreen::makeFeaturedRow(std::size_t s) {
    const auto& section = model_->sectionViewModels()[s];
    auto* box = own(std::make_unique<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0));
    for (std::size_t i = 0; i < section.items.size(); ++i) {
        auto* group = own(std::make_unique<GroupBox>());
        box->append(*group);
        groups_.push_back({group, sideSections_.size() - 1, i == 0, i + 1 == section.items.size()});
        const auto& item = section.items[i];
        if (item.kind == GalleryItemViewModel::Kind::featuredScript) {
            auto* card = own(std::make_unique<GalleryFeaturedScriptCell>(item.script));
            card->openButton().signal_clicked().connect([this, s, i] { model_->select(s, i); });
            group->append(*card);
        } else if (item.kind == GalleryItemViewModel::Kind::featuredImage) {
            ++pendingPictures_->count;
            std::weak_ptr<PendingPictures> pending = pendingPictures_;
            auto* picture = own(std::make_unique<GalleryFeaturedImageCell>(model_->client(), *item.image, [this, pending] {
                // Only the pictures of the sections now built count, and only while the
                // screen lives (it owns them).
                auto counted = pending.lock();
                if (!counted || counted->count == 0) return;
                if (--counted->count == 0 && pictureDeadline_.connected()) showSections();
            }));
            picture->signal_clicked().connect([this, s, i] { model_->select(s, i); });
            group->append(*picture);
        }
    }
    return box;
}

void GalleryScreen::rebuildSections() {
    pictureDeadline_.disconnect();
    pendingPictures_ = std::make_shared<PendingPictures>();
    while (auto* child = sections_->column().get_first_child()) sections_->column().remove(*child);
    groups_.clear();
    listSections_.clear();
    sideSections_.clear();
    widgets_.clear();
    sections_->forgetWidth();
    slots_.clear();
    const auto& sections = model_->sectionViewModels();
    std::vector<GallerySectionBuilding::Section> plan;
    for (std::size_t s = 0; s < sections.size(); ++s)
        plan.push_back({model_->layoutKind(s), sections[s].items.size(), model_->showsTitle(s)});
    building_ = GallerySectionBuilding(std::move(plan));
    // Each section has its slot at once, sized at an estimate; its widgets are made as
    // the scroll comes near it, so a long index costs the sections looked at.
    for (std::size_t s = 0; s < sections.size(); ++s) {
        auto* slot = own(std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL, 0));
        slot->set_size_request(-1, static_cast<int>(building_.estimatedHeight(s)));
        sections_->column().append(*slot);
        slots_.push_back(slot);
    }
    laidOutWidth_ = 0;
    // Sections not yet shown have no width of their own: the tab's is theirs (the scroll
    // bar lies over them). Until the tab has a width, a guess; the first allocation of
    // the new sections lays them out again at their real width.
    const int width = sections_->get_width() > 0 ? sections_->get_width() : root_.get_width();
    layOut(width > 0 ? width : 800);
    buildSectionsNearView();
    buildAheadAfterTheNextFrame();
}

void GalleryScreen::buildSlot(std::size_t s) {
    building_.markBuilt(s);
    slots_[s]->set_size_request(-1, -1);
    buildSection(s, *slots_[s]);
}

std::vector<double> GalleryScreen::measuredHeights() const {
    std::vector<double> heights;
    heights.reserve(slots_.size());
    for (auto* slot : slots_) heights.push_back(std::max(0, slot->get_height()));
    return heights;
}

GallerySectionBuilding::View GalleryScreen::shownPart() const {
    auto vertical = scroller_.get_vadjustment();
    return {vertical->get_value(), vertical->get_page_size()};
}

// Sections near the view are made at once: what a jump (a drag of the scroll bar) lands
// on before the background has made it.
void GalleryScreen::buildSectionsNearView() {
    if (slots_.empty()) return;
    const auto near = building_.sectionsNearView(measuredHeights(), shownPart(), std::max(root_.get_height(), 600));
    for (auto s : near) buildSlot(s);
    if (!near.empty()) applyLayout();
}

// Once the tab shows, sections beyond the view are made in the background, one per turn
// of the main loop at a priority below drawing and input, the nearest first, up to a
// budget of cells (GallerySectionBuilding): by the time a scroll reaches a section it exists,
// and no frame of the scroll pays for making it (making a section and its first layout
// take a few frames' time). Nothing is made while the view scrolls, for the same reason:
// the making waits until the scroll rests, then catches up ahead of the new place. A
// turn makes one section, so the tab stays responsive. Only while the tab is on screen:
// sections made behind a hidden tab would all be laid out in the frame that shows it.
void GalleryScreen::buildAheadAfterTheNextFrame() {
    // The frame that shows the sections waits for no other: the main loop is idle before
    // it too, while the frame clock waits for its time.
    scroller_.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
        buildAheadOfTheScroll();
        return false;
    });
}

void GalleryScreen::buildAheadOfTheScroll() {
    if (aheadIdle_.connected() || !scroller_.get_mapped()) return;
    aheadIdle_ = Glib::signal_idle().connect(
        [this] {
            // Taken off screen: showing it again starts this again.
            if (!scroller_.get_mapped()) return false;
            constexpr gint64 kRestUs = 250'000;
            const gint64 sinceScroll = g_get_monotonic_time() - lastScroll_;
            if (sinceScroll < kRestUs) {
                aheadIdle_ = Glib::signal_timeout().connect(
                    [this] {
                        aheadIdle_.disconnect();
                        buildAheadOfTheScroll();
                        return false;
                    },
                    static_cast<unsigned>((kRestUs - sinceScroll) / 1000 + 1));
                return false;
            }
            const auto next = building_.nextSectionAhead(measuredHeights(), shownPart());
            if (!next) return false;
            buildSlot(*next);
            applyLayout();
            return true;
        },
        Glib::PRIORITY_LOW);
}

// The sections are shown once their pictures are in (or have failed), or after a short
// wait for slow ones, so that the tab comes to rest in one drawing of its whole content
// rather than changing under the user as each picture arrives; with the sections'
// background (see the constructor) that drawing covers the whole scroller, and the
// first scroll reuses its memory. A slower picture shows when it comes.
void GalleryScreen::showSectionsWhenPicturesSettle() {
    constexpr unsigned kLongestWaitMs = 500;
    if (pendingPictures_->count == 0) {
        showSections();
        return;
    }
    spinner_.start();
    root_.set_visible_child("loading");
    pictureDeadline_ = Glib::signal_timeout().connect(
        [this] {
            showSections();
            return false;
        },
        kLongestWaitMs);
}

void GalleryScreen::showSections() {
    pictureDeadline_.disconnect();
    spinner_.stop();
    root_.set_visible_child("content");
}

void GalleryScreen::layOut(double width) {
    if (width <= 0 || width == laidOutWidth_ || !model_->index()) return;
    laidOutWidth_ = width;
    for (auto& side : sideSections_) side->relayingOut = true;
    applyLayout();
    // Each row goes back to the start of the group it showed, of the groups' new size,
    // once they have been laid out: the frame after the next has them.
    for (auto& side : sideSections_) {
        auto frames = std::make_shared<int>(0);
        std::weak_ptr<SideSection> weak = side;
        side->scroller->add_tick_callback([weak, frames](const Glib::RefPtr<Gdk::FrameClock>&) {
            auto laidOut = weak.lock();
            if (!laidOut) return false;
            if (++*frames < 2) return true;
            laidOut->relayingOut = false;
            auto adjustment = laidOut->scroller->get_hadjustment();
            const double last = std::max(0.0, adjustment->get_upper() - adjustment->get_page_size());
            adjustment->set_value(galleryGroupOffset(laidOut->shownGroup, laidOut->stride(), last));
            return false;
        });
    }
}

void GalleryScreen::applyLayout() {
    if (laidOutWidth_ <= 0) return;
    for (auto& side : sideSections_) side->layout = building_.sideLayout(side->section, laidOutWidth_);
    for (const auto& group : groups_) {
        const auto& side = *sideSections_[group.side];
        const auto& layout = side.layout;
        group.widget->setGeometry(static_cast<int>(std::lround(layout.groupWidth - layout.leadingItemInset - layout.trailingItemInset)),
                                  static_cast<int>(layout.groupHeight), group.first ? static_cast<int>(side.leadingInset) : 0,
                                  static_cast<int>(std::lround(group.last ? std::max(0.0, layout.trailingSectionInset) : layout.interGroupSpacing)));
    }
    for (auto& list : listSections_) list->relayout();
}

void GalleryScreen::galleryScreenModelOpenDetails(const GalleryScript& script) {
    auto* stack = navigationStack();
    if (!stack) return;
    // A share URL opened over another script's details shows only the new one.
    if (stack->depth() > 1) stack->popToRoot();
    stack->push(std::make_shared<GalleryScriptDetailsScreen>(
        script, GalleryScriptDetailsScreen::Services{services_.importScriptCoordinator, services_.openURL,
                                                             model_->sharedClient()}));
}

void GalleryScreen::galleryScreenModelOpenURL(const std::string& url, bool openInApp) {
    if (!galleryLinkOpensOutside(url)) return;
    if (services_.openURL) services_.openURL(url, openInApp);
}

void GalleryScreen::galleryScreenModelPresentFile(const VelmoraFile& file) {
    auto* shown = window();
    if (!shown) return;
    auto presentation = std::make_shared<std::weak_ptr<ui::Presentation>>();
    auto viewer = std::make_shared<VelmoraFileViewerScreen>(services_.importScriptCoordinator, file, [presentation] {
        if (auto presented = presentation->lock()) presented->dismiss();
    });
    *presentation = ui::present(ui::topWindow(*shown), viewer, ui::PresentationStyle::sheet);
}

}  // namespace velmora
