#include "Velmora/gallery/GalleryCells.h"

#include "VelmoraKit/bridges/drawing/SymbolRenderer.h"
#include "VelmoraKit/localization/Localizable.h"

#include "Velmora/ui/Screen.h"
#include "VelmoraKit/icons/IconFont.h"
#include "VelmoraKit/icons/ScriptIconTile.h"
#include "platform/ImageDecoding.h"
#include "platform/OperationQueue.h"

namespace velmora {

namespace {

void bindDownload(GalleryDownloadButton& button, const std::shared_ptr<GalleryScriptItemViewModel>& viewModel) {
    button.setScriptTitle(viewModel->title);
    button.observeDownloadingState(*viewModel);
    std::weak_ptr<GalleryScriptItemViewModel> weak = viewModel;
    button.signal_clicked().connect([weak] {
        if (auto model = weak.lock()) model->requestDownload();
    });
}

// What a gallery picture may have: far more than any card shows, far less than the
// pixels a small compressed file from the network can ask for.
constexpr platform::ImageBounds kGalleryPictureBounds{8192, std::int64_t(1) << 24};

// The worker that decodes the gallery's pictures, one at a time.
platform::OperationQueue& pictureQueue() {
    static platform::OperationQueue queue(1, "gallery pictures");
    return queue;
}

// A picture followed weakly (it may be gone when its pixels are ready), and whoever
// waits for it told once, whatever became of it.
class PictureTarget {
public:
    PictureTarget(Gtk::Picture& picture, std::function<void()> settled) : settled_(std::move(settled)) {
        g_weak_ref_init(&ref_, picture.gobj());
    }
    ~PictureTarget() {
        g_weak_ref_clear(&ref_);
        if (settled_) settled_();
    }
    PictureTarget(const PictureTarget&) = delete;
    PictureTarget& operator=(const PictureTarget&) = delete;
    GRef<GtkPicture> get() { return adoptGRef(static_cast<GtkPicture*>(g_weak_ref_get(&ref_))); }

private:
    GWeakRef ref_;
    std::function<void()> settled_;
};

}  // namespace

void loadGalleryPicture(GalleryClient& client, Gtk::Picture& picture, const std::string& url,
                        std::function<void()> settled) {
    // The last holder of the target is the last step below to run: its end says the
    // picture settled, shown or not.
    auto target = std::make_shared<PictureTarget>(picture, std::move(settled));
    client.loadImage(url, [target](platform::Result<std::string> bytes) {
        if (!bytes.isSuccess() || !target->get()) return;
        // Decoded on a worker: a picture that arrives while the tab scrolls does not hold
        // up a frame.
        auto data = std::make_shared<std::string>(std::move(bytes.value()));
        auto decoded = std::make_shared<platform::DecodedImage>();
        auto decoding = std::make_shared<platform::BlockOperation>([data, decoded] {
            *decoded = platform::decodeImage(reinterpret_cast<const std::uint8_t*>(data->data()), data->size(),
                                             kGalleryPictureBounds);
        });
        decoding->setCompletionBlock([target, decoded] {
            auto shown = target->get();
            if (!shown || !decoded->pixbuf) return;
            auto texture = adoptGRef(gdk_texture_new_for_pixbuf(decoded->pixbuf.get()));
            gtk_picture_set_paintable(shown.get(), GDK_PAINTABLE(texture.get()));
        });
        pictureQueue().addOperation(decoding);
    });
}

void galleryPlainContainer(Gtk::Widget& widget) {
    g_object_set(widget.gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GENERIC, nullptr);
}

GalleryIconView::GalleryIconView(int size) {
    set_size_request(size, size);
    set_valign(Gtk::Align::CENTER);
    // The script list's tile, whose corners and glyph follow its height.
    background_.set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
        const auto proportions = scriptIconProportions(height);
        drawScriptIconTile(cr->cobj(), width, height, color_.lightComponents, proportions.cornerRadius,
                           ScriptIconTileLook::tile, glyph_, proportions.glyphSize);
    });
    set_child(background_);
    ui::hideFromScreenReaders(*this);
}

void GalleryIconView::setIcon(const Color& color, const std::string& glyph) {
    color_ = color;
    glyph_ = glyph;
    background_.queue_draw();
}

