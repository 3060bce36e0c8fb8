/*
 * Copies a script record into what the page shows, passes button presses on to the delegate, and
 * flattens the copy into a list of blocks. Both requests lock the weak delegate for the length of
 * the call, so a screen that is gone is simply not asked.
 */
#include "Velmora/gallery/model/GalleryScriptDetailsViewModel.h"

#include "Velmora/gallery/model/GalleryLayout.h"
#include "VelmoraKit/storage/FileVariables.h"

namespace velmora {

GalleryScriptDetailsViewModel::GalleryScriptDetailsViewModel(const GalleryScript& script)
    : id(script.id),
      glyph(script.icon.glyph.unicode()),
      color(iconColorNamed(script.icon.color)),
      title(script.title),
      subtitle(script.subtitle),
      description(script.description),
      images(script.images),
      links(script.links),
      shareURL(script.shareURL),
      downloadURL(script.downloadURL) {}

void GalleryScriptDetailsViewModel::requestDownload() {
    if (isDownloading()) return;
    // Set before the delegate is called, so a delegate that ends the download within the call can
    // clear the mark and have that last.
    setDownloading(true);
    if (auto screen = delegate.lock()) screen->startScriptDownload();
    else setDownloading(false);
}

void GalleryScriptDetailsViewModel::share(GalleryShareAnchor from) {
    if (!shareURL) return;
    if (auto screen = delegate.lock()) screen->presentShareSheet({*shareURL}, from);
}

double GalleryScriptDetailsViewModel::screenshotStripHeight() const { return galleryMaximumImageHeight(images, 280); }

std::vector<GalleryScriptDetailsItem> galleryScriptDetailsItems(const GalleryScriptDetailsViewModel& viewModel) {
    using Kind = GalleryScriptDetailsItem::Kind;
    std::vector<GalleryScriptDetailsItem> items{{Kind::header}};
    if (!viewModel.images.empty()) {
        items.insert(items.end(), {{Kind::spacer, 10}, {Kind::hairline}, {Kind::spacer, 10}});
        // The block points into the view model's vector: the items hold only while the view model
        // lives and its images and links stay unchanged.
        for (const auto& image : viewModel.images) items.push_back({Kind::image, 0, &image});
    }
    if (viewModel.description)
        items.insert(items.end(),
                     {{Kind::spacer, 10}, {Kind::hairline}, {Kind::spacer, 7}, {Kind::description}, {Kind::spacer, 7}});
    // A hairline goes above each link: with two links and neither pictures nor description the
    // result is header, hairline, link, hairline, link.
    for (std::size_t i = 0; i < viewModel.links.size(); ++i) {
        items.push_back({Kind::hairline});
        items.push_back({Kind::link, 0, nullptr, &viewModel.links[i]});
    }
    return items;
}

}  // namespace velmora
