#include "Velmora/gallery/GalleryScriptDetailsScreen.h"
#include "Velmora/ui/SidewaysScroller.h"
#include "VelmoraKit/localization/Localizable.h"

#include "Velmora/fileviewer/VelmoraFileViewerScreen.h"
#include "Velmora/gallery/GalleryStyle.h"
#include "Velmora/gallery/model/GalleryLayout.h"
#include "Velmora/ui/Presentation.h"
#include "Velmora/web/WebPresentations.h"

#include <iostream>

namespace velmora {

namespace {

// A screenshot exactly as large as the strip says: a picture's own size is only its
// natural one, and the strip's room sideways is endless, so a picture would take its
// pixel size rather than the 280-wide place. Its frame (rounded, with a hairline border,
// on a faint fill until the picture comes) hugs the picture at its declared ratio.
class ScreenshotView : public Gtk::Widget {
public:
    ScreenshotView(int width, int height) : Glib::ObjectBase("VelmoraGalleryScreenshot"), width_(width), height_(height) {
        // A plain container to a screen reader (its picture is named): a widget of GTK's
        // default role is read out by its type's name.
        galleryPlainContainer(*this);
        add_css_class("gallery-screenshot");
        set_overflow(Gtk::Overflow::HIDDEN);
        picture_.set_content_fit(Gtk::ContentFit::CONTAIN);
        picture_.set_can_shrink(true);
        picture_.set_parent(*this);
    }
    ~ScreenshotView() override {
        if (gobj()) picture_.unparent();
    }
    Gtk::Picture& picture() { return picture_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        minimum = natural = orientation == Gtk::Orientation::HORIZONTAL ? width_ : height_;
        minimumBaseline = naturalBaseline = -1;
    }
    void size_allocate_vfunc(int width, int height, int) override { picture_.size_allocate(Gtk::Allocation(0, 0, width, height), -1); }

private:
    Gtk::Picture picture_;
    int width_, height_;
};

Gtk::Widget* hairline(std::vector<std::unique_ptr<Gtk::Widget>>& owned) {
    auto line = std::make_unique<Gtk::Separator>();
    line->add_css_class("gallery-hairline");
    line->set_margin_start(12);
    line->set_margin_end(12);
    owned.push_back(std::move(line));
    return owned.back().get();
}

}  // namespace

GalleryScriptDetailsScreen::GalleryScriptDetailsScreen(const GalleryScript& script, Services services)
    : ui::Screen(script.title),
      services_(std::move(services)),
      viewModel_(std::make_shared<GalleryScriptDetailsViewModel>(script)),
      icon_(90) {
    installGalleryStyle();
    buildHeader();
    buildBar();
    // The page's blocks in the view model's order; an empty room between two is the
    // margin below the upper one.
    Gtk::Widget* above = nullptr;
    for (const auto& item : galleryScriptDetailsItems(*viewModel_)) {
        using Kind = GalleryScriptDetailsItem::Kind;
        Gtk::Widget* block = nullptr;
        switch (item.kind) {
        case Kind::header: block = &header_; break;
        case Kind::spacer:
            if (above) above->set_margin_bottom(above->get_margin_bottom() + static_cast<int>(item.height));
            continue;
        case Kind::hairline: block = hairline(widgets_); break;
        case Kind::image:
            // The screenshots side by side in one strip.
            appendScreenshot(*item.image);
            if (strip_.get_parent()) continue;
            block = &strip_;
            break;
        case Kind::description: buildDescription(); block = &description_; break;
        case Kind::link: block = makeLinkCell(*item.link); break;
        }
        page_.append(*block);
        above = block;
    }
    // The bar's icon and Get Script come in once the header's button has scrolled out
    // of sight, and go again when it is back: never two buttons in view.
    scroller_.get_vadjustment()->signal_value_changed().connect([this] {
        double x = 0, y = 0;
        headerDownload_.translate_coordinates(page_, 0, 0, x, y);
        const bool away = scroller_.get_vadjustment()->get_value() >= y + headerDownload_.get_height();
        for (auto* view : {&barTitle_, &barDownloadWrapper_}) away ? view->showContent() : view->hideContent();
    });
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_child(page_);
    scroller_.set_vexpand(true);
}

// The icon at the top left; beside it the title, the subtitle 3 below it, and under
// them, on the header's bottom edge, Get Script at their left and Share at the right.
void GalleryScriptDetailsScreen::buildHeader() {
    icon_.setIcon(viewModel_->color, viewModel_->glyph);
    icon_.set_valign(Gtk::Align::START);
    title_.set_text(viewModel_->title);
    // Not the section titles' class: its side margins would set the title off the
    // subtitle below it.
    title_.add_css_class("gallery-details-title");
    title_.set_xalign(0);
    title_.set_wrap(true);
    subtitle_.set_text(viewModel_->subtitle.value_or(""));
    subtitle_.add_css_class("dim-label");
    subtitle_.add_css_class("gallery-details-subtitle");
    subtitle_.set_xalign(0);
    subtitle_.set_wrap(true);
    subtitle_.set_visible(viewModel_->subtitle.has_value());
    titles_.append(title_);
    titles_.append(subtitle_);
    headerDownload_.set_halign(Gtk::Align::START);
    shareIcon_.setIcon(GalleryLink::Icon{GalleryLink::Icon::Kind::sfSymbol, "square.and.arrow.up"});
    share_.set_child(shareIcon_);
    share_.add_css_class("flat");
    share_.set_valign(Gtk::Align::CENTER);
    share_.set_halign(Gtk::Align::END);
    share_.set_hexpand(true);
    ui::labelIconButton(share_, localized(Localizable::galleryShareButtonTitle()));
    share_.set_visible(viewModel_->shareURL.has_value());
    share_.signal_clicked().connect([this] { viewModel_->share(&share_); });
    buttons_.append(headerDownload_);
    buttons_.append(share_);
    // The buttons sit on the bottom edge, at least 10 below the subtitle.
    buttons_.set_margin_top(10);
    buttons_.set_valign(Gtk::Align::END);
    buttons_.set_vexpand(true);
    beside_.append(titles_);
    beside_.append(buttons_);
    beside_.set_hexpand(true);
    header_.append(icon_);
    header_.append(beside_);
    // The header is as high as its icon or its texts and buttons need, never more: the
    // buttons' room to spare stays inside it.
    header_.set_vexpand(false);
    header_.set_margin(12);
}

void GalleryScriptDetailsScreen::buildBar() {
    for (auto* button : {&headerDownload_, &barDownload_}) {
        button->setScriptTitle(viewModel_->title);
        button->observeDownloadingState(*viewModel_);
        button->signal_clicked().connect([this] { viewModel_->requestDownload(); });
    }
    iconTitle_.iconView().setIcon(viewModel_->color, viewModel_->glyph);
    ui::setAccessibleLabel(iconTitle_, viewModel_->title);
    setTitleWidget(&barTitle_);
    addEndButton(barDownloadWrapper_);
}

void GalleryScriptDetailsScreen::appendScreenshot(const GalleryImage& image) {
    const double stripHeight = viewModel_->screenshotStripHeight();
    auto shot = std::make_unique<ScreenshotView>(280, static_cast<int>(galleryImageHeight(image, 280, stripHeight)));
    shot->set_valign(Gtk::Align::START);
    ui::setAccessibleLabel(shot->picture(), localized(Localizable::galleryScreenshotTitle()));
    loadGalleryPicture(*services_.client, shot->picture(), image.url);
    pictures_.append(*shot);
    widgets_.push_back(std::move(shot));
    if (strip_.get_child()) return;
    pictures_.set_margin_start(12);
    pictures_.set_margin_end(12);
    strip_.set_policy(Gtk::PolicyType::AUTOMATIC, Gtk::PolicyType::NEVER);
    ui::passVerticalScrollToPage(strip_);
    strip_.set_child(pictures_);
    strip_.set_size_request(-1, static_cast<int>(stripHeight) + 16);
    ui::setAccessibleLabel(strip_, localized(Localizable::galleryScreenshotsTitle()));
}

void GalleryScriptDetailsScreen::buildDescription() {
    description_.set_markup(galleryDescriptionMarkup(viewModel_->description.value_or("")));
    description_.set_selectable(true);
    // Its addresses open as the page's links do.
    description_.signal_activate_link().connect(
        [this](const Glib::ustring& uri) {
            if (galleryLinkOpensOutside(uri) && services_.openURL) services_.openURL(uri, true);
            return true;
        },
        false);
    description_.set_wrap(true);
    description_.set_xalign(0);
    description_.set_margin_start(12);
    description_.set_margin_end(12);
    gtk_accessible_update_property(GTK_ACCESSIBLE(description_.gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   localized(Localizable::galleryDescriptionDescription()).c_str(), -1);
}

Gtk::Widget* GalleryScriptDetailsScreen::makeLinkCell(const GalleryLink& link) {
    auto cell = std::make_unique<GalleryLinkCell>(link.icon, link.title);
    cell->set_margin_start(12);
    cell->set_margin_end(12);
    // The details page opens every link the same way, whatever the index says.
    cell->signal_clicked().connect([this, url = link.url] {
        if (galleryLinkOpensOutside(url) && services_.openURL) services_.openURL(url, true);
    });
    widgets_.push_back(std::move(cell));
    return widgets_.back().get();
}

GalleryScriptDetailsScreen::~GalleryScriptDetailsScreen() {
    if (download_) download_->cancel();
}

void GalleryScriptDetailsScreen::viewDidAppear() {
    // The view model reaches its page weakly: a page popped while downloading is not kept.
    viewModel_->delegate = std::weak_ptr<GalleryScriptDetailsViewModelDelegate>(
        std::static_pointer_cast<GalleryScriptDetailsScreen>(shared_from_this()));
}

void GalleryScriptDetailsScreen::presentShareSheet(const std::vector<std::string>& items, GalleryShareAnchor) {
    auto* shown = window();
    if (!shown) return;
    // The sheet is a window of its own over the page's: it springs from no button.
    NativeArray shared;
    for (const auto& item : items) shared.emplace_back(item);
    web::presentShareSheet(ui::topWindow(*shown), shared, {});
}

void GalleryScriptDetailsScreen::startScriptDownload() {
    std::weak_ptr<GalleryScriptDetailsScreen> weak = std::static_pointer_cast<GalleryScriptDetailsScreen>(shared_from_this());
    download_ = services_.client->downloadScript(viewModel_->downloadURL, [weak](platform::Result<VelmoraFile> result) {
        auto self = weak.lock();
        if (!self) return;
        self->download_.reset();
        self->viewModel_->setDownloading(false);
        if (!result.isSuccess()) {
            auto error = result.errorAs<GalleryClientError>();
            std::cout << "Failed downloading gallery script: " << (error ? error->description() : "error") << std::endl;
            return;
        }
        auto* shown = self->window();
        if (!shown) return;
        auto presentation = std::make_shared<std::weak_ptr<ui::Presentation>>();
        auto viewer = std::make_shared<VelmoraFileViewerScreen>(self->services_.importScriptCoordinator, result.value(),
                                                                        [presentation] {
                                                                            if (auto presented = presentation->lock()) presented->dismiss();
                                                                        });
        *presentation = ui::present(ui::topWindow(*shown), viewer, ui::PresentationStyle::sheet);
    });
}

}  // namespace velmora