GalleryFeaturedScriptCell::GalleryFeaturedScriptCell(const std::shared_ptr<GalleryScriptItemViewModel>& viewModel)
    : viewModel_(viewModel), color_(viewModel->color) {
    registerIconFonts();
    add_css_class("gallery-featured-script");
    galleryPlainContainer(*this);
    galleryPlainContainer(face_);
    ui::hideFromScreenReaders(background_);
    background_.set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
        // The glyph is a label of the card's texts, at its top left.
        drawScriptIconTile(cr->cobj(), width, height, color_.lightComponents, 12, ScriptIconTileLook::icon);
    });
    face_.set_child(background_);
    glyph_.add_css_class("glyph");
    glyph_.add_css_class("gallery-glyph-large");
    glyph_.set_text(viewModel->glyph);
    glyph_.set_halign(Gtk::Align::START);
    ui::hideFromScreenReaders(glyph_);
    title_.set_text(viewModel->title);
    title_.add_css_class("gallery-card-title");
    title_.set_halign(Gtk::Align::START);
    title_.set_wrap(true);
    subtitle_.set_text(viewModel->subtitle.value_or(""));
    subtitle_.add_css_class("gallery-card-subtitle");
    subtitle_.set_halign(Gtk::Align::START);
    subtitle_.set_wrap(true);
    subtitle_.set_visible(viewModel->subtitle.has_value());
    texts_.append(glyph_);
    texts_.append(title_);
    texts_.append(subtitle_);
    texts_.set_margin(12);
    face_.add_overlay(texts_);
    open_.set_child(face_);
    open_.add_css_class("flat");
    open_.add_css_class("gallery-card");
    ui::setAccessibleLabel(open_, viewModel->title);
    set_child(open_);
    download_.set_halign(Gtk::Align::END);
    download_.set_valign(Gtk::Align::START);
    download_.set_margin(10);
    add_overlay(download_);
    bindDownload(download_, viewModel);
}

GalleryFeaturedImageCell::GalleryFeaturedImageCell(GalleryClient& client, const GalleryFeaturedImageItemViewModel& viewModel,
                                                   std::function<void()> pictureSettled) {
    add_css_class("flat");
    add_css_class("gallery-card");
    add_css_class("gallery-featured-image");
    picture_.set_content_fit(Gtk::ContentFit::COVER);
    picture_.set_can_shrink(true);
    ui::hideFromScreenReaders(picture_);
    set_child(picture_);
    ui::setAccessibleLabel(*this, viewModel.title.empty() ? localized(Localizable::galleryFeaturedPictureTitle()) : viewModel.title);
    loadGalleryPicture(client, picture_, viewModel.imageURL, std::move(pictureSettled));
}

GalleryListScriptCell::GalleryListScriptCell(const std::shared_ptr<GalleryScriptItemViewModel>& viewModel)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), viewModel_(viewModel), icon_(60) {
    add_css_class("gallery-list-row");
    icon_.setIcon(viewModel->color, viewModel->glyph);
    title_.set_text(viewModel->title);
    title_.add_css_class("gallery-row-title");
    title_.set_halign(Gtk::Align::START);
    title_.set_ellipsize(Pango::EllipsizeMode::END);
    title_.set_lines(2);
    title_.set_wrap(true);
    title_.set_xalign(0);
    subtitle_.set_text(viewModel->subtitle.value_or(""));
    subtitle_.add_css_class("dim-label");
    subtitle_.set_halign(Gtk::Align::START);
    subtitle_.set_ellipsize(Pango::EllipsizeMode::END);
    subtitle_.set_xalign(0);
    // An empty subtitle shows nothing: the title sits alone in the middle.
    subtitle_.set_visible(viewModel->subtitle && !viewModel->subtitle->empty());
    texts_.set_valign(Gtk::Align::CENTER);
    texts_.set_hexpand(true);
    texts_.append(title_);
    texts_.append(subtitle_);
    content_.append(icon_);
    content_.append(texts_);
    open_.set_child(content_);
    open_.add_css_class("flat");
    open_.set_hexpand(true);
    ui::setAccessibleLabel(open_, viewModel->title);
    append(open_);
    download_.set_margin_start(5);
    // Clear of the window's edge when the row is the right column of its page.
    download_.set_margin_end(12);
    append(download_);
    bindDownload(download_, viewModel);
}

GalleryIconTitleView::GalleryIconTitleView() : iconView_(28) { append(iconView_); }

GalleryAnimatingTitleView::GalleryAnimatingTitleView(Gtk::Widget& contentView) : content_(contentView) {
    append(content_);
    apply(0);
}

GalleryAnimatingTitleView::~GalleryAnimatingTitleView() {
    if (tick_ && gobj()) remove_tick_callback(tick_);
}

