/*
 * Turns the sections of an index into view models and computes the hashes and comparisons of the
 * result. The mapper walks the sections in order, builds items by the type each section holds,
 * lets GallerySectionViewModel::make drop the empty ones, and lastly hands its delegate to the
 * script items. A hash is built from the bottom up, each level folding its parts into one seed.
 * Script items are shared objects, so copies of a section refer to the same download state.
 */
#include "Velmora/gallery/model/GallerySectionViewModels.h"

#include "VelmoraKit/storage/FileVariables.h"

#include <functional>

namespace velmora {

namespace {

// The seed's own shifted bits go into each step, so the result depends on the order in which
// values are added.
void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }
template <typename T>
void combineValue(std::size_t& seed, const T& value) {
    combine(seed, std::hash<T>{}(value));
}
void combineOptional(std::size_t& seed, const std::optional<std::string>& value) {
    // The flag keeps an absent text apart from an empty one.
    combine(seed, value ? 1 : 0);
    if (value) combineValue(seed, *value);
}

}  // namespace

GalleryScriptItemViewModel::GalleryScriptItemViewModel(const GalleryScript& script)
    : id(script.id),
      glyph(script.icon.glyph.unicode()),
      color(iconColorNamed(script.icon.color)),
      title(script.title),
      subtitle(script.subtitle),
      description(script.description),
      downloadURL(script.downloadURL) {}

// shared_from_this() requires the item to be owned by a shared_ptr, as the mapper's are; on any
// other it throws std::bad_weak_ptr. The mark is set first, so a delegate that finishes within the
// call can clear it.
void GalleryScriptItemViewModel::requestDownload() {
    setDownloading(true);
    // Without the screen nothing would ever end the download: the button does not spin.
    if (auto screen = delegate.lock()) screen->startScriptDownload(shared_from_this());
    else setDownloading(false);
}

// The downloading state is left out, so the hash stays the same when a download starts or ends.
std::size_t GalleryScriptItemViewModel::hash() const {
    std::size_t seed = 0;
    combineValue(seed, id);
    combineValue(seed, glyph);
    combineValue(seed, color.lightComponents.red);
    combineValue(seed, color.lightComponents.green);
    combineValue(seed, color.lightComponents.blue);
    combineValue(seed, title);
    combineOptional(seed, subtitle);
    combineOptional(seed, description);
    combineValue(seed, downloadURL);
    return seed;
}

// The id is the content's own, and only a script picture fills the title; for a URL picture it
// stays empty.
std::optional<GalleryFeaturedImageItemViewModel> GalleryFeaturedImageItemViewModel::make(const GalleryFeaturedImageItem& item) {
    if (const auto* content = std::get_if<GalleryFeaturedImageItem::ScriptContentType>(&item.content))
        return GalleryFeaturedImageItemViewModel{content->id, content->image.url, content->script.title};
    if (const auto* content = std::get_if<GalleryFeaturedImageItem::URLContentType>(&item.content))
        return GalleryFeaturedImageItemViewModel{content->id, content->image.url};
    return std::nullopt;
}

bool GalleryItemViewModel::operator==(const GalleryItemViewModel& other) const {
    // Compared first, so the same script featured and listed counts as two different items, and
    // the switch reads one and the same member on both sides. For the two script kinds that
    // pointer must not be null.
    if (kind != other.kind) return false;
    switch (kind) {
    case Kind::featuredScript:
    case Kind::script: return *script == *other.script;
    case Kind::featuredImage: return image == other.image;
    case Kind::link: return link == other.link;
    }
    return false;
}

