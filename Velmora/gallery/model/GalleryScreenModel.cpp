/*
 * Holds the gallery tab's state and turns fetch results and user actions into calls on the
 * delegate. load, reload and retry all go through fetch, whose answer apply stores as the index
 * and the section view models made from it. Those two are replaced together, which lets resolve
 * translate a shown position back into an index record for select and the layout queries. Share
 * URLs wait in a queue of one while a fetch is under way, and callbacks to the client hold the
 * model weakly, so it may go away before an answer comes.
 */
#include "Velmora/gallery/model/GalleryScreenModel.h"

#include "VelmoraKit/localization/Localizable.h"

#include <iostream>
#include <stdexcept>

namespace velmora {

std::shared_ptr<GalleryScreenModel> GalleryScreenModel::create(std::shared_ptr<GalleryClient> client) {
    // The constructor is private, which rules out make_shared. The model must be owned by a
    // shared_ptr, as weak_from_this would otherwise give an empty pointer and answers would be
    // dropped.
    return std::shared_ptr<GalleryScreenModel>(new GalleryScreenModel(std::move(client)));
}

void GalleryScreenModel::changed() {
    if (delegate_) delegate_->galleryScreenModelDidChange();
}

void GalleryScreenModel::load() {
    loaded_ = true;
    state_ = State::loading;
    changed();
    fetch(false);
}

// Leaves the state alone, unlike retry, so the sections on show are not replaced by a loading
// view.
void GalleryScreenModel::reload() { fetch(true); }

void GalleryScreenModel::retry() {
    state_ = State::loading;
    changed();
    fetch(true);
}

void GalleryScreenModel::fetch(bool ignoreLocalCache) {
    // A count rather than a flag, because fetches can overlap: with two under way, the first
    // answer leaves one pending and isReloading stays true.
    ++pendingFetches_;
    std::weak_ptr<GalleryScreenModel> weak = weak_from_this();
    client_->fetchIndex(ignoreLocalCache, [weak](platform::Result<GalleryIndex> result) {
        if (auto self = weak.lock()) {
            // Lowered before apply, so that a delegate told of the change already sees the new
            // isReloading. The queued URL comes last, to be looked up in the index just stored.
            --self->pendingFetches_;
            self->apply(std::move(result));
            self->openQueuedShareURL();
        }
    });
}

void GalleryScreenModel::apply(platform::Result<GalleryIndex> result) {
    if (result.isSuccess()) {
        index_ = result.value();
        GallerySectionViewModelMapper mapper(index_->sections);
        // Weak, since this model owns the view models and a strong pointer back would keep both
        // alive for good.
        mapper.scriptItemViewModelDelegate = weak_from_this();
        sections_ = mapper.makeSectionViewModels();
        state_ = State::loaded;
        errorMessage_.clear();
    } else {
        auto error = result.errorAs<GalleryClientError>();
        std::string description = error ? error->description() : "The gallery could not be loaded.";
        std::cout << "Failed fetching gallery index: " << (error ? error->kindName() : "error") << ": " << description
                  << std::endl;
        // Sections already shown stay; the error shows only on an empty tab.
        if (sections_.empty()) {
            state_ = State::failed;
            errorMessage_ = description;
        } else {
            // Needed after retry, which had set the state to loading; the old index and sections
            // remain usable together.
            state_ = State::loaded;
        }
    }
    changed();
}

void GalleryScreenModel::openGalleryScript(const std::string& shareURL) {
    // Brings the URL into the form resolveGalleryURL gives; a text it refuses is looked up as it
    // stands. A newer request replaces one still waiting.
    queuedScriptShareURL_ = resolveGalleryURL(nullptr, shareURL).value_or(shareURL);
    if (loaded_ && !isReloading()) openQueuedShareURL();
}

void GalleryScreenModel::openQueuedShareURL() {
    // Taken out of the queue before the lookup, so one request opens details at most once.
    auto url = std::exchange(queuedScriptShareURL_, std::nullopt);
    if (!url || !index_) return;
    if (const auto* script = index_->script(*url); script && delegate_) delegate_->galleryScreenModelOpenDetails(*script);
}

// Shown positions count only sections with something to show, and items only if kept. If a
// featured section's item 0 has neither script nor image, kept is {1, 2} and shown item 0 means
// record 1. The returned pointer leads into index_ and is good only until the next successful
// fetch.
GalleryScreenModel::ModelPosition GalleryScreenModel::resolve(std::size_t shown, std::optional<std::size_t> item) const {
    // Walks the index as the mapper does, so a shown position always names the record it
    // was made from.
    std::size_t position = 0;
    if (index_) {
        for (const auto& section : index_->sections) {
            std::vector<std::size_t> kept;
            if (const auto* featured = std::get_if<GalleryFeaturedSectionData>(&section.value)) {
                for (std::size_t i = 0; i < featured->items.size(); ++i)
                    if (featured->items[i].featuredScript() || featured->items[i].shownImage()) kept.push_back(i);
            } else if (const auto* list = std::get_if<GalleryScriptListSectionData>(&section.value)) {
                for (std::size_t i = 0; i < list->items.size(); ++i) kept.push_back(i);
            } else if (const auto* links = std::get_if<GalleryLinksSectionData>(&section.value)) {
                for (std::size_t i = 0; i < links->items.size(); ++i) kept.push_back(i);
            }
            // Skipped without advancing position, so empty sections and sections of other types
            // take no shown number.
            if (kept.empty()) continue;
            if (position++ != shown) continue;
            if (!item) return {&section, 0};
            // An item beyond the kept ones ends in the exception below, like an unknown section.
            if (*item >= kept.size()) break;
            return {&section, kept[*item]};
        }
    }
    throw std::out_of_range("Asked for section index " + std::to_string(shown) + " but we only have " +
                            std::to_string(sections_.size()) + " section(s).");
}

GallerySectionLayoutKind GalleryScreenModel::layoutKind(std::size_t section) const {
    const auto* model = resolve(section, std::nullopt).section;
    if (std::holds_alternative<GalleryFeaturedSectionData>(model->value)) return {GallerySectionLayoutKind::Kind::featured};
    if (const auto* list = std::get_if<GalleryScriptListSectionData>(&model->value))
        return {GallerySectionLayoutKind::Kind::scriptList, list->layout};
    // Only links are left here, as resolve returns no other type of section.
    return {GallerySectionLayoutKind::Kind::links};
}

bool GalleryScreenModel::showsTitle(std::size_t section) const {
    if (section >= sections_.size())
        throw std::out_of_range("Asked whether to show title of section at index " + std::to_string(section) +
                                " but we only have " + std::to_string(sections_.size()) + " section(s).");
    return sections_[section].title.has_value();
}

GallerySectionDisplay GalleryScreenModel::sectionDisplay(std::size_t section) const {
    // Throws for a section that is not shown, before sections_ is indexed below.
    const auto kind = layoutKind(section);
    const bool titled = showsTitle(section);
    const auto layout = gallerySectionLayout(kind, 800, false, titled);
    GallerySectionDisplay display;
    if (layout.header) display.title = sections_[section].title;
    display.rowsPerGroup = layout.rowsPerGroup;
    // Lists end with a hairline; a featured section would where it shows one card
    // across, which it does not at the width its widgets are made for.
    display.hairlineBelow =
        kind.kind == GallerySectionLayoutKind::Kind::scriptList || layout.footer == GallerySectionLayout::Footer::hairline;
    // Taken from the view model, not from display.title, so a section whose title is not drawn is
    // still announced by it.
    display.accessibleName = sections_[section].title.value_or(localized(Localizable::galleryFeaturedSectionTitle()));
    display.accessibleDescription = kind.name();
    return display;
}

void GalleryScreenModel::select(std::size_t section, std::size_t item) {
    if (!index_ || !delegate_) return;
    auto position = resolve(section, item);
    if (const auto* featured = std::get_if<GalleryFeaturedSectionData>(&position.section->value)) {
        const auto& chosen = featured->items[position.item];
        if (const auto* script = chosen.featuredScript()) return delegate_->galleryScreenModelOpenDetails(*script);
        // std::get throws on another alternative; this relies on resolve keeping only items with a
        // script or an image.
        const auto& picture = std::get<GalleryFeaturedImageItem>(chosen.value);
        if (const auto* content = std::get_if<GalleryFeaturedImageItem::ScriptContentType>(&picture.content))
            return delegate_->galleryScreenModelOpenDetails(content->script);
        if (const auto* content = std::get_if<GalleryFeaturedImageItem::URLContentType>(&picture.content))
            return delegate_->galleryScreenModelOpenURL(content->url, content->openInApp);
    } else if (const auto* list = std::get_if<GalleryScriptListSectionData>(&position.section->value)) {
        delegate_->galleryScreenModelOpenDetails(list->items[position.item]);
    } else if (const auto* links = std::get_if<GalleryLinksSectionData>(&position.section->value)) {
        const auto& link = links->items[position.item];
        delegate_->galleryScreenModelOpenURL(link.url, link.openInApp);
    }
}

void GalleryScreenModel::startScriptDownload(const std::shared_ptr<GalleryScriptItemViewModel>& viewModel) {
    // Emptied before cancel is called, so a completion that runs during the cancel finds no
    // current download to end.
    if (auto previous = std::exchange(currentDownload_, std::nullopt)) {
        previous->viewModel->setDownloading(false);
        previous->task->cancel();
    }
    std::weak_ptr<GalleryScreenModel> weak = weak_from_this();
    // The callback is made before its task exists, so it shares this slot, which is filled once
    // downloadScript returns. The slot is weak so that the callback does not keep its own task
    // alive.
    auto task = std::make_shared<std::weak_ptr<GalleryTask>>();
    auto started = client_->downloadScript(viewModel->downloadURL, [weak, task](platform::Result<VelmoraFile> result) {
        auto self = weak.lock();
        if (!self) return;
        // Only the download this answer belongs to ends here.
        if (self->currentDownload_ && self->currentDownload_->task == task->lock()) {
            self->currentDownload_->viewModel->setDownloading(false);
            self->currentDownload_.reset();
        }
        if (!result.isSuccess()) {
            auto error = result.errorAs<GalleryClientError>();
            std::cout << "Failed downloading gallery script: " << (error ? error->description() : "error") << std::endl;
            return;
        }
        if (self->delegate_) self->delegate_->galleryScreenModelPresentFile(result.value());
    });
    *task = started;
    // A button that was set spinning by its cell spins while this download runs.
    viewModel->setDownloading(true);
    // Set only after the start, so the answer has to arrive after this function returns for the
    // completion to find and clear it.
    currentDownload_ = CurrentDownload{viewModel, started};
}

}  // namespace velmora
