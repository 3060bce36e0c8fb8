#include "Velmora/gallery/GalleryScreen.h"

#include "Velmora/fileviewer/VelmoraFileViewerScreen.h"
#include "Velmora/gallery/GalleryScriptDetailsScreen.h"
#include "Velmora/ui/Presentation.h"
#include "VelmoraKit/localization/Localizable.h"

namespace velmora {

namespace {

constexpr const char* kGalleryCSS = R"(
.gallery-section-title { font-weight: bold; font-size: 22px; margin: 10px 12px 5px 12px; }
.gallery-card { padding: 0; border-radius: 12px; }
.gallery-featured-image picture { border-radius: 12px; background-color: alpha(@theme_fg_color, 0.06); }
.gallery-card-title { color: white; font-weight: 600; font-size: 20px; }
.gallery-card-subtitle { color: alpha(white, 0.7); font-size: 17px; }
.gallery-glyph-large { font-size: 40px; }
.gallery-glyph { font-size: 28px; }
.gallery-row-title { font-size: 17px; font-weight: 600; }
.gallery-link-title { font-size: 18px; color: @theme_selected_bg_color; }
.gallery-link-icon { font-size: 20px; color: @theme_selected_bg_color; }
.gallery-brand { font-family: "Font Awesome 5 Brands"; }
button.gallery-download { border-radius: 999px; padding: 5px 10px; font-weight: 600; font-size: 16px; min-height: 0;
                          background-image: none; box-shadow: none; border: 2px solid transparent;
                          background-color: @theme_selected_bg_color; color: @theme_selected_fg_color; }
button.gallery-download:hover { background-color: shade(@theme_selected_bg_color, 1.1); }
.gallery-featured-script button.gallery-download { background-color: transparent; color: white; border-color: white; }
.gallery-hairline { background-color: alpha(@theme_fg_color, 0.15); min-height: 1px; }
.gallery-error-title { font-weight: bold; font-size: 17px; }
.gallery-sections { background-color: @theme_bg_color; }
)";

void installGalleryStyle() {
    static bool installed = false;
    auto display = Gdk::Display::get_default();
    if (installed || !display) return;
    installed = true;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(kGalleryCSS);
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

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
// sections follow the width.
class GalleryScreen::SectionsBox : public Gtk::Box {
public:
    explicit SectionsBox(std::function<void(double)> widthChanged)
        : Gtk::Box(Gtk::Orientation::VERTICAL, 0), widthChanged_(std::move(widthChanged)) {}

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override {
        Gtk::Box::size_allocate_vfunc(width, height, baseline);
        if (width == width_) return;
        width_ = width;
        // Sizes change after this allocation, not during it.
        idle_ = Glib::signal_idle().connect([this] {
            widthChanged_(width_);
            return false;
        });
    }

private:
    std::function<void(double)> widthChanged_;
    int width_ = -1;
    sigc::connection idle_;

public:
    ~SectionsBox() override { idle_.disconnect(); }
};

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
    sections_->set_margin_top(10);
    sections_->set_margin_bottom(10);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_child(*sections_);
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
    model_->setDelegate(nullptr);
}

void GalleryScreen::viewDidAppear() {
    if (started_) return;
    started_ = true;
    model_->load();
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

void GalleryScreen::rebuildSections() {
    pictureDeadline_.disconnect();
    pendingPictures_ = std::make_shared<PendingPictures>();
    while (auto* child = sections_->get_first_child()) sections_->remove(*child);
    groups_.clear();
    sectionRows_.clear();
    widgets_.clear();
    const auto& sections = model_->sectionViewModels();
    auto own = [this](auto widget) {
        auto* raw = widget.get();
        widgets_.push_back(std::move(widget));
        return raw;
    };
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const auto& section = sections[s];
        const auto kind = model_->layoutKind(s);
        const bool links = kind.kind == GallerySectionLayoutKind::Kind::links;
        auto* block = own(std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL, 0));
        block->add_css_class("gallery-section");
        if (section.title && !links) {
            auto* title = own(std::make_unique<Gtk::Label>(*section.title));
            title->add_css_class("gallery-section-title");
            title->set_xalign(0);
            title->set_wrap(true);
            gtk_accessible_update_property(GTK_ACCESSIBLE(title->gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, localized(Localizable::gallerySectionTitleDescription()).c_str(), -1);
            block->append(*title);
        }
        if (links) {
            for (std::size_t i = 0; i < section.items.size(); ++i) {
                const auto& link = *section.items[i].link;
                auto* cell = own(std::make_unique<GalleryLinkCell>(link.icon, link.title));
                cell->set_margin_start(12);
                cell->set_margin_end(12);
                cell->signal_clicked().connect([this, s, i] { model_->select(s, i); });
                block->append(*cell);
                block->append(*hairline(widgets_));
            }
            sections_->append(*block);
            continue;
        }
        auto* scroller = own(std::make_unique<Gtk::ScrolledWindow>());
        scroller->set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::NEVER);
        scroller->set_propagate_natural_height(true);
        auto* row = own(std::make_unique<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0));
        row->set_margin_start(12);
        row->set_margin_end(12);
        row->set_margin_bottom(10);
        ui::setAccessibleLabel(*row, section.title.value_or(localized(Localizable::galleryFeaturedSectionTitle())));
        gtk_accessible_update_property(GTK_ACCESSIBLE(row->gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, kind.name(), -1);
        sectionRows_.push_back(row);
        const int rows = kind.kind == GallerySectionLayoutKind::Kind::featured ? 1
                         : kind.listLayout == GalleryScriptListSectionLayout::single ? 1
                         : kind.listLayout == GalleryScriptListSectionLayout::double_ ? 2
                                                                                       : 3;
        Gtk::Box* group = nullptr;
        for (std::size_t i = 0; i < section.items.size(); ++i) {
            if (i % rows == 0) {
                group = own(std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL, 0));
                group->set_homogeneous(true);
                row->append(*group);
                groups_.push_back({group, s});
            }
            const auto& item = section.items[i];
            Gtk::Widget* cell = nullptr;
            switch (item.kind) {
            case GalleryItemViewModel::Kind::featuredScript: {
                auto* card = own(std::make_unique<GalleryFeaturedScriptCell>(item.script));
                card->openButton().signal_clicked().connect([this, s, i] { model_->select(s, i); });
                cell = card;
                break;
            }
            case GalleryItemViewModel::Kind::featuredImage: {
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
                cell = picture;
                break;
            }
            case GalleryItemViewModel::Kind::script: {
                auto* listRow = own(std::make_unique<GalleryListScriptCell>(item.script));
                listRow->openButton().signal_clicked().connect([this, s, i] { model_->select(s, i); });
                cell = listRow;
                break;
            }
            case GalleryItemViewModel::Kind::link: break;
            }
            if (cell) group->append(*cell);
        }
        scroller->set_child(*row);
        block->append(*scroller);
        if (gallerySectionLayout(kind, 800, false, false).footer == GallerySectionLayout::Footer::hairline ||
            kind.kind == GallerySectionLayoutKind::Kind::scriptList)
            block->append(*hairline(widgets_));
        sections_->append(*block);
    }
    laidOutWidth_ = 0;
    // Sections not yet shown have no width of their own: the tab's is theirs (the scroll
    // bar lies over them), so they need not be laid out again once they show.
    const int width = sections_->get_width() > 0 ? sections_->get_width() : root_.get_width();
    layOut(width > 0 ? width : 800);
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
    // The groups fill the width less the section's side margins, the next one peeking in.
    const double inner = std::max(1.0, width - 24);
    const bool compact = width < 600;
    for (auto row : sectionRows_) row->set_spacing(0);
    std::size_t rowIndex = 0, lastSection = SIZE_MAX;
    for (const auto& group : groups_) {
        auto layout = gallerySectionLayout(model_->layoutKind(group.section), inner, compact, model_->showsTitle(group.section));
        group.widget->set_size_request(static_cast<int>(layout.groupWidth - layout.leadingItemInset - layout.trailingItemInset),
                                       static_cast<int>(layout.groupHeight));
        if (group.section != lastSection) {
            lastSection = group.section;
            if (rowIndex < sectionRows_.size()) sectionRows_[rowIndex++]->set_spacing(static_cast<int>(layout.interGroupSpacing));
        }
    }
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
