#pragma once
// What the gallery tab decides, without widgets: it fetches the index, keeps the last
// one that arrived whole and the sections shown from it, says whether the tab is
// loading, loaded or failed, resolves a shown position back to the index's record, and
// runs the one script download at a time. The screen binds it and acts on what its
// delegate is told. Main thread only.
//
// Downloads: a new download cancels the one under way and clears that item's spinner at
// once. A completion ends only its own download: the completion of a request that was
// cancelled because another replaced it leaves the newer one spinning.

#include "Velmora/gallery/model/GalleryClient.h"
#include "Velmora/gallery/model/GalleryLayout.h"
#include "Velmora/gallery/model/GallerySectionViewModels.h"

namespace velmora {

class GalleryScreenModelDelegate {
public:
    virtual ~GalleryScreenModelDelegate() = default;
    // The sections or the state changed: redraw.
    virtual void galleryScreenModelDidChange() = 0;
    virtual void galleryScreenModelOpenDetails(const GalleryScript& script) = 0;
    virtual void galleryScreenModelOpenURL(const std::string& url, bool openInApp) = 0;
    virtual void galleryScreenModelPresentFile(const VelmoraFile& file) = 0;
};

// How a shown section looks around its items: the title above it (links sections show
// none), the rows of each of its groups, whether a hairline closes it, and what a screen
// reader hears for the row of its items (the title, or "Featured" for a section without
// one, described by its layout's name).
struct GallerySectionDisplay {
    std::optional<std::string> title;
    int rowsPerGroup = 1;
    bool hairlineBelow = false;
    std::string accessibleName;
    std::string accessibleDescription;
    bool operator==(const GallerySectionDisplay&) const = default;
};

class GalleryScreenModel : public GalleryScriptItemViewModelDelegate,
                           public std::enable_shared_from_this<GalleryScreenModel> {
public:
    enum class State { loading, loaded, failed };

    static std::shared_ptr<GalleryScreenModel> create(std::shared_ptr<GalleryClient> client);

    void setDelegate(GalleryScreenModelDelegate* delegate) { delegate_ = delegate; }

    // The first load (cache honoured).
    void load();
    // Reload and F5: from the gallery host; what is shown stays until the answer.
    void reload();
    // The error view's Retry: loading again, from the gallery host.
    void retry();

    State state() const { return state_; }
    bool isReloading() const { return pendingFetches_ > 0; }
    const std::string& errorMessage() const { return errorMessage_; }
    const std::vector<GallerySectionViewModel>& sectionViewModels() const { return sections_; }
    const std::optional<GalleryIndex>& index() const { return index_; }

    // For a shown section: its layout, and whether it gets a header. Throws
    // std::out_of_range for a section that is not shown.
    GallerySectionLayoutKind layoutKind(std::size_t section) const;
    bool showsTitle(std::size_t section) const;
    GallerySectionDisplay sectionDisplay(std::size_t section) const;

    // The user activated a shown item (not its download button).
    void select(std::size_t section, std::size_t item);
    // Opens the details of the script with this share URL once an index is there.
    void openGalleryScript(const std::string& shareURL);

    // GalleryScriptItemViewModelDelegate
    void startScriptDownload(const std::shared_ptr<GalleryScriptItemViewModel>& viewModel) override;
    // The item whose download runs, or null.
    std::shared_ptr<GalleryScriptItemViewModel> currentDownloadViewModel() const {
        return currentDownload_ ? currentDownload_->viewModel : nullptr;
    }

    GalleryClient& client() { return *client_; }
    const std::shared_ptr<GalleryClient>& sharedClient() const { return client_; }

private:
    explicit GalleryScreenModel(std::shared_ptr<GalleryClient> client) : client_(std::move(client)) {}
    void fetch(bool ignoreLocalCache);
    void apply(platform::Result<GalleryIndex> result);
    void openQueuedShareURL();
    void changed();
    // The index section and item behind a shown position.
    struct ModelPosition {
        const GallerySection* section = nullptr;
        std::size_t item = 0;
    };
    ModelPosition resolve(std::size_t section, std::optional<std::size_t> item) const;

    struct CurrentDownload {
        std::shared_ptr<GalleryScriptItemViewModel> viewModel;
        std::shared_ptr<GalleryTask> task;
    };

    std::shared_ptr<GalleryClient> client_;
    GalleryScreenModelDelegate* delegate_ = nullptr;
    State state_ = State::loading;
    std::string errorMessage_;
    int pendingFetches_ = 0;
    std::optional<GalleryIndex> index_;
    std::vector<GallerySectionViewModel> sections_;
    std::optional<CurrentDownload> currentDownload_;
    std::optional<std::string> queuedScriptShareURL_;
    bool loaded_ = false;
};

}  // namespace velmora