void GalleryAnimatingTitleView::animateTo(bool shown) {
    if (shown == shown_ && !tick_ && progress_ == (shown ? 1 : 0)) return;
    shown_ = shown;
    from_ = progress_;
    started_ = 0;
    if (tick_) return;
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        constexpr double kDuration = 0.2 * G_USEC_PER_SEC;
        if (!started_) started_ = clock->get_frame_time();
        const double t = std::min(1.0, (clock->get_frame_time() - started_) / kDuration);
        const double target = shown_ ? 1 : 0;
        apply(from_ + (target - from_) * t);
        if (t < 1) return true;
        tick_ = 0;
        return false;
    });
    // Reached and touchable at once when shown; hidden ones cannot be hit while fading.
    content_.set_can_target(shown);
    gtk_accessible_update_state(GTK_ACCESSIBLE(content_.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, !shown, -1);
}

void GalleryAnimatingTitleView::apply(double progress) {
    progress_ = progress;
    // A fade only: moving the content by its margins would make the bar taller.
    content_.set_opacity(progress);
    if (progress == 0 && !shown_) {
        content_.set_can_target(false);
        gtk_accessible_update_state(GTK_ACCESSIBLE(content_.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    }
}

GalleryLinkIconView::GalleryLinkIconView() {
    set_size_request(30, 30);
    label_.add_css_class("gallery-link-icon");
    add(label_, "label");
    image_.add_css_class("gallery-link-icon");
    image_.set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& context, int width, int height) {
        if (!symbol_ || !symbol_->pixbuf()) return;
        // Centred at its own size (20 points, as the link's text), in the link's colour.
        const double w = symbol_->width(), h = symbol_->height();
        cairo_t* cr = context->cobj();
        cairo_save(cr);
        cairo_translate(cr, (width - w) / 2, (height - h) / 2);
        cairo_scale(cr, 1 / symbol_->scale(), 1 / symbol_->scale());
        cairo_push_group(cr);
        gdk_cairo_set_source_pixbuf(cr, symbol_->pixbuf(), 0, 0);
        cairo_paint(cr);
        cairo_pattern_t* mask = cairo_pop_group(cr);
        const auto color = image_.get_style_context()->get_color();
        cairo_set_source_rgba(cr, color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
        cairo_mask(cr, mask);
        cairo_pattern_destroy(mask);
        cairo_restore(cr);
    });
    add(image_, "image");
    // A symbol is drawn when it is first shown: the tab's links are made behind the hidden
    // tab at start, and drawing them there would load the drawing libraries (librsvg for
    // the desktop's icons) into an app that may never show them.
    image_.signal_map().connect([this] { drawSymbol(); });
    ui::hideFromScreenReaders(*this);
}

void GalleryLinkIconView::drawSymbol() {
    if (!symbolName_) return;
    const std::string name = std::move(*symbolName_);
    symbolName_.reset();
    // The same table and drawing as scripts' symbols: a name means the same picture in a
    // script and in the gallery. A name it does not know shows nothing.
    if (auto recipe = SymbolCatalog::resolve(name)) symbol_ = renderSymbol(*recipe, 20, 400);
    image_.queue_draw();
}

void GalleryLinkIconView::setIcon(const std::optional<GalleryLink::Icon>& icon) {
    using Kind = GalleryLink::Icon::Kind;
    label_.remove_css_class("glyph");
    label_.remove_css_class("gallery-brand");
    symbolName_.reset();
    if (!icon || icon->kind == Kind::unknown) {
        label_.set_text("");
        set_visible_child(label_);
        return;
    }
    switch (icon->kind) {
    case Kind::system: label_.set_text(icon->payload); break;
    case Kind::sfSymbol: {
        symbol_.reset();
        symbolName_ = icon->payload;
        set_visible_child(image_);
        // Shown already: no map is coming to draw it.
        if (image_.get_mapped()) drawSymbol();
        return;
    }
    case Kind::fontAwesomeSolid:
    case Kind::fontAwesomeBrand:
        label_.add_css_class(icon->kind == Kind::fontAwesomeSolid ? "glyph" : "gallery-brand");
        label_.set_text(GalleryLink::Icon::character(icon->payload).value_or(""));
        break;
    case Kind::unknown: break;
    }
    set_visible_child(label_);
}

GalleryLinkCell::GalleryLinkCell(const std::optional<GalleryLink::Icon>& icon, const std::string& title) {
    registerIconFonts();
    add_css_class("flat");
    add_css_class("gallery-link-row");
    icon_.setIcon(icon);
    title_.set_text(title);
    title_.set_hexpand(true);
    title_.set_xalign(0);
    title_.set_wrap(true);
    title_.add_css_class("gallery-link-title");
    chevron_.set_from_icon_name("go-next-symbolic");
    ui::hideFromScreenReaders(chevron_);
    content_.append(icon_);
    content_.append(title_);
    content_.append(chevron_);
    set_child(content_);
    ui::setAccessibleLabel(*this, title);
}

}  // namespace velmora