std::size_t GalleryItemViewModel::hash() const {
    std::size_t seed = 0;
    combine(seed, static_cast<std::size_t>(kind));
    switch (kind) {
    case Kind::featuredScript:
    case Kind::script: combine(seed, script->hash()); break;
    case Kind::featuredImage:
        // The picture's title is compared by == but not mixed in: equal pictures still hash alike,
        // and two that differ only in title share a hash.
        combineValue(seed, image->id);
        combineValue(seed, image->imageURL);
        break;
    case Kind::link:
        combine(seed, link->icon ? 1 : 0);
        if (link->icon) {
            combine(seed, static_cast<std::size_t>(link->icon->kind));
            combineValue(seed, link->icon->payload);
        }
        combineValue(seed, link->title);
        combineValue(seed, link->url);
        break;
    }
    return seed;
}

std::optional<std::string> GalleryItemViewModel::title() const {
    // Goes by which member is filled, not by kind.
    if (script) return script->title;
    if (link) return link->title;
    return std::nullopt;
}

const char* galleryItemKindName(GalleryItemViewModel::Kind kind) {
    switch (kind) {
    case GalleryItemViewModel::Kind::featuredScript: return "featuredScript";
    case GalleryItemViewModel::Kind::featuredImage: return "featuredImage";
    case GalleryItemViewModel::Kind::script: return "script";
    case GalleryItemViewModel::Kind::link: return "link";
    }
    return "script";
}

std::optional<GallerySectionViewModel> GallerySectionViewModel::make(std::optional<std::string> title,
                                                                     std::vector<GalleryItemViewModel> items) {
    if (items.empty()) return std::nullopt;
    return GallerySectionViewModel{std::move(title), std::move(items)};
}

std::size_t GallerySectionViewModel::hash() const {
    std::size_t seed = 0;
    combineOptional(seed, title);
    combine(seed, items.size());
    for (const auto& item : items) combine(seed, item.hash());
    return seed;
}

std::vector<GallerySectionViewModel> GallerySectionViewModelMapper::makeSectionViewModels() const {
    using Kind = GalleryItemViewModel::Kind;
    std::vector<GallerySectionViewModel> result;
    for (const auto& section : sections_) {
        // Stays empty for a section type that none of the branches below matches, which then adds
        // nothing to the result.
        std::optional<GallerySectionViewModel> shown;
        if (const auto* featured = std::get_if<GalleryFeaturedSectionData>(&section.value)) {
            std::vector<GalleryItemViewModel> items;
            for (const auto& item : featured->items) {
                // An item that is neither a featured script nor a picture with known content is
                // left out without a placeholder.
                if (const auto* script = item.featuredScript())
                    items.push_back({Kind::featuredScript, std::make_shared<GalleryScriptItemViewModel>(*script), {}, {}});
                else if (const auto* picture = std::get_if<GalleryFeaturedImageItem>(&item.value))
                    if (auto image = GalleryFeaturedImageItemViewModel::make(*picture))
                        items.push_back({Kind::featuredImage, nullptr, std::move(image), {}});
            }
            shown = GallerySectionViewModel::make(featured->title, std::move(items));
        } else if (const auto* list = std::get_if<GalleryScriptListSectionData>(&section.value)) {
            std::vector<GalleryItemViewModel> items;
            for (const auto& script : list->items)
                items.push_back({Kind::script, std::make_shared<GalleryScriptItemViewModel>(script), {}, {}});
            shown = GallerySectionViewModel::make(list->title, std::move(items));
        } else if (const auto* links = std::get_if<GalleryLinksSectionData>(&section.value)) {
            std::vector<GalleryItemViewModel> items;
            for (const auto& link : links->items) items.push_back({Kind::link, nullptr, {}, GalleryLinkItemViewModel(link)});
            shown = GallerySectionViewModel::make(links->title, std::move(items));
        }
        if (shown) result.push_back(std::move(*shown));
    }
    // The items get the delegate the mapper holds at this moment; it must be set before the call,
    // as a later change does not reach items already made.
    for (auto& section : result)
        for (auto& item : section.items)
            if (item.script) item.script->delegate = scriptItemViewModelDelegate;
    return result;
}

}  // namespace velmora
