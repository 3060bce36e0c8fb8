#pragma once
// What the details page of one gallery script shows, taken once from its record, and
// the one thing that changes while the page is open: whether its download runs. Both
// download buttons of the page (the header's and the bar's) ask through it, so two
// quick presses start one download.

#include "Velmora/gallery/model/GalleryDownloadState.h"
#include "Velmora/gallery/model/GalleryScript.h"
#include "VelmoraKit/core/Color.h"

namespace velmora {

// Where a share sheet springs from: the screen's own business (its share button),
// handed through the view model untouched.
using GalleryShareAnchor = const void*;

class GalleryScriptDetailsViewModelDelegate {
public:
    virtual ~GalleryScriptDetailsViewModelDelegate() = default;
    virtual void startScriptDownload() = 0;
    // Shows the share sheet for `items` (here the script's share URL) from `anchor`.
    virtual void presentShareSheet(const std::vector<std::string>& items, GalleryShareAnchor anchor) = 0;
};

class GalleryScriptDetailsViewModel : public GalleryDownloadButtonStateProvider {
public:
    explicit GalleryScriptDetailsViewModel(const GalleryScript& script);

    std::weak_ptr<GalleryScriptDetailsViewModelDelegate> delegate;
    std::string id;
    std::string glyph;
    Color color;
    std::string title;
    std::optional<std::string> subtitle;
    std::optional<std::string> description;
    std::vector<GalleryImage> images;
    std::vector<GalleryLink> links;
    std::optional<std::string> shareURL;
    std::string downloadURL;

    // Ignored while a download runs; otherwise marks it running and asks the delegate
    // (without one, the mark goes again: nothing would end it).
    void requestDownload();
    // Shares `shareURL` through the delegate, the sheet springing from `from`; does
    // nothing without a share URL or a delegate.
    void share(GalleryShareAnchor from);
    // The height of the screenshot strip (280 wide).
    double screenshotStripHeight() const;
};

// The blocks of the details page, top to bottom, with the separators between them.
struct GalleryScriptDetailsItem {
    enum class Kind { header, spacer, hairline, image, description, link };
    Kind kind;
    double height = 0;  // spacers
    const GalleryImage* image = nullptr;
    const GalleryLink* link = nullptr;
};
std::vector<GalleryScriptDetailsItem> galleryScriptDetailsItems(const GalleryScriptDetailsViewModel& viewModel);

}  // namespace velmora
