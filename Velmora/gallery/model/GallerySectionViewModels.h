#pragma once
// What the gallery tab shows of an index: one section view model per shown section
// (featured, script list or links; unknown kinds and sections left empty are skipped)
// with its items. Script and picture items are new at every reading of the index (their
// ids are); link items compare by content.

#include "Velmora/gallery/model/GalleryDownloadState.h"
#include "Velmora/gallery/model/GalleryIndex.h"
#include "VelmoraKit/core/Color.h"

namespace velmora {

class GalleryScriptItemViewModel;

class GalleryScriptItemViewModelDelegate {
public:
    virtual ~GalleryScriptItemViewModelDelegate() = default;
    virtual void startScriptDownload(const std::shared_ptr<GalleryScriptItemViewModel>& viewModel) = 0;
};

class GalleryScriptItemViewModel : public GalleryDownloadButtonStateProvider,
                                   public std::enable_shared_from_this<GalleryScriptItemViewModel> {
public:
    explicit GalleryScriptItemViewModel(const GalleryScript& script);

    std::weak_ptr<GalleryScriptItemViewModelDelegate> delegate;
    std::string id;
    std::string glyph;  // the icon glyph's character in the icon font
    Color color;
    std::string title;
    std::optional<std::string> subtitle;
    std::optional<std::string> description;
    std::string downloadURL;

    // What a script cell's download button does: mark the item downloading, then ask the
    // delegate (the gallery screen), if there still is one.
    void requestDownload();

    // Equal when the ids are; the downloading state takes no part.
    bool operator==(const GalleryScriptItemViewModel& other) const { return id == other.id; }
    std::size_t hash() const;
};

struct GalleryFeaturedImageItemViewModel {
    std::string id;
    std::string imageURL;
    // What a screen reader says of the card: the title of the script it opens (a link's
    // picture has none in the index).
    std::string title;
    bool operator==(const GalleryFeaturedImageItemViewModel&) const = default;
    // None for a picture of unknown content.
    static std::optional<GalleryFeaturedImageItemViewModel> make(const GalleryFeaturedImageItem& item);
};

struct GalleryLinkItemViewModel {
    std::optional<GalleryLink::Icon> icon;
    std::string title;
    std::string url;
    bool operator==(const GalleryLinkItemViewModel&) const = default;
    explicit GalleryLinkItemViewModel(const GalleryLink& link) : icon(link.icon), title(link.title), url(link.url) {}
};

struct GalleryItemViewModel {
    enum class Kind { featuredScript, featuredImage, script, link };
    Kind kind;
    std::shared_ptr<GalleryScriptItemViewModel> script;  // featuredScript and script
    std::optional<GalleryFeaturedImageItemViewModel> image;
    std::optional<GalleryLinkItemViewModel> link;

    bool operator==(const GalleryItemViewModel& other) const;
    std::size_t hash() const;
    // The title a reader hears: the script's or the link's; none for a picture.
    std::optional<std::string> title() const;
};

const char* galleryItemKindName(GalleryItemViewModel::Kind kind);

struct GallerySectionViewModel {
    std::optional<std::string> title;
    std::vector<GalleryItemViewModel> items;

    // None when `items` is empty.
    static std::optional<GallerySectionViewModel> make(std::optional<std::string> title, std::vector<GalleryItemViewModel> items);
    bool operator==(const GallerySectionViewModel&) const = default;
    std::size_t hash() const;
};

class GallerySectionViewModelMapper {
public:
    explicit GallerySectionViewModelMapper(std::vector<GallerySection> sections) : sections_(std::move(sections)) {}
    std::weak_ptr<GalleryScriptItemViewModelDelegate> scriptItemViewModelDelegate;
    std::vector<GallerySectionViewModel> makeSectionViewModels() const;

private:
    std::vector<GallerySection> sections_;
};

}  // namespace velmora
