#pragma once
// The widgets of the gallery's items: the featured script card, the featured picture,
// the script list row (each script with its download button beside it) and the link
// row. Each is filled from its view model once; activating it is the screen's business.

#include "Velmora/gallery/GalleryDownloadButton.h"
#include "Velmora/gallery/model/GalleryClient.h"
#include "Velmora/gallery/model/GallerySectionViewModels.h"

#include "platform/PlatformImage.h"

#include <gtkmm.h>

namespace velmora {

// Loads a picture of the gallery into a Gtk::Picture through the gallery's client; a
// picture that does not load, or is too large, leaves the place empty. `settled`, when
// given, runs on the main thread once the picture is shown or will not be.
void loadGalleryPicture(GalleryClient& client, Gtk::Picture& picture, const std::string& url,
                        std::function<void()> settled = {});

// Makes a container a plain one to a screen reader, as a box is: a widget of GTK's
// default role is read out by its type's name. Only before it is first read.
void galleryPlainContainer(Gtk::Widget& widget);

// The script's icon: its colour with the glyph in white.
class GalleryIconView : public Gtk::Overlay {
public:
    explicit GalleryIconView(int size);
    void setIcon(const Color& color, const std::string& glyph);

private:
    Gtk::DrawingArea background_;
    std::string glyph_;
    Color color_;
};

// The script's 28-pixel icon, for a bar's title.
class GalleryIconTitleView : public Gtk::Box {
public:
    GalleryIconTitleView();
    GalleryIconView& iconView() { return iconView_; }

private:
    GalleryIconView iconView_;
};

// A bar item that appears only when asked: it starts hidden (transparent, out of reach
// of the pointer and of screen readers); showContent() and hideContent() fade it in and
// out over 0.2 seconds.
class GalleryAnimatingTitleView : public Gtk::Box {
public:
    explicit GalleryAnimatingTitleView(Gtk::Widget& contentView);
    ~GalleryAnimatingTitleView() override;
    void showContent() { animateTo(true); }
    void hideContent() { animateTo(false); }
    // Where the last call leads (true: shown), whether or not it has arrived.
    bool showsContent() const { return shown_; }

private:
    void animateTo(bool shown);
    void apply(double progress);
    Gtk::Widget& content_;
    bool shown_ = false;
    double progress_ = 0;  // 0 hidden, 1 shown
    guint tick_ = 0;
    gint64 started_ = 0;
    double from_ = 0;
};

// A script in a featured section: a card in its colour, activated to open its details.
class GalleryFeaturedScriptCell : public Gtk::Overlay {
public:
    explicit GalleryFeaturedScriptCell(const std::shared_ptr<GalleryScriptItemViewModel>& viewModel);
    Gtk::Button& openButton() { return open_; }
    GalleryDownloadButton& downloadButton() { return download_; }

private:
    std::weak_ptr<GalleryScriptItemViewModel> viewModel_;
    Color color_;
    Gtk::Button open_;
    Gtk::Overlay face_;
    Gtk::DrawingArea background_;
    Gtk::Box texts_{Gtk::Orientation::VERTICAL, 0};
    Gtk::Label glyph_, title_, subtitle_;
    GalleryDownloadButton download_;
};

class GalleryFeaturedImageCell : public Gtk::Button {
public:
    // `pictureSettled` as loadGalleryPicture's `settled`.
    GalleryFeaturedImageCell(GalleryClient& client, const GalleryFeaturedImageItemViewModel& viewModel,
                             std::function<void()> pictureSettled = {});

private:
    Gtk::Picture picture_;
};

// One row of a script list.
class GalleryListScriptCell : public Gtk::Box {
public:
    explicit GalleryListScriptCell(const std::shared_ptr<GalleryScriptItemViewModel>& viewModel);
    Gtk::Button& openButton() { return open_; }
    GalleryDownloadButton& downloadButton() { return download_; }

private:
    std::weak_ptr<GalleryScriptItemViewModel> viewModel_;
    Gtk::Button open_;
    Gtk::Box content_{Gtk::Orientation::HORIZONTAL, 10};
    GalleryIconView icon_;
    Gtk::Box texts_{Gtk::Orientation::VERTICAL, 2};
    Gtk::Label title_, subtitle_;
    GalleryDownloadButton download_;
};

// The 30-pixel icon of a link: a text, a symbol (drawn as `SFSymbol.named` draws it,
// in the link's colour), or a character of the icon font.
class GalleryLinkIconView : public Gtk::Stack {
public:
    GalleryLinkIconView();
    void setIcon(const std::optional<GalleryLink::Icon>& icon);
    // Whether a symbol is shown (false for a name the symbol table does not know, and
    // until the view is first shown).
    bool showsSymbol() const { return symbol_.has_value(); }

private:
    void drawSymbol();

    Gtk::Label label_;
    Gtk::DrawingArea image_;
    // The symbol named, until it is drawn.
    std::optional<std::string> symbolName_;
    // The symbol's template image: black where it draws, tinted when drawn.
    std::optional<platform::PlatformImage> symbol_;
};

class GalleryLinkCell : public Gtk::Button {
public:
    GalleryLinkCell(const std::optional<GalleryLink::Icon>& icon, const std::string& title);

private:
    Gtk::Box content_{Gtk::Orientation::HORIZONTAL, 5};
    GalleryLinkIconView icon_;
    Gtk::Label title_;
    Gtk::Image chevron_;
};

}  // namespace velmora
